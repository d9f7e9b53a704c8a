// The device's module catalog (see ModuleCatalog.h).
#include "core/ModuleCatalog.h"

#include "core/ComponentRegistry.h"
#include "core/MifParser.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <strings.h>

namespace fs = std::filesystem;

namespace moss {

namespace {

// Least significant byte first, the same layout the parser uses for `words`.
void appendWord(std::vector<uint8_t> &bytes, uint32_t w) {
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
}

// Derives the class-list resources from the class statements, unless the file gives them.
void deriveClassLists(ResourceFile &mif) {
    // The exported list holds one 4-byte ID per `class`; the applet list holds one record per
    // applet, its ID padded with zeros to kAppletRecordSize.
    std::vector<uint8_t> exported, applets;
    for (const DeclaredClass &c : mif.classes) {
        if (c.kind == ClassKind::Class) {
            appendWord(exported, c.clsId);
        } else {
            appendWord(applets, c.clsId);
            applets.resize(applets.size() + kAppletRecordSize - 4, 0);
        }
    }
    // emplace does not replace an entry that exists, so a list the .mif gives itself is kept.
    if (!exported.empty())
        mif.binaries.emplace(std::make_pair(kClassListResourceType, kExportedClassesResourceId), std::move(exported));
    if (!applets.empty())
        mif.binaries.emplace(std::make_pair(kClassListResourceType, kAppletRecordsResourceId), std::move(applets));
}

} // namespace

const DeclaredClass *ModuleInfo::declares(XRTClsId cls) const {
    for (const DeclaredClass &c : mif.classes)
        if (c.clsId == cls) return &c;
    return nullptr;
}

// Rebuilds the catalog from nothing: it reads each sorted folder's .mif, adds modules for built-in
// applets, sorts by name, numbers the modules and reports class IDs declared twice. Comparing
// against the starting error count lets callers pass a vector that already holds errors.
bool ModuleCatalog::scan(const fs::path &root, const ComponentRegistry &components, std::vector<std::string> &errors) {
    size_t errorsBefore = errors.size();
    modules_.clear();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        errors.push_back(root.string() + ": the device directory does not exist");
        return false;
    }
    std::vector<fs::path> folders;
    for (const auto &entry : fs::directory_iterator(root, ec))
        if (entry.is_directory(ec)) folders.push_back(entry.path());
    if (ec) errors.push_back(root.string() + ": cannot be listed: " + ec.message());
    // Sorted so folders are read in a fixed order, whatever order the directory listing returns.
    std::sort(folders.begin(), folders.end());

    for (const fs::path &folder : folders) {
        std::string name = folder.filename().string();
        fs::path mifPath = folder / (name + ".mif");
        if (!fs::exists(mifPath, ec)) continue; // a data folder such as "shared"
        ParseError perr;
        auto mif = parseResourceFile(mifPath, perr);
        if (!mif) {
            errors.push_back(perr.message);
            continue;
        }
        // A `module` statement is optional, but when present it must name its own folder; a module
        // that fails this check is left out.
        if (!mif->module.empty() && mif->module != name) {
            errors.push_back(mifPath.string() + ": module '" + mif->module + "' does not match its folder '" + name +
                             "'");
            continue;
        }
        ModuleInfo info;
        info.name = name;
        info.directory = folder;
        info.mifPath = mifPath;
        // Defaults: kind "xrt", and library `<name>.so` inside the module's folder.
        info.kind = mif->kind.empty() ? "xrt" : mif->kind;
        info.library = folder / (mif->library.empty() ? name + ".so" : mif->library);
        info.mif = std::move(*mif);
        deriveClassLists(info.mif);
        modules_.push_back(std::move(info));
    }

    // Built-in applets whose module the device does not describe.
    for (const auto &[cls, entry] : components.entries()) {
        if (entry.kind != ComponentKind::Applet) continue;
        const std::string &moduleName = entry.moduleName; // clang 14 cannot capture a structured binding
        auto it =
            std::find_if(modules_.begin(), modules_.end(), [&](const ModuleInfo &m) { return m.name == moduleName; });
        if (it == modules_.end()) {
            ModuleInfo info;
            info.name = entry.moduleName;
            info.directory = root / entry.moduleName;
            info.kind = "builtin";
            modules_.push_back(std::move(info));
            // Points at the module just added for this built-in applet.
            it = modules_.end() - 1;
        }
        if (!it->declares(cls)) {
            it->mif.classes.push_back({cls, ClassKind::Applet, entry.name});
            // Only the applet list is dropped and rebuilt so it includes the new class; the
            // exported list stays in place because emplace will not replace it.
            it->mif.binaries.erase({kClassListResourceType, kAppletRecordsResourceId});
            deriveClassLists(it->mif);
        }
    }
    // Sorting after the built-ins are added means IDs follow name order across both kinds of
    // module.
    std::sort(modules_.begin(), modules_.end(),
              [](const ModuleInfo &a, const ModuleInfo &b) { return a.name < b.name; });

    std::map<XRTClsId, std::string> owner;
    for (size_t i = 0; i < modules_.size(); ++i) {
        // IDs start at 1, matching the lookup in byId.
        modules_[i].id = static_cast<uint32_t>(i + 1);
        for (const DeclaredClass &c : modules_[i].mif.classes) {
            // The first module in name order keeps the class; each later one adds an error, but
            // its module stays in the catalog.
            auto [it, fresh] = owner.emplace(c.clsId, modules_[i].name);
            if (!fresh) {
                char id[16];
                std::snprintf(id, sizeof id, "0x%08X", c.clsId);
                errors.push_back("class " + std::string(id) + " is declared by both " + it->second + " and " +
                                 modules_[i].name);
            }
        }
    }
    return errors.size() == errorsBefore;
}

const ModuleInfo *ModuleCatalog::byName(const std::string &name) const {
    for (const ModuleInfo &m : modules_)
        if (m.name == name) return &m;
    return nullptr;
}

const ModuleInfo *ModuleCatalog::byId(uint32_t id) const {
    // ID 0 and any ID beyond the count give nullptr.
    return id >= 1 && id <= modules_.size() ? &modules_[id - 1] : nullptr;
}

// When a class is declared twice, the module that comes first in name order answers.
const ModuleInfo *ModuleCatalog::declaring(XRTClsId cls) const {
    for (const ModuleInfo &m : modules_)
        if (m.declares(cls)) return &m;
    return nullptr;
}

std::vector<RegistryEntry> ModuleCatalog::registryEntries() const {
    std::vector<RegistryEntry> out;
    for (const ModuleInfo &m : modules_) out.insert(out.end(), m.mif.registry.begin(), m.mif.registry.end());
    return out;
}

// The first match in module order, then file order, wins; 0 means no handler.
XRTClsId ModuleCatalog::handler(uint32_t type, const std::string &key) const {
    for (const ModuleInfo &m : modules_)
        for (const HandlerEntry &h : m.mif.handlers)
            if (h.type == type && strcasecmp(h.key.c_str(), key.c_str()) == 0) return h.clsId;
    return 0;
}

} // namespace moss
