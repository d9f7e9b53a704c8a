// pinplugin's class factory: the plug-in object, its interface marshaller, and the plug-in reached
// through the platform's placement (forwarding factory).
#include "PinPlugin.h"
#include "PinRemote.h"

#include <mod/ForwardingFactory.h>
#include <mod/IMod.h>

XRTResult Mod_ClassFactory(HostEnvironment *env, XRTClsId cls, IBase *requestContext, void **out)
{
    switch (cls) {
    case XRTCLSID_PINPLUGIN:
        return PinPlugin_New(env, out);
    case XRTCLSID_PINMARSHALLER:
        return PinMarshaller_New(env, out);
    case XRTCLSID_PINPLUGIN_FORWARD:
        return ModForwardingFactory(env, cls, requestContext, out);
    default:
        return XRT_ECLASSNOTSUPPORT;
    }
}
