// Weak references the platform hands out: a WeakReference that resolves to its object while the
// object lives and fails once the object has ended. Several weak references share one WeakTarget;
// the object's owner expires the target when the object ends.
#pragma once

#include <mod/HostEnvironment.h>

#include <memory>
#include <mutex>

namespace moss::newkind {

class WeakTarget {
public:
    explicit WeakTarget(IBase *object) : object_(object) {}

    // The object queried for `iid` (a reference for the caller) while it lives; XRT_EFAILED after.
    XRTResult resolve(XRTIid iid, void **out);
    // From now on every resolve fails. Waits for resolves already running.
    void expire();

private:
    std::mutex mutex_;
    IBase *object_; // not owned
};

// A new WeakReference object (count 1) on `target`; null when out of memory.
WeakReference *makeWeakReference(std::shared_ptr<WeakTarget> target);

} // namespace moss::newkind
