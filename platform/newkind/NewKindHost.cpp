// The host of newer-kind modules and their module kind ("kind mod").
#include "newkind/NewKindHost.h"

#include "newkind/ClassRecords.h"
#include "newkind/Creators.h"
#include "newkind/ImportServices.h"

#include "core/ModuleKinds.h"

#include <cstdlib>

namespace moss::newkind {

namespace {

std::mutex g_hostsMutex;
// Weak pointers, so the map keeps no host alive. A host lives only while a Binding or caller holds
// it.
std::map<Platform *, std::weak_ptr<NewKindHost>> g_hosts;

// Splits the variable on commas and skips empty items. Example: "a,,b," gives {a, b}.
std::set<std::string> importsFromEnvironment() {
    std::set<std::string> out;
    const char *list = std::getenv("MOSS_UNBOUND_IMPORTS");
    if (!list) return out;
    std::string text = list;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) out.insert(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::mutex g_unboundMutex;
std::set<std::string> &unboundSet() {
    // Read from the process environment once, on first use. setUnboundImports replaces it
    // afterwards.
    static std::set<std::string> symbols = importsFromEnvironment();
    return symbols;
}

// What a loaded newer-kind module answers through the platform's module table.
class Binding : public ModuleBinding {
public:
    Binding(std::shared_ptr<NewKindHost> host, ModuleImage *image) : host_(std::move(host)), image_(image) {}
    XRTResult createInstance(XRTClsId cls, Module *, void **out) override {
        return host_->createFromImage(*image_, cls, out);
    }

private:
    // Each binding keeps the host alive.
    std::shared_ptr<NewKindHost> host_; // the last binding to go ends the environment
    ModuleImage *image_;
};

std::unique_ptr<ModuleBinding> loadNewKindModule(Platform &platform, Module &module, std::string &error) {
    auto host = NewKindHost::forPlatform(platform);
    ModuleImage *image = host->loadImage(module, error);
    // A failed load creates no Binding and adds no reference to the host.
    if (!image) return nullptr;
    return std::make_unique<Binding>(std::move(host), image);
}

} // namespace

MOSS_REGISTER_MODULE_KIND(kNewKindModuleKind, loadNewKindModule);

std::shared_ptr<NewKindHost> NewKindHost::forPlatform(Platform &platform) {
    std::lock_guard lock(g_hostsMutex);
    // An expired or absent entry falls through, and a new host replaces it.
    if (auto host = g_hosts[&platform].lock()) return host;
    auto host = std::make_shared<NewKindHost>(platform);
    g_hosts[&platform] = host;
    return host;
}

std::shared_ptr<NewKindHost> NewKindHost::find(Platform &platform) {
    std::lock_guard lock(g_hostsMutex);
    auto it = g_hosts.find(&platform);
    // Unlike forPlatform, never creates a host.
    return it == g_hosts.end() ? nullptr : it->second.lock();
}

void NewKindHost::setUnboundImports(std::set<std::string> symbols) {
    std::lock_guard lock(g_unboundMutex);
    unboundSet() = std::move(symbols);
}

std::set<std::string> NewKindHost::unboundImports() {
    std::lock_guard lock(g_unboundMutex);
    // A copy, so the caller's set is not affected by a later setUnboundImports.
    return unboundSet();
}

NewKindHost::NewKindHost(Platform &platform) : platform_(platform) {
    env_ = std::make_unique<Environment>(platform_.heap(),
                                         [this](XRTClsId cls, void **out) { return createClass(cls, out); });
    // The first host created in the process becomes the process's environment; later hosts leave
    // it as it is.
    if (!processEnvironment()) setProcessEnvironment(env_->get());
}

NewKindHost::~NewKindHost() {
    // Clears the process environment only if it is this host's, and only before the environment
    // ends.
    if (processEnvironment() == env_->get()) setProcessEnvironment(nullptr);
    // Module objects are released before end(), so their references are dropped before the
    // clean-ups run.
    for (auto &image : images_) image->releaseModuleObject();
    auto leaks = env_->end();
    {
        std::lock_guard lock(platformMutex_);
        if (!leaks.empty()) platform_.recordLeaks(LeakReport{"newer-kind environment", std::move(leaks)});
        // Done under platformMutex_, after the leak summary has been taken.
        platform_.heap().releaseAll(env_->owner());
    }
    images_.clear(); // close the libraries only now: the clean-ups above ran their code
    {
        std::lock_guard lock(g_hostsMutex);
        auto it = g_hosts.find(&platform_);
        // Erased only when expired, since another host for the same platform may already have
        // replaced this entry.
        if (it != g_hosts.end() && it->second.expired()) g_hosts.erase(it);
    }
}

ModuleImage *NewKindHost::loadImage(Module &module, std::string &error) {
    std::lock_guard lock(platformMutex_);
    auto known = imageByModule_.find(module.name());
    // Images are cached by module name. A failed load is not cached, so a later call tries again.
    if (known != imageByModule_.end()) return known->second;
    // Takes the unbound set as it stands now. A later change does not affect images already
    // loaded.
    auto image = ModuleImage::load(module.info().library, env_->get(), unboundImports(), error);
    if (!image) {
        error = "module " + module.name() + ": " + error;
        return nullptr;
    }
    ModuleImage *raw = image.get();
    images_.push_back(std::move(image));
    imageByModule_[module.name()] = raw;
    return raw;
}

XRTResult NewKindHost::createFromImage(ModuleImage &image, XRTClsId cls, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    LocalCreation creation;
    // Takes platformMutex_ on each call, so nothing must hold that mutex when the image calls back
    // through this record source.
    creation.record = [this](XRTClsId c) {
        std::lock_guard lock(platformMutex_);
        return findClassRecord(platform_.catalog(), c);
    };
    creation.create = [this](XRTClsId c, void **o) { return env_->createInstance(c, o); };
    IBase *context = makeRequestContext(std::move(creation));
    if (!context) return XRT_ENOMEMORY;
    XRTResult result = image.createInstance(cls, context, out);
    // Drops this function's reference to the request context whatever the result.
    IBASE_Release(context);
    return result;
}

XRTResult NewKindHost::createClass(XRTClsId cls, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    ModuleImage *image = nullptr;
    {
        std::lock_guard lock(platformMutex_);
        Module *module = platform_.moduleDeclaring(cls);
        // Classes undeclared by any module, or declared by another kind of module, go to the
        // platform's own creation.
        if (!module || module->info().kind != kNewKindModuleKind) {
            XRTResult result = platform_.createInstance(cls, nullptr, out);
            if (result == XRT_ECLASSNOTSUPPORT && cls == XRTCLSID_ModInfo) {
                // A device without the full module information component still answers the
                // class-record query that forwarding factories depend on.
                *out = makeClassRecordInfo([this](XRTClsId c) {
                    // Locks again per call, since the class record info outlives this scope's
                    // lock.
                    std::lock_guard relock(platformMutex_);
                    return findClassRecord(platform_.catalog(), c);
                });
                result = *out ? XRT_SUCCESS : XRT_ENOMEMORY;
            }
            return result;
        }
        std::string error;
        if (!module->load(error)) {
            platform_.diagnostic(error);
            return XRT_EFAILED;
        }
        image = imageByModule_[module->name()];
    }
    // If no image was recorded under the module's name, creation fails here.
    if (!image) return XRT_EFAILED;
    // Called after platformMutex_ is released. The request context's record lambda locks that
    // non-recursive mutex again.
    return createFromImage(*image, cls, out);
}

} // namespace moss::newkind
