/* jams_ICertChain: the certificate chain chosen for a signed suite (jams_IInstall_GetCertChain),
 * leaf first. Subjects are one-line texts ("/C=../O=../CN=.."). */
#ifndef JAMS_ICERTCHAIN_H
#define JAMS_ICERTCHAIN_H

#include "xrt/XRTBase.h"

#define jams_XRTIID_ICertChain 0x0106EF63u

typedef struct jams_ICertChain jams_ICertChain;
typedef struct jams_ICertChainVtbl {
    XRT_BASE_OPS(jams_ICertChain);
    /* The number of certificates (leaf, intermediates, root). count null: 14. */
    XRTResult (*GetCount)(jams_ICertChain *self, uint32_t *count);
    /* The subject of certificate `index` (0 = leaf); 14 for a bad index or missing needed; 38 when
     * the buffer is missing or short (needed counts the terminator). */
    XRTResult (*GetSubject)(jams_ICertChain *self, uint32_t index, char *buffer, uint32_t size, uint32_t *needed);
} jams_ICertChainVtbl;
struct jams_ICertChain {
    const jams_ICertChainVtbl *pvt;
};

#define jams_ICertChain_Release(p)                          ((p)->pvt->Release(p))
#define jams_ICertChain_GetCount(p, n)                      ((p)->pvt->GetCount((p), (n)))
#define jams_ICertChain_GetSubject(p, i, buf, size, needed) ((p)->pvt->GetSubject((p), (i), (buf), (size), (needed)))

#endif
