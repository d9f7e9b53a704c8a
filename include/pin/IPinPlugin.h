/* The GPIO pin plug-in (module pinplugin): a bank of up to 16 general-purpose I/O pins, each an
 * input or an output with a one-byte state. Pins are numbered 1 to 16; every operation accepts
 * those numbers whatever the configured count and refuses others with 14.
 *
 * Out-text operations (GetConfiguration, GetStateString) follow the platform's pattern: needed is
 * the text's length + 1; a null buffer or a capacity below needed answers 38 with needed set.
 */
#ifndef PIN_IPINPLUGIN_H
#define PIN_IPINPLUGIN_H

#include "xrt/ISignal.h"
#include "xrt/XRTBase.h"

#define XRTCLSID_PINPLUGIN         0x010A45DAu /* a plug-in object (PIN_IID_PLUGIN) */
#define PIN_IID_PLUGIN             0x010A45DBu
#define XRTCLSID_PINMARSHALLER     0x010A45DBu /* the remote marshaller of PIN_IID_PLUGIN */
#define XRTCLSID_PINPLUGIN_FORWARD 0x010A782Bu /* a plug-in object, placed by the platform */
#define PIN_MAX_PINS               16

enum { PIN_TYPE_INPUT = 0, PIN_TYPE_OUTPUT = 1 };

typedef struct IPinPlugin IPinPlugin;
typedef struct IPinPluginVtbl {
    XRT_BASE_OPS(IPinPlugin);
    /* "PinTypes=<digits>;PinStates=<digits>". needed null: 14. */
    XRTResult (*GetConfiguration)(IPinPlugin *self, char *buf, int32_t capacity, int32_t *needed);
    /* Only for an input pin (else 14); raises the change signal when one is set. */
    XRTResult (*SetInputPin)(IPinPlugin *self, int32_t pin, uint8_t state);
    /* Only for an output pin (else 14); posts "outputPin" through the notification service. */
    XRTResult (*SetOutputPin)(IPinPlugin *self, int32_t pin, uint8_t state);
    /* state null: 29. */
    XRTResult (*GetPin)(IPinPlugin *self, int32_t pin, uint8_t *state);
    /* One digit per configured pin, pin 1 first. needed null: 29. */
    XRTResult (*GetStateString)(IPinPlugin *self, char *buf, int32_t capacity, int32_t *needed);
    /* Keeps a reference to `signal` (null clears), releasing the previous one. */
    XRTResult (*SetChangeSignal)(IPinPlugin *self, ISignal *signal);
    /* count null: 14. */
    XRTResult (*GetPinCount)(IPinPlugin *self, int32_t *count);
    /* The raw type bytes of the configured pins, no terminator; buf or length null: 14; a capacity
     * below the count: 38 with *length set to the count. */
    XRTResult (*GetPinTypes)(IPinPlugin *self, uint8_t *buf, int32_t capacity, int32_t *length);
    XRTResult (*GetPinStates)(IPinPlugin *self, uint8_t *buf, int32_t capacity, int32_t *length);
} IPinPluginVtbl;
struct IPinPlugin {
    const IPinPluginVtbl *pvt;
};

/* Remote call codes of PIN_IID_PLUGIN (see svc/IRemote.h). Method k carries operation k + 2. */
enum {
    PIN_CALL_QUERYINTERFACE = 0x00010001,
    PIN_CALL_GETCONFIGURATION = 0x01020200,
    PIN_CALL_SETINPUTPIN = 0x02010000,
    PIN_CALL_SETOUTPUTPIN = 0x03010000,
    PIN_CALL_GETPIN = 0x04010100,
    PIN_CALL_GETSTATESTRING = 0x05020200,
    PIN_CALL_SETCHANGESIGNAL = 0x06000010,
    PIN_CALL_GETPINCOUNT = 0x07010100,
    PIN_CALL_GETPINTYPES = 0x08020200,
    PIN_CALL_GETPINSTATES = 0x09020200
};

#define IPinPlugin_AddRef(p)                    ((p)->pvt->AddRef(p))
#define IPinPlugin_Release(p)                   ((p)->pvt->Release(p))
#define IPinPlugin_QueryInterface(p, iid, out)  ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define IPinPlugin_GetConfiguration(p, b, c, n) ((p)->pvt->GetConfiguration((p), (b), (c), (n)))
#define IPinPlugin_SetInputPin(p, pin, s)       ((p)->pvt->SetInputPin((p), (pin), (s)))
#define IPinPlugin_SetOutputPin(p, pin, s)      ((p)->pvt->SetOutputPin((p), (pin), (s)))
#define IPinPlugin_GetPin(p, pin, s)            ((p)->pvt->GetPin((p), (pin), (s)))
#define IPinPlugin_GetStateString(p, b, c, n)   ((p)->pvt->GetStateString((p), (b), (c), (n)))
#define IPinPlugin_SetChangeSignal(p, s)        ((p)->pvt->SetChangeSignal((p), (s)))
#define IPinPlugin_GetPinCount(p, n)            ((p)->pvt->GetPinCount((p), (n)))
#define IPinPlugin_GetPinTypes(p, b, c, n)      ((p)->pvt->GetPinTypes((p), (b), (c), (n)))
#define IPinPlugin_GetPinStates(p, b, c, n)     ((p)->pvt->GetPinStates((p), (b), (c), (n)))

#endif
