// Weak references to platform objects (the environment among them).
#include "WeakReference.h"
#include "core/ObjectBase.h"

#include <atomic>
#include <new>

namespace moss::newkind {

XRTResult WeakTarget::resolve(XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    std::lock_guard lock(mutex_);
    if (!object_) return XRT_EFAILED;
    return IBASE_QueryInterface(object_, iid, out);
}

void WeakTarget::expire() {
    std::lock_guard lock(mutex_);
    object_ = nullptr;
}

namespace {

struct WeakReferenceObject : AtomicCounted<WeakReferenceObject, WeakReference> {
    const WeakReferenceVtbl *pvt;
    std::atomic<uint32_t> references{1};
    std::shared_ptr<WeakTarget> target;
};

WeakReferenceObject *self(WeakReference *p) { return reinterpret_cast<WeakReferenceObject *>(p); }
constexpr auto addRef = &WeakReferenceObject::addRef;
constexpr auto release = &WeakReferenceObject::release;
constexpr auto queryInterface = &WeakReferenceObject::queryInterface;

XRTResult resolve(WeakReference *p, XRTIid iid, void **out) { return self(p)->target->resolve(iid, out); }

const WeakReferenceVtbl kVtbl = {addRef, release, queryInterface, resolve};

} // namespace

WeakReference *makeWeakReference(std::shared_ptr<WeakTarget> target) {
    auto *object = new (std::nothrow) WeakReferenceObject{{}, &kVtbl, {1}, std::move(target)};
    return reinterpret_cast<WeakReference *>(object);
}

} // namespace moss::newkind
