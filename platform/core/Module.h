// One module of the device at run time: what its .mif declares, its own shell, and, once loaded,
// the binding that answers its classes. Modules load on first use and stay loaded until the device
// restarts or shuts down; unloading reports the module's leaked heap blocks by origin.
#pragma once

#include "core/ModuleCatalog.h"
#include "core/ModuleKinds.h"
#include "core/ShellObject.h"

#include <filesystem>
#include <memory>
#include <string>

namespace moss {

class Platform;

class Module {
public:
    Module(Platform &platform, const ModuleInfo &info);
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    const ModuleInfo &info() const { return info_; }
    const std::string &name() const { return info_.name; }
    const std::filesystem::path &directory() const { return info_.directory; }
    uint32_t id() const { return info_.id; }
    IShell *shell() { return &shell_.base; }
    Platform &platform() { return platform_; }

    bool loaded() const { return binding_ != nullptr; }
    // Loads the module if it is not yet loaded. false with a one-line reason on failure.
    bool load(std::string &error);
    // Loads on demand, then asks the module for `cls` on behalf of `caller`.
    XRTResult createInstance(XRTClsId cls, Module *caller, void **out);
    // Releases the module's object and the library; reports and frees its live heap blocks.
    void unload();

private:
    void releaseLeaks();

    Platform &platform_;
    ModuleInfo info_;
    ShellObject shell_;
    std::unique_ptr<ModuleBinding> binding_;
};

} // namespace moss
