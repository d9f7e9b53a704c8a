/* IELKRunPlan: an optional second interface of the result-log component, asked for through
 * IELKLOG_QueryInterface (XRTIID_ELKRUNPLAN).
 *
 * Right after ELK has put a module's cases in order it names, one call per case, the cases this
 * run is to run. The log keeps the list with the run, so that whoever reads the log back can tell
 * a case that never ran (the run was cut short, the device ran out of memory, the case waited for
 * a tester who never came) from one that ran, and need not know ELK's selection rules to do so.
 *
 * A log that does not offer the interface answers the query with an error; ELK then goes on
 * without naming its cases, as before.
 */
#ifndef ELK_IELKRUNPLAN_H
#define ELK_IELKRUNPLAN_H

#include "xrt/XRTBase.h"

#define XRTIID_ELKRUNPLAN 0x0F000101u

typedef struct IELKRunPlan IELKRunPlan;

typedef struct IELKRunPlanVtbl {
    XRT_BASE_OPS(IELKRunPlan);
    /* The case numbered caseNumber (index + 1 in the module's test list) named name is to run. A
     * case named twice (a run that is resumed names its cases again) counts once. */
    void (*ExpectCase)(IELKRunPlan *self, int32_t caseNumber, const char *name);
} IELKRunPlanVtbl;

struct IELKRunPlan {
    const IELKRunPlanVtbl *pvt;
};

#define IELKRUNPLAN_Release(p)             ((p)->pvt->Release(p))
#define IELKRUNPLAN_ExpectCase(p, n, name) ((p)->pvt->ExpectCase((p), (n), (name)))

#endif
