// The HostEnvironment that newer-kind modules live in: allocation through the tracked heap with the
// caller's tag as the block's origin, creation by class ID, clean-ups run in reverse order when the
// environment ends, weak references to itself and the singleton registry.
//
// Modules may call it from any thread: the heap and the clean-up list are guarded here, the class
// source is expected to guard itself. The C++ object is owned by whoever made it (a host or a test);
// the reference count modules move is kept for inspection and does not end the environment: end()
// does, after which weak references to it no longer resolve and creation fails.
#pragma once

#include "newkind/SingletonRegistryObject.h"
#include "newkind/WeakReference.h"

#include "core/TrackedHeap.h"

#include <mod/HostEnvironment.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace moss::newkind {

class Environment {
public:
    // Creates classes the newer-kind component table does not serve (modules, platform components).
    using ClassSource = std::function<XRTResult(XRTClsId cls, void **out)>;

    struct Options {
        // Offer XRTIID_WeakReferenceSource (a platform may not; modules then keep a plain pointer).
        bool offerWeakReferences = true;
        // The owner blocks are charged to in the heap (defaults to this environment).
        TrackedHeap::Owner owner = nullptr;
        // Origin of blocks allocated without a tag.
        std::string untaggedOrigin = "(untagged)";
    };

    Environment(TrackedHeap &heap, ClassSource classes);
    Environment(TrackedHeap &heap, ClassSource classes, Options options);
    ~Environment(); // ends the environment if that has not happened
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

    HostEnvironment *get() { return reinterpret_cast<HostEnvironment *>(&host_); }
    static Environment *from(HostEnvironment *env); // null for an environment that is not ours

    // Runs the clean-ups (last registered first), then stops weak references from resolving.
    // Returns what is still allocated by origin; the blocks stay until the heap's owner frees them.
    std::vector<TrackedHeap::OriginSummary> end();
    bool ended() const { return ended_.load(); }

    int32_t referenceCount() const { return count_.load(); }
    TrackedHeap::Owner owner() const { return owner_; }
    std::vector<TrackedHeap::OriginSummary> liveBlocks() const;
    SingletonRegistryTable &singletons() { return registry_; }
    // A new weak reference to this environment (count 1), null when out of memory.
    WeakReference *newWeakReference();

    // The C operations (public so the function tables can reach them).
    XRTResult reallocate(int32_t size, void **block, const char *tag);
    XRTResult allocate(int32_t size, void **out);
    XRTResult createInstance(XRTClsId cls, void **out);
    XRTResult registerCleanup(ModCleanupFn fn, void *context);
    XRTResult queryInterface(XRTIid iid, void **out);
    uint32_t addRef() { return static_cast<uint32_t>(++count_); }
    uint32_t release() { return static_cast<uint32_t>(--count_); }

    template <typename Vtbl>
    struct Face {
        const Vtbl *pvt;
        Environment *owner;
    };

private:
    TrackedHeap &heap_;
    ClassSource classes_;
    Options options_;
    TrackedHeap::Owner owner_;
    mutable std::mutex heapMutex_;
    std::mutex cleanupMutex_;
    std::vector<std::pair<ModCleanupFn, void *>> cleanups_;
    std::atomic<int32_t> count_{1};
    std::atomic<bool> ended_{false};
    std::shared_ptr<WeakTarget> weakTarget_;
    SingletonRegistryTable registry_;

    Face<HostEnvironmentVtbl> host_;
    Face<WeakReferenceSourceVtbl> weakSource_;
    Face<SingletonRegistryVtbl> registryFace_;
};

} // namespace moss::newkind
