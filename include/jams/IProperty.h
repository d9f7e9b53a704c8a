/* jams_IProperty: the text properties of an install, an installed application or a running
 * application session. Values are text; Get copies the value and its terminator into the buffer.
 *
 *   Get(name, buffer, size, 0): 0 and the value; 1 when the property is unknown here or the buffer
 *     is missing; 38 when the value (with its terminator) does not fit: as much as fits is copied,
 *     cut and terminated.
 *   Set(name, text): 0 when taken; 1 when the property is unknown, read-only, or the text is not a
 *     value it accepts; 13 when the object cannot change any more (a finished install step).
 */
#ifndef JAMS_IPROPERTY_H
#define JAMS_IPROPERTY_H

#include "xrt/XRTBase.h"

#define jams_XRTIID_IProperty 0x0106EF5Eu

typedef struct jams_IProperty jams_IProperty;
typedef struct jams_IPropertyVtbl {
    XRT_BASE_OPS(jams_IProperty);
    XRTResult (*Get)(jams_IProperty *self, const char *name, char *buffer, uint32_t size, uint32_t reserved);
    XRTResult (*Set)(jams_IProperty *self, const char *name, const char *text);
} jams_IPropertyVtbl;
struct jams_IProperty {
    const jams_IPropertyVtbl *pvt;
};

#define jams_IProperty_AddRef(p)                   ((p)->pvt->AddRef(p))
#define jams_IProperty_Release(p)                  ((p)->pvt->Release(p))
#define jams_IProperty_QueryInterface(p, iid, out) ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define jams_IProperty_Get(p, name, buf, size, r)  ((p)->pvt->Get((p), (name), (buf), (size), (r)))
#define jams_IProperty_Set(p, name, text)          ((p)->pvt->Set((p), (name), (text)))

#endif
