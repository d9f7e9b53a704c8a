// The newer-kind HostEnvironment over the simulator's tracked heap.
#include "newkind/Environment.h"

#include "newkind/DebugLog.h"
#include "newkind/NewKindComponents.h"

#include <limits>

namespace moss::newkind {

namespace {

// Every face is {table, environment}; the table type does not change where the environment sits.
struct AnyFace {
    // Mirrors the layout of Environment::Face<Vtbl>: a table pointer first, then the environment
    // the face belongs to.
    const void *pvt;
    Environment *owner;
};

template <typename T>
Environment *ownerOf(T *face) {
    // Reads the second word of whatever face it is given. This is only meaningful for pointers to
    // host_, weakSource_ or registryFace_, which the constructor builds with `this` as owner.
    return reinterpret_cast<AnyFace *>(face)->owner;
}

// ---- HostEnvironment ----
uint32_t envAddRef(HostEnvironment *p) { return ownerOf(p)->addRef(); }
// Only lowers the shared count. Reaching zero neither ends nor frees the environment; that takes
// end() or the destructor.
uint32_t envRelease(HostEnvironment *p) { return ownerOf(p)->release(); }
// Every face answers through the same environment. Asking the weak source for
// XRTIID_HostEnvironment therefore hands back host_.
XRTResult envQueryInterface(HostEnvironment *p, XRTIid iid, void **out) { return ownerOf(p)->queryInterface(iid, out); }
XRTResult envRealloc(HostEnvironment *p, int32_t size, void **block) {
    // The untagged form passes a null tag, so a new block gets options_.untaggedOrigin and a
    // resized block gets no origin from this call.
    return ownerOf(p)->reallocate(size, block, nullptr);
}
XRTResult envReallocTagged(HostEnvironment *p, int32_t size, void **block, const char *tag) {
    // A null tag is the untagged form; it must not become an empty origin.
    return ownerOf(p)->reallocate(size, block, tag);
}
XRTResult envAlloc(HostEnvironment *p, int32_t size, void **out) { return ownerOf(p)->allocate(size, out); }
XRTResult envCreateInstance(HostEnvironment *p, XRTClsId cls, void **out) {
    return ownerOf(p)->createInstance(cls, out);
}
XRTResult envRegisterCleanup(HostEnvironment *p, ModCleanupFn fn, void *context) {
    return ownerOf(p)->registerCleanup(fn, context);
}
// Aggregate initialization is positional, so these entries must follow the member order of
// HostEnvironmentVtbl.
const HostEnvironmentVtbl kHostVtbl = {envAddRef,        envRelease, envQueryInterface, envRealloc,
                                       envReallocTagged, envAlloc,   envCreateInstance, envRegisterCleanup};

// ---- WeakReferenceSource (shares the environment's count) ----
uint32_t wsAddRef(WeakReferenceSource *p) { return ownerOf(p)->addRef(); }
uint32_t wsRelease(WeakReferenceSource *p) { return ownerOf(p)->release(); }
XRTResult wsQueryInterface(WeakReferenceSource *p, XRTIid iid, void **out) {
    return ownerOf(p)->queryInterface(iid, out);
}
// Declared here so kWeakSourceVtbl can name it; the definition follows further down.
XRTResult wsGetWeakReference(WeakReferenceSource *p, WeakReference **out);
const WeakReferenceSourceVtbl kWeakSourceVtbl = {wsAddRef, wsRelease, wsQueryInterface, wsGetWeakReference};

// ---- SingletonRegistry (shares the environment's count) ----
uint32_t srAddRef(SingletonRegistry *p) { return ownerOf(p)->addRef(); }
uint32_t srRelease(SingletonRegistry *p) { return ownerOf(p)->release(); }
XRTResult srQueryInterface(SingletonRegistry *p, XRTIid iid, void **out) {
    return ownerOf(p)->queryInterface(iid, out);
}
// Locking, finding, inserting and removing all go to the one registry_ owned by the environment
// the face belongs to.
XRTResult srLock(SingletonRegistry *p) { return ownerOf(p)->singletons().lock(); }
XRTResult srUnlock(SingletonRegistry *p) { return ownerOf(p)->singletons().unlock(); }
XRTResult srFind(SingletonRegistry *p, const char *key, void **out) { return ownerOf(p)->singletons().find(key, out); }
XRTResult srInsert(SingletonRegistry *p, const char *key, void *entry) {
    return ownerOf(p)->singletons().insert(key, entry);
}
XRTResult srRemove(SingletonRegistry *p, void *entry) { return ownerOf(p)->singletons().remove(entry); }
const SingletonRegistryVtbl kRegistryVtbl = {srAddRef, srRelease, srQueryInterface, srLock,
                                             srUnlock, srFind,    srInsert,         srRemove};

// Nested creation deeper than this is a loop in the device's class records (A forwards to B, B to A).
constexpr int kMaxCreationDepth = 16;
// A namespace-level thread_local rather than a member, so it counts nested creations on this
// thread across every environment.
thread_local int t_creationDepth = 0;

// Raises the depth for the life of one creation and lowers it on every return path, including the
// early ones.
struct DepthGuard {
    DepthGuard() { ++t_creationDepth; }
    ~DepthGuard() { --t_creationDepth; }
};

} // namespace

namespace {
XRTResult wsGetWeakReference(WeakReferenceSource *p, WeakReference **out) {
    if (!out) return XRT_EBADPARM;
    *out = ownerOf(p)->newWeakReference();
    // newWeakReference gives null only when out of memory, so null maps to XRT_ENOMEMORY.
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}
} // namespace

Environment::Environment(TrackedHeap &heap, ClassSource classes) : Environment(heap, std::move(classes), Options{}) {}

// owner_ reads options_ and is declared after it, so options_ is already moved in. Each face gets
// `this` as its owner.
Environment::Environment(TrackedHeap &heap, ClassSource classes, Options options)
    : heap_(heap), classes_(std::move(classes)), options_(std::move(options)),
      owner_(options_.owner ? options_.owner : this), host_{&kHostVtbl, this}, weakSource_{&kWeakSourceVtbl, this},
      registryFace_{&kRegistryVtbl, this} {
    // The weak target points at host_, so a resolved weak reference yields the HostEnvironment
    // face.
    weakTarget_ = std::make_shared<WeakTarget>(reinterpret_cast<IBase *>(&host_));
}

Environment::~Environment() {
    // A host or test that has already called end() is not charged a second run.
    if (!ended()) end();
}

Environment *Environment::from(HostEnvironment *env) {
    // Only host_ carries kHostVtbl. Any other face, or an object that is not ours, gives null
    // rather than a misread owner.
    if (!env || env->pvt != &kHostVtbl) return nullptr;
    return ownerOf(env);
}

XRTResult Environment::queryInterface(XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    if (iid == XRTIID_BASE || iid == XRTIID_HostEnvironment) {
        *out = &host_;
    } else if (options_.offerWeakReferences &&
               (iid == XRTIID_WeakReferenceSource || iid == XRTIID_WeakReferenceSource2)) {
        *out = &weakSource_;
    } else if (iid == XRTIID_SingletonRegistry) {
        *out = &registryFace_;
    } else {
        // *out was nulled above, so a refused interface never leaves a stale pointer.
        return XRT_ECLASSNOTSUPPORT;
    }
    // Every successful query adds one reference to the single shared count, whichever face was
    // returned.
    addRef();
    return XRT_SUCCESS;
}

XRTResult Environment::reallocate(int32_t size, void **block, const char *tag) {
    if (!block || size < 0) return XRT_EBADPARM;
    std::lock_guard lock(heapMutex_);
    // Checked under heapMutex_, so another thread cannot free the block between this check and its
    // use below.
    if (*block && !heap_.isLive(*block)) {
        // Not a block of ours (or one freed already): refuse instead of corrupting the heap.
        DebugLog::global().add({DebugRecord::Kind::Message, "reallocate of an unknown block", 1,
                                tag ? tag : options_.untaggedOrigin, 0, 0, 0, 0});
        return XRT_EBADPARM;
    }
    // Size zero frees the block. With a null block it just succeeds, leaving *block null.
    if (size == 0) {
        if (*block) heap_.release(*block);
        *block = nullptr;
        return XRT_SUCCESS;
    }
    std::optional<std::string> origin;
    // Example: tag "net" gives origin "net". A null or empty tag on a new block gives
    // untaggedOrigin. On an existing block it passes no origin at all.
    if (tag && *tag)
        origin = tag;
    else if (!*block)
        origin = options_.untaggedOrigin;
    void *moved = heap_.reallocate(*block, static_cast<size_t>(size), owner_, origin);
    // On failure *block is left untouched, so the caller still holds its original pointer.
    if (!moved) return XRT_ENOMEMORY;
    *block = moved;
    return XRT_SUCCESS;
}

XRTResult Environment::allocate(int32_t size, void **out) {
    if (!out || size < 0) return XRT_EBADPARM;
    *out = nullptr;
    // Each block is charged to owner_, which may be an owner shared with others when Options.owner
    // is set.
    std::lock_guard lock(heapMutex_);
    // A zero-sized request still yields a block, so success always hands out something to free.
    void *block = heap_.allocate(size == 0 ? 1 : static_cast<size_t>(size), owner_, options_.untaggedOrigin);
    if (!block) return XRT_ENOMEMORY;
    *out = block;
    return XRT_SUCCESS;
}

XRTResult Environment::createInstance(XRTClsId cls, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    if (ended()) return XRT_EFAILED;
    // Example: in a chain where each creation asks for another, the call made at depth 16 is
    // refused and logged. Outer calls then see XRT_EFAILED.
    if (t_creationDepth >= kMaxCreationDepth) {
        DebugLog::global().add({DebugRecord::Kind::Message,
                                "class creation nested too deeply (a loop of forwarding records?)", 1, "environment", 0,
                                cls, 0, 0});
        return XRT_EFAILED;
    }
    // Counted only after the checks above, so refused calls do not raise the depth.
    DepthGuard depth;
    // The component table is asked first, so a class registered there shadows whatever classes_
    // would make.
    if (auto component = NewKindComponents::global().find(cls)) return component->factory(*this, cls, out);
    if (!classes_) return XRT_ECLASSNOTSUPPORT;
    return classes_(cls, out);
}

XRTResult Environment::registerCleanup(ModCleanupFn fn, void *context) {
    if (!fn) return XRT_EBADPARM;
    std::lock_guard lock(cleanupMutex_);
    // Checked under the same lock end() uses to set ended_. A registration therefore either runs
    // during end() or is refused, never lost.
    if (ended()) return XRT_EFAILED;
    cleanups_.emplace_back(fn, context);
    return XRT_SUCCESS;
}

std::vector<TrackedHeap::OriginSummary> Environment::end() {
    // Clean-ups may register further clean-ups or call the environment: run them with no lock held,
    // until none is left.
    for (;;) {
        std::pair<ModCleanupFn, void *> next{nullptr, nullptr};
        {
            std::lock_guard lock(cleanupMutex_);
            if (cleanups_.empty()) {
                ended_ = true;
                break;
            }
            // Taken from the back, so the last one registered runs first.
            next = cleanups_.back();
            cleanups_.pop_back();
        }
        // Runs with no lock held. A clean-up that registers another is followed at once by that
        // new one.
        next.first(next.second);
    }
    // Expired only after every clean-up, so clean-ups can still resolve weak references to the
    // environment.
    weakTarget_->expire();
    return liveBlocks();
}

WeakReference *Environment::newWeakReference() { return makeWeakReference(weakTarget_); }

std::vector<TrackedHeap::OriginSummary> Environment::liveBlocks() const {
    std::lock_guard lock(heapMutex_);
    // Summarizes by owner_, so a shared owner's summary includes blocks charged to it by others.
    return heap_.summarize(owner_);
}

} // namespace moss::newkind
