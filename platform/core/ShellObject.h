// The IShell a module holds. Each module gets its own shell object, all pointing at the one
// platform, so every shell call knows which module is calling: that decides "fs:/~/", the
// module's own resources, and who is charged with timers and callbacks.
#pragma once

#include <xrt/IShell.h>

namespace moss {

class Module;
class Platform;

struct ShellObject {
    IShell base; // first: modules see only this
    Platform *platform = nullptr;
    Module *module = nullptr; // the module this shell was handed to; null for the platform's own
    uint32_t references = 1;
};

// Sets up `shell` for `module` with the shared function table.
void initShellObject(ShellObject &shell, Platform &platform, Module *module);

} // namespace moss
