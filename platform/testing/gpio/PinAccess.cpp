// Reaching the plug-in interface in the GPIO tests (see PinAccess.h).
#include "testing/gpio/PinAccess.h"

#include "components/remote/LocalChannel.h"
#include "components/remote/RemoteHosting.h"

#include <svc/IRemote.h>

namespace gpiotest {

// "?" covers a value outside the three enumerators, for which the switch falls through.
std::string accessName(PinAccess access) {
    switch (access) {
    case PinAccess::Direct: return "Direct";
    case PinAccess::Marshalled: return "Marshalled";
    case PinAccess::CrossProcess: return "CrossProcess";
    }
    return "?";
}

namespace {

// Builds the plug-in and the marshaller, wraps the plug-in in a stub, joins the stub to an
// in-process channel and asks for a proxy over that channel. Each step runs only while result is
// still success, so the caller sees the first failure and proxy stays null.
IPinPlugin *openMarshalled(GpioSimulator &sim, XRTResult &result) {
    void *plugin = nullptr;
    result = sim.create(XRTCLSID_PINPLUGIN, &plugin);
    if (result != XRT_SUCCESS) return nullptr;
    void *made = nullptr;
    result = sim.create(XRTCLSID_PINMARSHALLER, &made);
    auto *marshaller = static_cast<IRemoteMarshaller *>(made);
    IRemoteStub *stub = nullptr;
    IRemoteChannel *channel = nullptr;
    IBase *proxy = nullptr;
    if (result == XRT_SUCCESS) result = IRemoteMarshaller_CreateStub(marshaller, static_cast<IBase *>(plugin), &stub);
    if (result == XRT_SUCCESS) result = moss::remote::LocalChannel::create(stub, &channel);
    if (result == XRT_SUCCESS) result = IRemoteMarshaller_CreateProxy(marshaller, channel, &proxy);
    // Every reference taken here is released whether or not the chain succeeded. Only the proxy
    // goes to the caller.
    for (void *p : {static_cast<void *>(channel), static_cast<void *>(stub), made, plugin})
        if (p) IBASE_Release(p);
    return reinterpret_cast<IPinPlugin *>(proxy);
}

} // namespace

IPinPlugin *openPlugin(GpioSimulator &sim, PinAccess access, XRTResult &result) {
    void *out = nullptr;
    switch (access) {
    case PinAccess::Direct: result = sim.create(XRTCLSID_PINPLUGIN, &out); return static_cast<IPinPlugin *>(out);
    case PinAccess::Marshalled: return openMarshalled(sim, result);
    case PinAccess::CrossProcess:
        // Placement is switched to remote before the request is made. The lambda passes this
        // simulator's create to createRemote as its way of making the class.
        sim.placeRemotely(true);
        result = moss::remote::RemoteHosting::global().createRemote(
            XRTCLSID_PINPLUGIN, PIN_IID_PLUGIN, [&sim](XRTClsId cls, void **o) { return sim.create(cls, o); }, &out);
        return static_cast<IPinPlugin *>(out);
    }
    // Reached only for a value outside the enum.
    result = XRT_EFAILED;
    return nullptr;
}

} // namespace gpiotest
