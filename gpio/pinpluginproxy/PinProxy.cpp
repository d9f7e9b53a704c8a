// The text-command proxy (class XRTCLSID_PINPROXY): turns short commands ("3=true", "5") into calls
// of the plug-in it reaches through the platform (class XRTCLSID_PINPROXY_FORWARD).
//
// The command text is copied without its spaces into a working buffer of PIN_PROXY_MAX_COMMAND + 1
// bytes; a longer text answers 14 rather than being cut, since a cut text could name another pin.
// Kinds 0 and 4 ignore the text and never look at it.
// Every out-text answer reports the needed size (text length + 1) in *outLength, on success and
// when the buffer is missing or short alike. The plug-in's needed already counts the terminator:
// reporting needed + 1 on success would name a byte that was never written, and a caller sizing a
// copy by it would read one byte past the text.
#include "PinProxy.h"

#include <mod/ModImports.h>
#include <mod/ModString.h>
#include <pin/IPinPlugin.h>

namespace {

struct PinProxy {
    const IPinProxyVtbl *pvt;
    volatile int32_t count;
    HostEnvironment *env; // owned
    IPinPlugin *target;   // owned
};

PinProxy *self(IPinProxy *p)
{
    return reinterpret_cast<PinProxy *>(p);
}

// The out-text size of the plug-in's texts on the first try; a longer text gets a second try with
// the size the plug-in reports.
constexpr int32_t kFirstTextBlock = 255;
// Room for any 32-bit value in decimal.
constexpr int32_t kNumberBuffer = 20;

uint32_t addRef(IPinProxy *p)
{
    return static_cast<uint32_t>(atomic_Add(&self(p)->count, 1));
}

uint32_t release(IPinProxy *p)
{
    PinProxy *proxy = self(p);
    const int32_t left = atomic_Add(&proxy->count, -1);
    if (left == 0) {
        HostEnvironment *env = proxy->env;
        IPinPlugin_Release(proxy->target);
        MOD_FREE(env, proxy);
        HostEnvironment_Release(env);
    }
    return static_cast<uint32_t>(left);
}

XRTResult queryInterface(IPinProxy *p, XRTIid iid, void **out)
{
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_BASE || iid == PIN_IID_PROXY) {
        addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

XRTResult getPluginClass(IPinProxy *, XRTClsId *out)
{
    if (!out) return XRT_EBADPARM;
    *out = XRTCLSID_PINPLUGIN;
    return XRT_SUCCESS;
}

// Copies `text` without its spaces into `work`; false when it does not fit.
bool copyWithoutSpaces(const char *text, char *work, size_t size)
{
    size_t n = 0;
    for (; *text; ++text) {
        if (*text == ' ') continue;
        if (n + 1 >= size) return false;
        work[n++] = *text;
    }
    work[n] = '\0';
    return true;
}

// Kinds 1 and 2: "<pin>=<value>".
XRTResult setPin(PinProxy *proxy, const char *text)
{
    int32_t pin = 0;
    uint8_t state = 0;
    const char *equals = mod_strchr(text, '=');
    const size_t pinLength = equals ? static_cast<size_t>(equals - text) : mod_strlen(text);
    if (pinLength > 0) {
        char *pinText = nullptr;
        const XRTResult result = MOD_REALLOC(proxy->env, static_cast<int32_t>(pinLength + 1), &pinText);
        if (result != XRT_SUCCESS) return result;
        mod_snprintf(pinText, pinLength + 1, "%.*s", static_cast<int>(pinLength), text);
        pin = mod_atoi(pinText);
        MOD_FREE(proxy->env, pinText);
        state = mod_strstr(text, "true") ? 1 : 0;
    }
    return IPinPlugin_SetInputPin(proxy->target, pin, state);
}

// Kind 3: "<pin>", answered as the state in decimal.
XRTResult getPin(PinProxy *proxy, const char *text, char *outBuf, int32_t capacity, int32_t *outLength)
{
    uint8_t state = 0;
    const XRTResult result = IPinPlugin_GetPin(proxy->target, mod_atoi(text), &state);
    if (result != XRT_SUCCESS) return result;
    char number[kNumberBuffer];
    const int32_t length = mod_snprintf(number, sizeof number, "%d", state);
    if (outLength) *outLength = length + 1;
    if (!outBuf || capacity < length + 1) return XRT_EBUFFERTOOSMALL;
    mod_snprintf(outBuf, static_cast<size_t>(length + 1), "%d", state);
    return XRT_SUCCESS;
}

// Kinds 0 and 4: one of the plug-in's out-texts, fetched into a block from the environment.
XRTResult getText(PinProxy *proxy, bool states, char *outBuf, int32_t capacity, int32_t *outLength)
{
    auto fetch = [proxy, states](char *block, int32_t size, int32_t *needed) {
        return states ? IPinPlugin_GetStateString(proxy->target, block, size, needed)
                      : IPinPlugin_GetConfiguration(proxy->target, block, size, needed);
    };
    char *block = nullptr;
    XRTResult result = MOD_REALLOC(proxy->env, kFirstTextBlock, &block);
    if (result != XRT_SUCCESS) return result;
    int32_t needed = 0;
    result = fetch(block, kFirstTextBlock, &needed);
    if (result == XRT_EBUFFERTOOSMALL && needed > 0) {
        MOD_FREE(proxy->env, block);
        result = MOD_REALLOC(proxy->env, needed, &block);
        if (result != XRT_SUCCESS) return result;
        result = fetch(block, needed, &needed);
    }
    if (result == XRT_SUCCESS) {
        if (outLength) *outLength = needed;
        if (outBuf && needed <= capacity)
            mod_strlcpy(outBuf, block, static_cast<size_t>(needed));
        else
            result = XRT_EBUFFERTOOSMALL;
    }
    MOD_FREE(proxy->env, block);
    return result;
}

XRTResult command(IPinProxy *p, int32_t kind, const char *text, char *outBuf, int32_t capacity, int32_t *outLength)
{
    PinProxy *proxy = self(p);
    switch (kind) {
    case PIN_COMMAND_CONFIGURATION:
        return getText(proxy, false, outBuf, capacity, outLength);
    case PIN_COMMAND_STATES:
        return getText(proxy, true, outBuf, capacity, outLength);
    case PIN_COMMAND_SET_PIN:
    case PIN_COMMAND_SET_PIN_AGAIN:
    case PIN_COMMAND_GET_PIN: {
        if (!text) return XRT_EBADPARM;
        char work[PIN_PROXY_MAX_COMMAND + 1];
        if (!copyWithoutSpaces(text, work, sizeof work)) return XRT_EBADPARM;
        return kind == PIN_COMMAND_GET_PIN ? getPin(proxy, work, outBuf, capacity, outLength) : setPin(proxy, work);
    }
    default:
        return XRT_EBADPARM;
    }
}

const IPinProxyVtbl kProxyTable = {addRef, release, queryInterface, getPluginClass, command};

} // namespace

XRTResult PinProxy_New(HostEnvironment *env, void **out)
{
    if (!env || !out) return XRT_EBADPARM;
    *out = nullptr;
    PinProxy *proxy = nullptr;
    XRTResult result = MOD_REALLOC(env, static_cast<int32_t>(sizeof(PinProxy)), &proxy);
    if (result != XRT_SUCCESS) return result;
    result = HostEnvironment_CreateInstance(env, XRTCLSID_PINPROXY_FORWARD, &proxy->target);
    if (result != XRT_SUCCESS) {
        MOD_FREE(env, proxy);
        return result;
    }
    proxy->pvt = &kProxyTable;
    proxy->count = 1;
    proxy->env = env;
    HostEnvironment_AddRef(env);
    *out = proxy;
    return XRT_SUCCESS;
}
