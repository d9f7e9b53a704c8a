// Registers the settings service (class 0x0106E2A0) with the platform: owner classes resolve to the
// directory of the module that declares them, and reasons for failed opens go to the platform's
// diagnostics.
#include "SettingsService.h"

#include "core/ComponentRegistry.h"
#include "core/Platform.h"

namespace {

XRTResult makeSettingsService(const moss::ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    moss::Platform *platform = &ctx.platform;
    auto lookup = [platform](XRTClsId owner) -> std::optional<std::filesystem::path> {
        const moss::ModuleInfo *module = platform->catalog().declaring(owner);
        if (!module) return std::nullopt;
        return module->directory;
    };
    auto diagnostics = [platform](const std::string &message) { platform->diagnostic(message); };
    auto resolve = [platform](const std::filesystem::path &directory, const std::string &name) {
        return platform->files().resolve(name, &directory);
    };
    return moss::settings::SettingsService::create(lookup, diagnostics, reinterpret_cast<ISettingsFactory **>(out),
                                                   resolve);
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_SETTINGS, "settings", makeSettingsService);
