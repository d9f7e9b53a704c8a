// Weak references to platform objects (the environment among them).
#include "WeakReference.h"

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

struct WeakReferenceObject {
    const WeakReferenceVtbl *pvt;
    std::atomic<int32_t> count{1};
    std::shared_ptr<WeakTarget> target;
};

WeakReferenceObject *self(WeakReference *p) { return reinterpret_cast<WeakReferenceObject *>(p); }

uint32_t addRef(WeakReference *p) { return static_cast<uint32_t>(++self(p)->count); }

uint32_t release(WeakReference *p) {
    int32_t n = --self(p)->count;
    if (n == 0) delete self(p);
    return static_cast<uint32_t>(n);
}

XRTResult queryInterface(WeakReference *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_BASE) {
        *out = p;
        addRef(p);
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

XRTResult resolve(WeakReference *p, XRTIid iid, void **out) { return self(p)->target->resolve(iid, out); }

const WeakReferenceVtbl kVtbl = {addRef, release, queryInterface, resolve};

} // namespace

WeakReference *makeWeakReference(std::shared_ptr<WeakTarget> target) {
    auto *object = new (std::nothrow) WeakReferenceObject{&kVtbl, {1}, std::move(target)};
    return reinterpret_cast<WeakReference *>(object);
}

} // namespace moss::newkind
