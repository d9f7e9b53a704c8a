// Loading of newer-kind images.
#include "newkind/ModuleImage.h"

#include "newkind/ElfExports.h"

#include <mod/ModImports.h>

#include <dlfcn.h>

namespace moss::newkind {

namespace {

using FixupFn = int32_t (*)(ModSymbolResolver, void *);
using NewFn = XRTResult (*)(HostEnvironment *, XRTIid, IMod **);

// Reads the export list from the file itself, before dlopen, so a rejected image is never mapped
// and none of its code runs.
bool checkExports(const std::filesystem::path &library, std::string &error) {
    std::string why;
    auto names = exportedSymbols(library, why);
    if (!names) {
        error = library.filename().string() + " " + why;
        return false;
    }
    bool hasNew = false, hasFixup = false;
    std::string extra;
    for (const auto &name : *names) {
        // Only the first unexpected name is kept, for the message. Linker-defined symbols never
        // count as unexpected.
        if (name == "IMod_New")
            hasNew = true;
        else if (name == "ModImage_SymbolFixup")
            hasFixup = true;
        else if (!isLinkerDefinedSymbol(name) && extra.empty())
            extra = name;
    }
    if (!hasNew || !hasFixup) {
        // When both entries are missing, the message names IMod_New.
        error = library.filename().string() + " does not export " + (hasNew ? "ModImage_SymbolFixup" : "IMod_New");
        return false;
    }
    if (!extra.empty()) {
        error = library.filename().string() + " exports " + extra + " besides IMod_New and ModImage_SymbolFixup";
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<ModuleImage> ModuleImage::load(const std::filesystem::path &library, HostEnvironment *env,
                                               const std::set<std::string> &unboundImports, std::string &error) {
    if (!env) {
        error = "no environment to load " + library.filename().string() + " into";
        return nullptr;
    }
    if (!checkExports(library, error)) return nullptr;
    // RTLD_NOW binds all of the library's own references at load. RTLD_LOCAL keeps its symbols out
    // of later lookups by other libraries.
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        error = library.filename().string() + " cannot be loaded: " + (why ? why : "unknown reason");
        return nullptr;
    }
    // Wrapped at once, so every later failure return closes the handle through the destructor.
    std::unique_ptr<ModuleImage> image(new ModuleImage(library, handle));
    auto fixup = reinterpret_cast<FixupFn>(dlsym(handle, "ModImage_SymbolFixup"));
    auto create = reinterpret_cast<NewFn>(dlsym(handle, "IMod_New"));
    if (!fixup || !create) {
        error = library.filename().string() + " lacks its entries";
        return nullptr;
    }

    ImportResolver resolver(unboundImports);
    // A non-zero result means a required import stayed unbound. Refusals are recorded even on
    // success, since optional imports may be refused.
    int32_t fixed = fixup(&ImportResolver::resolve, &resolver);
    image->refused_ = resolver.refused();
    if (fixed != 0) {
        // The last refusal is reported as the culprit. With no refusals recorded the message falls
        // back to "an import".
        std::string which = resolver.refused().empty() ? std::string("an import") : resolver.refused().back();
        error = library.filename().string() + ": required import " + which + " is not bound";
        return nullptr;
    }

    IMod *module = nullptr;
    XRTResult result = create(env, XRTIID_IMod, &module);
    if (result != XRT_SUCCESS || !module) {
        error = library.filename().string() + ": IMod_New failed with " + std::to_string(result);
        return nullptr;
    }
    image->module_ = module;
    return image;
}

ModuleImage::~ModuleImage() {
    // The module object is released before dlclose, since its code lives in the library.
    releaseModuleObject();
    if (handle_) dlclose(handle_);
}

void ModuleImage::releaseModuleObject() {
    // Nulled afterwards, so a second call and the destructor do nothing more.
    if (module_) IMod_Release(module_);
    module_ = nullptr;
}

XRTResult ModuleImage::createInstance(XRTClsId cls, IBase *requestContext, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    if (!module_) return XRT_EFAILED;
    return IMod_CreateInstance(module_, cls, requestContext, out);
}

} // namespace moss::newkind
