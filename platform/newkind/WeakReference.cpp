// Weak references to platform objects (the environment among them).
#include "newkind/WeakReference.h"
#include "core/ObjectBase.h"

namespace moss::newkind {

// The lock is held during the query, so expire cannot clear object_ while a query is still using
// it.
XRTResult WeakTarget::resolve(XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    std::lock_guard lock(mutex_);
    if (!object_) return XRT_EFAILED;
    return IBASE_QueryInterface(object_, iid, out);
}

// Once this returns, no resolve is touching object_, so the owner may end the object.
void WeakTarget::expire() {
    std::lock_guard lock(mutex_);
    object_ = nullptr;
}

namespace {

struct WeakReferenceObject : AtomicCountedObject<WeakReferenceObject, WeakReference> {
    static const WeakReferenceVtbl table;
    explicit WeakReferenceObject(std::shared_ptr<WeakTarget> t) : target(std::move(t)) {}
    // Shared by every reference made on the same target, so one expire affects them all.
    std::shared_ptr<WeakTarget> target;
};

// Table entry: recovers the reference object from the interface pointer and asks the shared
// target.
XRTResult resolve(WeakReference *p, XRTIid iid, void **out) {
    return WeakReferenceObject::self(p)->target->resolve(iid, out);
}

const WeakReferenceVtbl WeakReferenceObject::table = {WeakReferenceObject::addRef, WeakReferenceObject::release,
                                                      WeakReferenceObject::queryInterface, resolve};

} // namespace

WeakReference *makeWeakReference(std::shared_ptr<WeakTarget> target) {
    // Starts null so that, when makeObject fails, the caller gets null.
    WeakReference *reference = nullptr;
    makeObject<WeakReferenceObject>(&reference, std::move(target));
    return reference;
}

} // namespace moss::newkind
