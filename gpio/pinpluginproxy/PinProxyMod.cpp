// pinpluginproxy's class factory: the text-command proxy, the plug-in reached through the
// platform's placement (forwarding factory), and one plug-in object per process (a singleton of
// the plug-in class, kept strongly unless the plug-in offers weak references).
#include "PinProxy.h"

#include <mod/ForwardingFactory.h>
#include <mod/IMod.h>
#include <mod/Singleton.h>
#include <pin/IPinPlugin.h>

namespace {

XRTResult createThroughEnvironment(HostEnvironment *env, XRTClsId cls, void **out)
{
    return HostEnvironment_CreateInstance(env, cls, out);
}

} // namespace

XRTResult Mod_ClassFactory(HostEnvironment *env, XRTClsId cls, IBase *requestContext, void **out)
{
    switch (cls) {
    case XRTCLSID_PINPROXY:
        return PinProxy_New(env, out);
    case XRTCLSID_PINPROXY_FORWARD:
        return ModForwardingFactory(env, cls, requestContext, out);
    case XRTCLSID_PINPLUGIN_SINGLETON:
        return Singleton_Get(env, "", XRTCLSID_PINPLUGIN, MOD_SINGLETON_PREFER_WEAK, createThroughEnvironment, out);
    default:
        return XRT_ECLASSNOTSUPPORT;
    }
}
