/* The web-utility service (XRTCLSID_WEBUTIL): attribute texts made of "name=value" fields, and the
 * "%XX" escapes their values use (a comma inside a list is written "%2C").
 */
#ifndef SVC_IWEBUTIL_H
#define SVC_IWEBUTIL_H

#include "../xrt/XRTBase.h"

#define XRTCLSID_WEBUTIL 0x01005001u

/* One field of a split text: slices of the text, not terminated. hasEquals is 0 for "name" alone. */
typedef struct WebUtilField {
    const char *name;
    int32_t nameLength;
    const char *value;
    int32_t valueLength;
    int32_t hasEquals;
} WebUtilField;

typedef struct IWebUtil IWebUtil;
typedef struct IWebUtilVtbl {
    XRT_BASE_OPS(IWebUtil);
    /* Splits `text` at `separator` into fields (empty segments skipped), each at its first "=". Fills
     * up to `capacity` fields; `count` receives the number found (38 when more than capacity). */
    XRTResult (*SplitFields)(IWebUtil *self, const char *text, char separator, WebUtilField *fields, int32_t capacity,
                             int32_t *count);
    /* Builds "name=value<separator>" for every field in order (out-text pattern). */
    XRTResult (*BuildFields)(IWebUtil *self, const WebUtilField *fields, int32_t count, char separator, char *buffer,
                             int32_t capacity, int32_t *needed);
    /* Writes every byte outside letters, digits and "-_.~" as "%XX" (out-text pattern). */
    XRTResult (*Escape)(IWebUtil *self, const char *text, char *buffer, int32_t capacity, int32_t *needed);
    /* Turns "%XX" back into its byte; a "%" without two hex digits after it answers 17. */
    XRTResult (*Unescape)(IWebUtil *self, const char *text, char *buffer, int32_t capacity, int32_t *needed);
} IWebUtilVtbl;
struct IWebUtil {
    const IWebUtilVtbl *pvt;
};

#define IWebUtil_Release(p)                       ((p)->pvt->Release(p))
#define IWebUtil_SplitFields(p, t, s, f, c, n)    ((p)->pvt->SplitFields((p), (t), (s), (f), (c), (n)))
#define IWebUtil_BuildFields(p, f, n, s, b, c, o) ((p)->pvt->BuildFields((p), (f), (n), (s), (b), (c), (o)))
#define IWebUtil_Escape(p, t, b, c, n)            ((p)->pvt->Escape((p), (t), (b), (c), (n)))
#define IWebUtil_Unescape(p, t, b, c, n)          ((p)->pvt->Unescape((p), (t), (b), (c), (n)))

#endif
