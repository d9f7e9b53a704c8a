// Module kinds and the two the platform brings itself (see ModuleKinds.h):
//   "xrt"      an older-kind shared library: dlopen, XRTMod_Load (shell, helpers, out module), then
//              IMODULE_CreateInstance for each class; unload releases the module object and closes
//              the library.
//   "builtin"  classes served by platform components (built-in applets such as the test agents).
#include "core/ModuleKinds.h"

#include "core/HelperTable.h"
#include "core/Platform.h"

#include <xrt/IApplet.h>

#include <dlfcn.h>

namespace moss {

ModuleKinds &ModuleKinds::global() {
    static ModuleKinds kinds;
    return kinds;
}

bool ModuleKinds::add(const std::string &kind, ModuleLoader loader) {
    loaders_[kind] = std::move(loader);
    return true;
}

const ModuleLoader *ModuleKinds::find(const std::string &kind) const {
    auto it = loaders_.find(kind);
    return it == loaders_.end() ? nullptr : &it->second;
}

ModuleObjectBinding::~ModuleObjectBinding() {
    {
        CallScope scope(platform_, &module_);
        if (object_) IMODULE_Release(object_);
    }
    if (library_) dlclose(library_);
}

XRTResult ModuleObjectBinding::createInstance(XRTClsId cls, Module *, void **out) {
    CallScope scope(platform_, &module_);
    return IMODULE_CreateInstance(object_, module_.shell(), cls, out);
}

namespace {

std::unique_ptr<ModuleBinding> loadXrt(Platform &platform, Module &module, std::string &error) {
    const std::string path = module.info().library.string();
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        error = "module " + module.name() + " cannot be loaded: " + (why ? why : path);
        return nullptr;
    }
    auto entry = reinterpret_cast<XRTModLoadFn>(dlsym(library, XRT_MOD_LOAD_SYMBOL));
    if (!entry) {
        dlclose(library);
        error = "module " + module.name() + " cannot be loaded: " + path + " does not export " XRT_MOD_LOAD_SYMBOL;
        return nullptr;
    }
    IModule *object = nullptr;
    XRTResult result;
    {
        CallScope scope(platform, &module);
        result = entry(module.shell(), helperTable(), &object);
    }
    if (result != XRT_SUCCESS || !object) {
        // Whatever the entry allocated before failing is the module's leak to report.
        dlclose(library);
        error =
            "module " + module.name() + " cannot be loaded: " XRT_MOD_LOAD_SYMBOL " answered " + std::to_string(result);
        return nullptr;
    }
    return std::make_unique<ModuleObjectBinding>(platform, module, object, library);
}

class BuiltinBinding : public ModuleBinding {
public:
    BuiltinBinding(Platform &platform, Module &module) : platform_(platform), module_(module) {}

    XRTResult createInstance(XRTClsId cls, Module *, void **out) override {
        const ComponentEntry *entry = platform_.components().find(cls);
        if (!entry) return XRT_ECLASSNOTSUPPORT;
        // A built-in class lives in its own module: that module is its "fs:/~/" and its caller.
        CallScope scope(platform_, &module_);
        return entry->factory(ComponentContext{platform_, cls, &module_}, out);
    }

private:
    Platform &platform_;
    Module &module_;
};

std::unique_ptr<ModuleBinding> loadBuiltin(Platform &platform, Module &module, std::string &) {
    return std::make_unique<BuiltinBinding>(platform, module);
}

MOSS_REGISTER_MODULE_KIND("xrt", loadXrt);
MOSS_REGISTER_MODULE_KIND("builtin", loadBuiltin);

} // namespace

} // namespace moss
