// The modules a device holds, as their module information files declare them.
//
// A module is a folder <root>/<name>/ holding <name>.mif. The catalog reads every such file, checks
// that no class is declared twice, gives each module an ID (1, 2, ... in name order) and answers
// which module declares a class, the registry entries and the handler table. Built-in applets
// registered by platform components whose module has no .mif on the device get a module here as
// well, folder <root>/<module>/, so their "fs:/~/" works the same.
#pragma once

#include "core/ResourceFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace moss {

class ComponentRegistry;

struct ModuleInfo {
    uint32_t id = 0;
    std::string name;
    std::filesystem::path directory;
    std::filesystem::path mifPath; // empty for a built-in module the device has no file for
    std::string kind;              // "xrt" (older kind, the default), "builtin", or a registered kind
    std::filesystem::path library; // the shared library to load (kinds that load one)
    ResourceFile mif;

    const DeclaredClass *declares(XRTClsId cls) const;
};

class ModuleCatalog {
public:
    // Reads the device. Every problem is appended to `errors` ("<file>:<line>: ..."); the catalog
    // keeps the modules that could be read. Returns true when there was no problem.
    bool scan(const std::filesystem::path &root, const ComponentRegistry &components, std::vector<std::string> &errors);

    const std::vector<ModuleInfo> &modules() const { return modules_; }
    const ModuleInfo *byName(const std::string &name) const;
    const ModuleInfo *byId(uint32_t id) const;
    const ModuleInfo *declaring(XRTClsId cls) const;

    // Every module's registry statements, in module order then file order.
    std::vector<RegistryEntry> registryEntries() const;
    // The class registered for (type, key), key compared without regard to case; 0 when none.
    XRTClsId handler(uint32_t type, const std::string &key) const;

private:
    std::vector<ModuleInfo> modules_;
};

} // namespace moss
