// Kinds of modules and how each is brought to life. A module's .mif names its kind ("kind xrt" by
// default); the platform looks the kind up here and asks its loader for a binding, which then
// answers the module's class IDs until the binding is destroyed (module unload).
//
// Built in: "xrt" (older kind: a shared library exporting XRTMod_Load) and "builtin" (classes
// served by platform components). Other kinds register with MOSS_REGISTER_MODULE_KIND.
#pragma once

#include <xrt/XRTBase.h>

struct IModule;

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace moss {

class Module;
class Platform;

class ModuleBinding {
public:
    virtual ~ModuleBinding() = default; // unloads the module
    // A new instance of `cls` (one of the module's classes) with one reference for the caller.
    virtual XRTResult createInstance(XRTClsId cls, Module *caller, void **out) = 0;
};

// A binding over an older-kind module object: instances come from its CreateInstance, each call
// inside the module's CallScope; unloading releases the object and then closes the library it came
// from (none for a module linked into the program, as the tests of the ELK framework do).
class ModuleObjectBinding : public ModuleBinding {
public:
    ModuleObjectBinding(Platform &platform, Module &module, IModule *object, void *library = nullptr)
        : platform_(platform), module_(module), object_(object), library_(library) {}
    ~ModuleObjectBinding() override;
    XRTResult createInstance(XRTClsId cls, Module *caller, void **out) override;

private:
    Platform &platform_;
    Module &module_;
    IModule *object_;
    void *library_;
};

// Loads `module`; on failure returns null and says why in `error` (one line).
using ModuleLoader =
    std::function<std::unique_ptr<ModuleBinding>(Platform &platform, Module &module, std::string &error)>;

class ModuleKinds {
public:
    static ModuleKinds &global();
    bool add(const std::string &kind, ModuleLoader loader);
    const ModuleLoader *find(const std::string &kind) const;

private:
    std::map<std::string, ModuleLoader> loaders_;
};

} // namespace moss

#define MOSS_REGISTER_MODULE_KIND(kind, loader)                                                                        \
    [[maybe_unused]] static const bool MOSS_CONCAT(mossModuleKindRegistered_, __LINE__) =                              \
        ::moss::ModuleKinds::global().add((kind), (loader))
#ifndef MOSS_CONCAT
#define MOSS_CONCAT_INNER(a, b) a##b
#define MOSS_CONCAT(a, b) MOSS_CONCAT_INNER(a, b)
#endif
