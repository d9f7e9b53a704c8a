// Registers the Java application manager: the install object (jams_XRTCLSID_Install) and the
// application control (jams_XRTCLSID_AppControl) of the device's manager.
#include "JamsObjects.h"

#include "core/ComponentRegistry.h"
#include "core/Platform.h"

namespace {

// "fs:/~/" of the paths handed to these objects: the application's folder (see
// Platform::applicationDirectory), so that a service such as the Java installer can pass its
// client's paths on unchanged.
std::optional<std::filesystem::path> callerDirectory(const moss::ComponentContext &ctx) {
    if (!ctx.caller) return std::nullopt;
    return ctx.platform.applicationDirectory(*ctx.caller);
}

XRTResult makeInstall(const moss::ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = moss::jams::newInstallObject(moss::jams::managerFor(ctx.platform), callerDirectory(ctx));
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

XRTResult makeAppControl(const moss::ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = moss::jams::newAppControlObject(moss::jams::managerFor(ctx.platform), callerDirectory(ctx));
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

} // namespace

MOSS_REGISTER_COMPONENT(jams_XRTCLSID_Install, "jams-install", makeInstall);
MOSS_REGISTER_COMPONENT(jams_XRTCLSID_AppControl, "jams-appcontrol", makeAppControl);
