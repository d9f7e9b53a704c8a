// The platform's host for newer-kind modules: one per running platform, shared by every loaded
// newer-kind module. It owns the HostEnvironment they live in and their images, creates classes on
// their behalf, and ends the environment when the last of them is unloaded (device restart or
// shutdown): module objects are released, the registered clean-ups run, what is still allocated
// is reported by tag, and only then are the libraries closed.
//
// Newer-kind code may call in from any thread; the platform itself is single-threaded, so every call
// into it (class lookup, module loading, platform components) is made under one lock. Module
// factories run outside that lock, so one thread creating a singleton never blocks another thread
// that is inside the platform.
#pragma once

#include "newkind/Environment.h"
#include "newkind/ModuleImage.h"

#include "core/Platform.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace moss::newkind {

class NewKindHost {
public:
    // The host of `platform`, made on first use.
    static std::shared_ptr<NewKindHost> forPlatform(Platform &platform);
    // The host of `platform` if one is running, else null.
    static std::shared_ptr<NewKindHost> find(Platform &platform);

    // Imports to leave unbound in images loaded from now on (to exercise their not-fixed-up paths).
    // Starts from `MOSS_UNBOUND_IMPORTS`, a comma-separated list of symbol strings.
    static void setUnboundImports(std::set<std::string> symbols);
    static std::set<std::string> unboundImports();

    explicit NewKindHost(Platform &platform);
    ~NewKindHost();
    NewKindHost(const NewKindHost &) = delete;
    NewKindHost &operator=(const NewKindHost &) = delete;

    Environment &environment() { return *env_; }
    Platform &platform() { return platform_; }

    // Loads `module`'s image into the environment (once); null with a one-line error on failure.
    ModuleImage *loadImage(Module &module, std::string &error);
    // Creates `cls` through `image`'s module object, with a request context offering the local creator.
    XRTResult createFromImage(ModuleImage &image, XRTClsId cls, void **out);
    // What the environment's CreateInstance falls back to: newer-kind modules, then the platform.
    XRTResult createClass(XRTClsId cls, void **out);

private:
    Platform &platform_;
    std::recursive_mutex platformMutex_;
    std::unique_ptr<Environment> env_;
    std::vector<std::unique_ptr<ModuleImage>> images_;
    std::map<std::string, ModuleImage *> imageByModule_;
};

// The module kind of newer-kind modules in module information files ("kind mod").
inline constexpr const char *kNewKindModuleKind = "mod";

} // namespace moss::newkind
