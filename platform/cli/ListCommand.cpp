// mossim list: the device's modules, their directories and the classes they declare, then the
// platform's own components.
#include "cli/Command.h"

#include <cstdio>

namespace moss::cli {

namespace {

// Boots the platform only to look at it (DeviceUse::Look) and prints from its catalog; a boot
// failure ends with the usage exit status.
int runList(Invocation &inv) {
    if (!inv.positional.empty()) return fail(kExitUsage, "list takes no arguments");
    std::string error;
    auto platform = bootPlatform(inv.common, error, DeviceUse::Look);
    if (!platform) return fail(kExitUsage, error);
    // Each module gets its name, kind in parentheses and directory, then each declared class
    // indented: its id as eight hex digits, "applet" or "class" padded to six columns, and a space
    // and its name only when it has one.
    for (const ModuleInfo &m : platform->catalog().modules()) {
        std::printf("%s (%s) %s\n", m.name.c_str(), m.kind.c_str(), m.directory.string().c_str());
        for (const DeclaredClass &c : m.mif.classes)
            std::printf("  0x%08X %-6s%s%s\n", c.clsId, c.kind == ClassKind::Applet ? "applet" : "class",
                        c.name.empty() ? "" : " ", c.name.c_str());
    }
    std::printf("platform components:\n");
    // Only components of kind Object are listed; other entries are skipped.
    for (const auto &[cls, entry] : platform->components().entries())
        if (entry.kind == ComponentKind::Object) std::printf("  0x%08X %s\n", cls, entry.name.c_str());
    return kExitOk;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{"list", "", "list modules, their directories and declared classes", {}, runList}));

} // namespace moss::cli
