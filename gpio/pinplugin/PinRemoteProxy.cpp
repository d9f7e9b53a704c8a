// The caller's side of a remote plug-in: an object with the plug-in interface whose operations
// become numbered calls on a channel (argument layouts in PinRemote.h).
#include "PinRemote.h"

#include <mod/ModImports.h>

#include <stddef.h>

namespace {

// Two interfaces share one object and one count: pvt serves plug-in callers and inner serves the
// channel side. inner points at the object's own innerOps copy, so the address of the inner field
// works as an IRemoteChannel whose table is innerOps.
struct PinRemoteProxy {
    const IPinPluginVtbl *pvt;       // the plug-in interface
    const IRemoteChannelVtbl *inner; // the proxy's own channel-facing interface (points at innerOps)
    IRemoteChannel *channel;         // owned
    HostEnvironment *env;            // owned
    IRemoteChannelVtbl innerOps;     // AddRef / Release on the proxy, QueryInterface / Invoke forwarded
    volatile int32_t count;
};

PinRemoteProxy *self(IPinPlugin *p)
{
    return reinterpret_cast<PinRemoteProxy *>(p);
}

// Steps back from the inner field's address to the start of the object. This is valid only for
// pointers produced by innerOf.
PinRemoteProxy *fromInner(IRemoteChannel *inner)
{
    return reinterpret_cast<PinRemoteProxy *>(reinterpret_cast<char *>(inner) - offsetof(PinRemoteProxy, inner));
}

IRemoteChannel *innerOf(PinRemoteProxy *proxy)
{
    return reinterpret_cast<IRemoteChannel *>(&proxy->inner);
}

uint32_t addRef(IPinPlugin *p)
{
    return static_cast<uint32_t>(atomic_Add(&self(p)->count, 1));
}

uint32_t release(IPinPlugin *p)
{
    PinRemoteProxy *proxy = self(p);
    const int32_t left = atomic_Add(&proxy->count, -1);
    if (left == 0) {
        // At zero, the channel reference taken at creation is dropped first. The memory is then
        // freed through the environment read beforehand, and the environment is released last.
        HostEnvironment *env = proxy->env;
        proxy->channel->pvt->Release(proxy->channel);
        MOD_FREE(env, proxy);
        HostEnvironment_Release(env);
    }
    return static_cast<uint32_t>(left);
}

uint32_t innerAddRef(IRemoteChannel *inner)
{
    return addRef(reinterpret_cast<IPinPlugin *>(fromInner(inner)));
}
uint32_t innerRelease(IRemoteChannel *inner)
{
    return release(reinterpret_cast<IPinPlugin *>(fromInner(inner)));
}

// Interface queries on the inner side are answered by the owned channel, not by the proxy.
XRTResult innerQueryInterface(IRemoteChannel *inner, XRTIid iid, void **out)
{
    IRemoteChannel *channel = fromInner(inner)->channel;
    return channel->pvt->QueryInterface(channel, iid, out);
}

XRTResult innerInvoke(IRemoteChannel *inner, uint32_t code, RemoteArg *args)
{
    return IRemoteChannel_Invoke(fromInner(inner)->channel, code, args);
}

const IRemoteChannelVtbl kInnerTable = {innerAddRef, innerRelease, innerQueryInterface, innerInvoke};

// Every remote call goes through the inner table's Invoke, which hands the code and argument array
// to the owned channel.
XRTResult call(IPinPlugin *p, uint32_t code, RemoteArg *args)
{
    IRemoteChannel *inner = innerOf(self(p));
    return inner->pvt->Invoke(inner, code, args);
}

RemoteArg inBuffer(void *data, uint32_t size)
{
    return RemoteArg{data, size, 0, nullptr};
}
// A null pointer or a non-positive capacity becomes a zero-size buffer, so a negative capacity
// never converts to a huge unsigned size.
RemoteArg outBuffer(void *data, int32_t capacity)
{
    return RemoteArg{data, data && capacity > 0 ? static_cast<uint32_t>(capacity) : 0u, 0, nullptr};
}

int32_t flag(const void *p)
{
    return p ? 1 : 0;
}

XRTResult queryInterface(IPinPlugin *p, XRTIid iid, void **out)
{
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    if (iid == PIN_IID_PLUGIN || iid == XRTIID_BASE) {
        addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    // The channel is asked first. Only IDs it does not know, apart from the local-only stub and
    // channel IDs, go to the far side.
    IRemoteChannel *inner = innerOf(self(p));
    if (inner->pvt->QueryInterface(inner, iid, out) == XRT_SUCCESS) return XRT_SUCCESS;
    *out = nullptr;
    // The stub and the channel are local to each side: asking the far side for them means nothing.
    if (iid == MOSS_IID_REMOTE_STUB || iid == MOSS_IID_REMOTE_CHANNEL) return XRT_ECLASSNOTSUPPORT;

    uint32_t wanted = iid;
    // args[1] is left empty for the far side to fill with the object it found. An object returned
    // alongside a failure is released so its reference is not kept.
    RemoteArg args[2] = {inBuffer(&wanted, sizeof wanted), {}};
    const XRTResult result = call(p, PIN_CALL_QUERYINTERFACE, args);
    if (result != XRT_SUCCESS) {
        if (args[1].object) args[1].object->pvt->Release(args[1].object);
        return result;
    }
    // A success that carries no object is reported as its own error rather than handing back null.
    if (!args[1].object) return XRT_EREMOTENOOBJECT;
    *out = args[1].object;
    return XRT_SUCCESS;
}

// Methods 1 and 5: asks for at most capacity - 1 characters and terminates the caller's buffer here.
XRTResult remoteText(IPinPlugin *p, uint32_t code, char *buf, int32_t capacity, int32_t *needed)
{
    // Capacity 27 asks for at most 26 characters, leaving the last byte for the terminator written
    // below. A capacity of 0 or less sends -1 and a zero-size output buffer.
    PinRemoteWords limit = {capacity > 0 ? capacity - 1 : -1, 0};
    PinRemoteWords given = {flag(buf), flag(needed)};
    int32_t length = 0;
    RemoteArg args[4] = {inBuffer(&limit, sizeof limit), inBuffer(&given, sizeof given),
                         outBuffer(buf, capacity > 0 ? capacity - 1 : 0), outBuffer(&length, sizeof length)};
    const XRTResult result = call(p, code, args);
    if (result != XRT_SUCCESS && result != XRT_EBUFFERTOOSMALL) return result;

    // When the far side returned the full length word, that word is checked and used. Otherwise
    // the count of characters received stands in for it, and needed is left alone.
    if (args[3].length == sizeof length) {
        // INT32_MAX is excluded because length + 1 is computed below.
        if (length < 0 || length >= INT32_MAX) return XRT_EBADRECORD; // not a length any text can have
    } else {
        length = static_cast<int32_t>(args[2].length);
    }
    if (needed && args[3].length == sizeof length) *needed = length + 1;
    // A too-small result, a missing buffer or a non-positive capacity returns before anything is
    // written to buf.
    if (result != XRT_SUCCESS || !buf || capacity <= 0) return result;
    // The terminator goes after the shorter of text and buffer. With capacity 27 and length 26 it
    // goes at buf[26], with capacity 10 and length 26 at buf[9], and with capacity 1 or length 0
    // at buf[0].
    if ((capacity < length + 1 ? capacity : length + 1) <= 1)
        buf[0] = '\0';
    else if (capacity < length + 1)
        buf[capacity - 1] = '\0';
    else
        buf[length] = '\0';
    return XRT_SUCCESS;
}

XRTResult getConfiguration(IPinPlugin *p, char *buf, int32_t capacity, int32_t *needed)
{
    return remoteText(p, PIN_CALL_GETCONFIGURATION, buf, capacity, needed);
}

XRTResult getStateString(IPinPlugin *p, char *buf, int32_t capacity, int32_t *needed)
{
    return remoteText(p, PIN_CALL_GETSTATESTRING, buf, capacity, needed);
}

XRTResult setPin(IPinPlugin *p, uint32_t code, int32_t pin, uint8_t state)
{
    PinRemoteWords words = {pin, state};
    RemoteArg args[1] = {inBuffer(&words, sizeof words)};
    return call(p, code, args);
}

XRTResult setInputPin(IPinPlugin *p, int32_t pin, uint8_t state)
{
    return setPin(p, PIN_CALL_SETINPUTPIN, pin, state);
}

XRTResult setOutputPin(IPinPlugin *p, int32_t pin, uint8_t state)
{
    return setPin(p, PIN_CALL_SETOUTPUTPIN, pin, state);
}

XRTResult getPin(IPinPlugin *p, int32_t pin, uint8_t *state)
{
    // The second word tells the stub whether the caller passed a state pointer, so a null one
    // still gets the plug-in's own answer. In that case the out buffer is zero-size.
    PinRemoteWords words = {pin, flag(state)};
    RemoteArg args[2] = {inBuffer(&words, sizeof words), outBuffer(state, 1)};
    return call(p, PIN_CALL_GETPIN, args);
}

XRTResult setChangeSignal(IPinPlugin *p, ISignal *signal)
{
    // The signal travels as the argument's object with no data, so a null signal is sent as a null
    // object.
    RemoteArg args[1] = {RemoteArg{nullptr, 0, 0, reinterpret_cast<IBase *>(signal)}};
    return call(p, PIN_CALL_SETCHANGESIGNAL, args);
}

XRTResult getPinCount(IPinPlugin *p, int32_t *count)
{
    PinRemoteWords words = {flag(count), 0};
    RemoteArg args[2] = {inBuffer(&words, sizeof words), outBuffer(count, sizeof *count)};
    return call(p, PIN_CALL_GETPINCOUNT, args);
}

XRTResult remoteBytes(IPinPlugin *p, uint32_t code, uint8_t *buf, int32_t capacity, int32_t *length)
{
    // Unlike the text calls, the whole capacity is sent and may be filled, and no terminator is
    // added.
    PinRemoteWords limit = {capacity, 0};
    PinRemoteWords given = {flag(buf), flag(length)};
    int32_t count = 0;
    RemoteArg args[4] = {inBuffer(&limit, sizeof limit), inBuffer(&given, sizeof given), outBuffer(buf, capacity),
                         outBuffer(&count, sizeof count)};
    const XRTResult result = call(p, code, args);
    // length is written only when the call succeeded or reported a too-small buffer, and only if
    // the count word came back in full.
    if ((result == XRT_SUCCESS || result == XRT_EBUFFERTOOSMALL) && length && args[3].length == sizeof count)
        *length = count;
    return result;
}

XRTResult getPinTypes(IPinPlugin *p, uint8_t *buf, int32_t capacity, int32_t *length)
{
    return remoteBytes(p, PIN_CALL_GETPINTYPES, buf, capacity, length);
}

XRTResult getPinStates(IPinPlugin *p, uint8_t *buf, int32_t capacity, int32_t *length)
{
    return remoteBytes(p, PIN_CALL_GETPINSTATES, buf, capacity, length);
}

const IPinPluginVtbl kProxyTable = {addRef,          release,      queryInterface, getConfiguration,
                                    setInputPin,     setOutputPin, getPin,         getStateString,
                                    setChangeSignal, getPinCount,  getPinTypes,    getPinStates};

} // namespace

XRTResult PinRemoteProxy_New(HostEnvironment *env, IRemoteChannel *channel, IBase **outProxy)
{
    if (!env || !channel || !outProxy) return XRT_EBADPARM;
    *outProxy = nullptr;
    PinRemoteProxy *proxy = nullptr;
    const XRTResult result = HostEnvironment_Alloc(env, static_cast<int32_t>(sizeof(PinRemoteProxy)), &proxy);
    if (result != XRT_SUCCESS) return result;
    // pvt comes first, so the object itself is the IPinPlugin and IBase handed out. The count
    // starts at 1 for that reference, and the channel and environment each gain a reference that
    // the final release drops.
    proxy->pvt = &kProxyTable;
    proxy->innerOps = kInnerTable;
    proxy->inner = &proxy->innerOps;
    proxy->channel = channel;
    channel->pvt->AddRef(channel);
    proxy->env = env;
    HostEnvironment_AddRef(env);
    proxy->count = 1;
    *outProxy = reinterpret_cast<IBase *>(proxy);
    return XRT_SUCCESS;
}
