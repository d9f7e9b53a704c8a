/* Module information (class XRTCLSID_ModInfo 0x01023634): what the device knows about its
 * installed modules (their IDs, names, resources and class records), read from the modules'
 * information files.
 *
 * Sized answers follow one pattern: called with no buffer (or size 0) an operation answers 0 and
 * the size in *outSize; with a buffer it copies what fits (a text is cut and still terminated) and
 * still reports the full size. outSize may be null.
 */
#ifndef XRT_IMODINFO_H
#define XRT_IMODINFO_H

#include "XRTBase.h"

#define XRTCLSID_ModInfo 0x01023634u

typedef uint32_t XRTModId; /* non-zero; stable while the platform runs */

enum {
    XRT_ENORESOURCE = 39 /* the module has no resource of that type and ID */
};

/* Resource types. */
enum {
    XRT_RT_STRING = 1,        /* wide string resources (e.g. ID 8, the module's version) */
    XRT_RT_MODRECORD = 0x5000 /* ID 2: 20-byte applet records; ID 1: 32-bit exported class IDs */
};

/* Record kinds of GetClassRecord. */
#define XRT_CLASSRECORD_INFO 0x0102C306u /* five 32-bit words, see GetClassRecord */

typedef struct IModInfo IModInfo;
typedef struct IModInfoVtbl {
    XRT_BASE_OPS(IModInfo);
    /* IDs of every installed module, in the device's order. ids null: only *outCount. Otherwise up
     * to count IDs are written (and *outCount, when given, receives the number written). */
    XRTResult (*GetModIds)(IModInfo *self, XRTModId *ids, uint32_t count, uint32_t *outCount);
    /* Resource (type, id) of a module. asText 1 with a string resource delivers it as char text
     * (narrowed, terminated; the size counts the terminator); 0 delivers the raw bytes (a string
     * resource as wide text with its terminator). XRT_ENORESOURCE when absent; XRT_EFAILED for an
     * unknown module. */
    XRTResult (*GetModRsc)(IModInfo *self, XRTModId mod, uint32_t type, uint32_t id, uint32_t asText, void *buf,
                           uint32_t bufSize, uint32_t *outSize);
    /* The module's name (its folder name), terminator included in the size. */
    XRTResult (*GetModName)(IModInfo *self, XRTModId mod, char *buf, uint32_t bufSize, uint32_t *outSize);
    /* The module that declares a class; XRT_EFAILED when none does. */
    XRTResult (*GetModFromClass)(IModInfo *self, XRTClsId cls, XRTModId *out);
    /* The module of that name (letter case ignored); XRT_EFAILED when none. */
    XRTResult (*GetModFromName)(IModInfo *self, const char *name, XRTModId *out);
    /* Class-record query: record of kind XRT_CLASSRECORD_INFO for class cls, five 32-bit words
     * {flags (non-zero when valid), placement word, reserved, class ID on the placement path,
     * interface ID of the result}. A platform may answer only the first three words (12 bytes);
     * the caller then takes cls itself and XRTIID_BASE (0x01000001) for the last two.
     * *outSize receives the length written. XRT_ECLASSNOTSUPPORT when the class is unknown. */
    XRTResult (*GetClassRecord)(IModInfo *self, uint32_t kind, XRTClsId cls, void *buf, uint32_t bufSize,
                                uint32_t *outSize);
} IModInfoVtbl;
struct IModInfo {
    const IModInfoVtbl *pvt;
};

#define IMODINFO_AddRef(p)                 ((p)->pvt->AddRef(p))
#define IMODINFO_Release(p)                ((p)->pvt->Release(p))
#define IMODINFO_GetModIds(p, ids, n, out) ((p)->pvt->GetModIds((p), (ids), (n), (out)))
#define IMODINFO_GetModRsc(p, m, t, id, txt, buf, n, out)                                                              \
    ((p)->pvt->GetModRsc((p), (m), (t), (id), (txt), (buf), (n), (out)))
#define IMODINFO_GetModName(p, m, buf, n, out)        ((p)->pvt->GetModName((p), (m), (buf), (n), (out)))
#define IMODINFO_GetModFromClass(p, c, out)           ((p)->pvt->GetModFromClass((p), (c), (out)))
#define IMODINFO_GetModFromName(p, name, out)         ((p)->pvt->GetModFromName((p), (name), (out)))
#define IMODINFO_GetClassRecord(p, k, c, buf, n, out) ((p)->pvt->GetClassRecord((p), (k), (c), (buf), (n), (out)))

#endif
