// The plug-in's side of a remote call: takes a call object, reads its code and input blocks,
// calls the plug-in and answers its outputs and result (argument layouts in PinRemote.h).
#include "PinRemote.h"

#include "PinTable.h"

#include <mod/ModImports.h>
#include <mod/ModString.h>

namespace {

// The stub handed out as an IRemoteStub. pvt must stay the first field, since self() and
// PinRemoteStub_New cast between the two pointers. count starts at 1, and env and target each
// carry one reference that release gives back.
struct PinRemoteStub {
    const IRemoteStubVtbl *pvt;
    volatile int32_t count;
    HostEnvironment *env; // owned
    IPinPlugin *target;   // owned
};

PinRemoteStub *self(IRemoteStub *p)
{
    return reinterpret_cast<PinRemoteStub *>(p);
}

uint32_t addRef(IRemoteStub *p)
{
    return static_cast<uint32_t>(atomic_Add(&self(p)->count, 1));
}

uint32_t release(IRemoteStub *p)
{
    PinRemoteStub *stub = self(p);
    // release treats atomic_Add's result as the count after the change, so only the call that
    // brings it to 0 tears the stub down. env is copied to a local first because the stub is freed
    // before env is released.
    const int32_t left = atomic_Add(&stub->count, -1);
    if (left == 0) {
        HostEnvironment *env = stub->env;
        IPinPlugin_Release(stub->target);
        MOD_FREE(env, stub);
        HostEnvironment_Release(env);
    }
    return static_cast<uint32_t>(left);
}

XRTResult queryInterface(IRemoteStub *p, XRTIid iid, void **out)
{
    if (!out) return XRT_EBADPARM;
    // The plug-in is asked first, so any interface it answers, base included, hands out the
    // plug-in rather than the stub. The stub answers for MOSS_IID_REMOTE_STUB only when the
    // plug-in refuses it; any other refusal is returned as the plug-in gave it.
    const XRTResult result = IPinPlugin_QueryInterface(self(p)->target, iid, out);
    if (result == XRT_SUCCESS) return result;
    if (iid == MOSS_IID_REMOTE_STUB) {
        addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    return result;
}

// Reads input buffer `index` into an 8-byte block (shorter inputs leave the rest 0). A larger input
// is not one this interface sends: it is refused rather than cut.
XRTResult readWords(IRemoteCall *call, uint32_t index, PinRemoteWords *words)
{
    // Zeroing first is what gives short inputs their zeros: a 4-byte input fills only `first`, so
    // `second` reads 0.
    mod_memset(words, 0, sizeof *words);
    uint32_t size = 0;
    const XRTResult result = IRemoteCall_GetInBuffer(call, index, words, sizeof *words, &size);
    return result == XRT_EBUFFERTOOSMALL ? XRT_EBADPARM : result;
}

// Methods 1 and 5. The plug-in's texts are built in PIN_TEXT_BUFFER bytes, so a local buffer of
// that size takes any of them; a larger capacity is offered to the plug-in as that size.
XRTResult invokeText(IPinPlugin *target, IRemoteCall *call, bool states)
{
    // Input 0 carries the capacity in `first`. Input 1 carries two flags: `first` nonzero when the
    // caller gave a text buffer, `second` nonzero when it wants the needed size. The answers are
    // the text in output 0 and a length word in output 1.
    PinRemoteWords limit, given;
    XRTResult result = readWords(call, 0, &limit);
    if (result == XRT_SUCCESS) result = readWords(call, 1, &given);
    if (result != XRT_SUCCESS) return result;

    char text[PIN_TEXT_BUFFER];
    text[0] = '\0';
    // The capacity is limit.first + 1, so 4 gives 5. Comparing before adding caps 255 and above,
    // the largest int32 included, at PIN_TEXT_BUFFER without overflowing.
    const int32_t capacity = limit.first >= PIN_TEXT_BUFFER - 1 ? PIN_TEXT_BUFFER : limit.first + 1;
    int32_t needed = 0;
    char *buf = given.first ? text : nullptr;
    int32_t *neededOut = given.second ? &needed : nullptr;
    result = states ? IPinPlugin_GetStateString(target, buf, capacity, neededOut)
                    : IPinPlugin_GetConfiguration(target, buf, capacity, neededOut);
    if ((result == XRT_SUCCESS || result == XRT_EBUFFERTOOSMALL) && neededOut) {
        // The length word goes out on success and on a short buffer alike, as needed minus one: a
        // needed of 11 for a ten-character text answers 10.
        const int32_t length = needed - 1;
        const XRTResult answered = IRemoteCall_SetOutBuffer(call, 1, &length, sizeof length);
        if (answered != XRT_SUCCESS) return answered;
    }
    // Text goes out only on success. Its length is cut to the room of output 0 rather than
    // refused, and the terminator is never sent, so the receiving side ends the text itself.
    if (result == XRT_SUCCESS && buf) {
        uint32_t room = 0;
        const XRTResult asked = IRemoteCall_GetOutCapacity(call, 0, &room);
        if (asked != XRT_SUCCESS) return asked;
        uint32_t length = static_cast<uint32_t>(mod_strlen(text));
        if (length > room) length = room;
        const XRTResult answered = IRemoteCall_SetOutBuffer(call, 0, text, length);
        if (answered != XRT_SUCCESS) return answered;
    }
    return result;
}

// Methods 8 and 9: the bank has PIN_MAX_PINS bytes, so a larger capacity is offered as that size.
XRTResult invokeBytes(IPinPlugin *target, IRemoteCall *call, bool states)
{
    PinRemoteWords limit, given;
    XRTResult result = readWords(call, 0, &limit);
    if (result == XRT_SUCCESS) result = readWords(call, 1, &given);
    if (result != XRT_SUCCESS) return result;

    uint8_t bytes[PIN_MAX_PINS];
    // Unlike invokeText, no one is added here, since bytes carry no terminator, and the length
    // word is the plug-in's own count sent as is. For example, 40 gives PIN_MAX_PINS and 3 gives
    // 3.
    const int32_t capacity = limit.first > PIN_MAX_PINS ? PIN_MAX_PINS : limit.first;
    int32_t length = 0;
    uint8_t *buf = given.first ? bytes : nullptr;
    int32_t *lengthOut = given.second ? &length : nullptr;
    result = states ? IPinPlugin_GetPinStates(target, buf, capacity, lengthOut)
                    : IPinPlugin_GetPinTypes(target, buf, capacity, lengthOut);
    if ((result == XRT_SUCCESS || result == XRT_EBUFFERTOOSMALL) && lengthOut) {
        const XRTResult answered = IRemoteCall_SetOutBuffer(call, 1, &length, sizeof length);
        if (answered != XRT_SUCCESS) return answered;
    }
    if (result == XRT_SUCCESS && buf) {
        const XRTResult answered = IRemoteCall_SetOutBuffer(call, 0, bytes, static_cast<uint32_t>(length));
        if (answered != XRT_SUCCESS) return answered;
    }
    return result;
}

XRTResult invokeQueryInterface(IPinPlugin *target, IRemoteCall *call)
{
    PinRemoteWords words;
    XRTResult result = readWords(call, 0, &words);
    if (result != XRT_SUCCESS) return result;
    void *object = nullptr;
    // The iid is the first word of input 0; a 4-byte input leaves `second` at 0.
    result = IPinPlugin_QueryInterface(target, static_cast<XRTIid>(words.first), &object);
    if (result == XRT_SUCCESS && object) {
        const XRTResult answered = IRemoteCall_SetOutObject(call, 0, static_cast<IBase *>(object));
        // The reference QueryInterface returned is dropped once the object is set into output 0,
        // so the stub keeps none of its own.
        IBASE_Release(object);
        if (answered != XRT_SUCCESS) return answered;
    }
    return result;
}

XRTResult invoke(IRemoteStub *p, IRemoteCall *call)
{
    if (!call) return XRT_EBADPARM;
    IPinPlugin *target = self(p)->target;
    uint32_t code = 0;
    XRTResult result = IRemoteCall_GetCode(call, &code);
    if (result != XRT_SUCCESS) return result;

    PinRemoteWords words;
    // The method is taken from REMOTE_CODE_METHOD alone; no other bits of the code are checked
    // here.
    switch (REMOTE_CODE_METHOD(code)) {
    case PIN_REMOTE_METHOD_QUERYINTERFACE:
        return invokeQueryInterface(target, call);
    case PIN_REMOTE_METHOD_GETCONFIGURATION:
        return invokeText(target, call, false);
    case PIN_REMOTE_METHOD_GETSTATESTRING:
        return invokeText(target, call, true);
    case PIN_REMOTE_METHOD_SETINPUTPIN:
    case PIN_REMOTE_METHOD_SETOUTPUTPIN:
        result = readWords(call, 0, &words);
        if (result != XRT_SUCCESS) return result;
        // `first` is the pin and `second` the state, narrowed to a byte, so a state word of 256
        // arrives as 0.
        return REMOTE_CODE_METHOD(code) == PIN_REMOTE_METHOD_SETINPUTPIN
                   ? IPinPlugin_SetInputPin(target, words.first, static_cast<uint8_t>(words.second))
                   : IPinPlugin_SetOutputPin(target, words.first, static_cast<uint8_t>(words.second));
    case PIN_REMOTE_METHOD_GETPIN: {
        result = readWords(call, 0, &words);
        if (result != XRT_SUCCESS) return result;
        uint8_t state = 0;
        // A nonzero `second` asks for the state; output 0 gets one byte, and only when the plug-in
        // succeeds.
        result = IPinPlugin_GetPin(target, words.first, words.second ? &state : nullptr);
        if (result == XRT_SUCCESS) {
            const XRTResult answered = IRemoteCall_SetOutBuffer(call, 0, &state, sizeof state);
            if (answered != XRT_SUCCESS) return answered;
        }
        return result;
    }
    case PIN_REMOTE_METHOD_SETCHANGESIGNAL: {
        IBase *signal = nullptr;
        result = IRemoteCall_GetInObject(call, 0, &signal);
        if (result != XRT_SUCCESS) return result;
        result = IPinPlugin_SetChangeSignal(target, reinterpret_cast<ISignal *>(signal));
        // The signal arrives as input object 0 and may be null. The stub's reference is released
        // after the call, so anything the plug-in keeps must hold its own.
        if (signal) IBASE_Release(signal);
        return result;
    }
    case PIN_REMOTE_METHOD_GETPINCOUNT: {
        result = readWords(call, 0, &words);
        if (result != XRT_SUCCESS) return result;
        int32_t count = 0;
        // Here `first` is a flag: nonzero asks for the count, and zero passes null.
        result = IPinPlugin_GetPinCount(target, words.first ? &count : nullptr);
        if (result == XRT_SUCCESS) {
            const XRTResult answered = IRemoteCall_SetOutBuffer(call, 0, &count, sizeof count);
            if (answered != XRT_SUCCESS) return answered;
        }
        return result;
    }
    case PIN_REMOTE_METHOD_GETPINTYPES:
        return invokeBytes(target, call, false);
    case PIN_REMOTE_METHOD_GETPINSTATES:
        return invokeBytes(target, call, true);
    default:
        return XRT_EBADPARM; // no such method in this interface
    }
}

const IRemoteStubVtbl kStubTable = {addRef, release, queryInterface, invoke};

} // namespace

XRTResult PinRemoteStub_New(HostEnvironment *env, IBase *target, IRemoteStub **outStub)
{
    if (!env || !target || !outStub) return XRT_EBADPARM;
    *outStub = nullptr;
    IPinPlugin *plugin = nullptr;
    // The stub takes its own reference through PIN_IID_PLUGIN, so the caller still owns and
    // releases its reference to target. A target without that interface fails here with the
    // query's result.
    XRTResult result = IBASE_QueryInterface(target, PIN_IID_PLUGIN, reinterpret_cast<void **>(&plugin));
    if (result != XRT_SUCCESS) return result;
    PinRemoteStub *stub = nullptr;
    result = MOD_REALLOC(env, static_cast<int32_t>(sizeof(PinRemoteStub)), &stub);
    // On a failed allocation, the plug-in reference just taken is given back and *outStub stays
    // null.
    if (result != XRT_SUCCESS) {
        IPinPlugin_Release(plugin);
        return result;
    }
    stub->pvt = &kStubTable;
    stub->count = 1;
    stub->env = env;
    HostEnvironment_AddRef(env);
    stub->target = plugin;
    *outStub = reinterpret_cast<IRemoteStub *>(stub);
    return XRT_SUCCESS;
}
