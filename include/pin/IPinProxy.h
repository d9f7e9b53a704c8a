/* The GPIO pin plug-in proxy (module pinpluginproxy): drives the plug-in with short text commands.
 *
 * Command kinds:
 *   0  the plug-in's configuration text ("PinTypes=010;PinStates=101")
 *   1  "<pin>=<value>": sets input pin <pin> to 1 when the text contains "true", else to 0
 *   2  as 1
 *   3  "<pin>": that pin's state as decimal text
 *   4  the state digit string ("101")
 * Spaces in the text are ignored. Kinds 1 to 3 need a text. Texts longer than
 * PIN_PROXY_MAX_COMMAND characters (after the spaces are dropped) answer 14.
 * Outputs follow the out-text pattern: *outLength is the text's length + 1; a null buffer or a
 * capacity below it answers 38 with *outLength set.
 */
#ifndef PIN_IPINPROXY_H
#define PIN_IPINPROXY_H

#include "xrt/XRTBase.h"

#define XRTCLSID_PINPROXY            0x010A45DDu /* a proxy object (PIN_IID_PROXY) */
#define PIN_IID_PROXY                0x010961F4u
#define XRTCLSID_PINPROXY_FORWARD    0x010A7828u /* the plug-in, placed by the platform (each proxy's target) */
#define XRTCLSID_PINPLUGIN_SINGLETON 0x010A782Du /* one plug-in object per process */
#define PIN_PROXY_MAX_COMMAND        255

enum {
    PIN_COMMAND_CONFIGURATION = 0,
    PIN_COMMAND_SET_PIN = 1,
    PIN_COMMAND_SET_PIN_AGAIN = 2,
    PIN_COMMAND_GET_PIN = 3,
    PIN_COMMAND_STATES = 4
};

typedef struct IPinProxy IPinProxy;
typedef struct IPinProxyVtbl {
    XRT_BASE_OPS(IPinProxy);
    /* Always XRTCLSID_PINPLUGIN; out null: 14. */
    XRTResult (*GetPluginClass)(IPinProxy *self, XRTClsId *out);
    XRTResult (*Command)(IPinProxy *self, int32_t kind, const char *text, char *outBuf, int32_t capacity,
                         int32_t *outLength);
} IPinProxyVtbl;
struct IPinProxy {
    const IPinProxyVtbl *pvt;
};

#define IPinProxy_AddRef(p)                             ((p)->pvt->AddRef(p))
#define IPinProxy_Release(p)                            ((p)->pvt->Release(p))
#define IPinProxy_QueryInterface(p, iid, out)           ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define IPinProxy_GetPluginClass(p, out)                ((p)->pvt->GetPluginClass((p), (out)))
#define IPinProxy_Command(p, kind, text, buf, cap, len) ((p)->pvt->Command((p), (kind), (text), (buf), (cap), (len)))

#endif
