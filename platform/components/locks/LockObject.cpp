// Lock objects (class XRTCLSID_LockObject) for newer-kind modules: a real mutex behind the lock /
// unlock operations, so module code can guard data shared between threads.
#include "LockObject.h"

#include "newkind/NewKindComponents.h"

#include <atomic>
#include <mutex>
#include <new>

namespace moss::newkind {

namespace {

struct LockImpl {
    explicit LockImpl(const LockObjectVtbl *table) : pvt(table) {}
    const LockObjectVtbl *pvt;
    std::atomic<int32_t> count{1};
    std::mutex mutex;
};

LockImpl *self(LockObject *p) { return reinterpret_cast<LockImpl *>(p); }

uint32_t addRef(LockObject *p) { return static_cast<uint32_t>(++self(p)->count); }
uint32_t release(LockObject *p) {
    int32_t n = --self(p)->count;
    if (n == 0) delete self(p);
    return static_cast<uint32_t>(n);
}
XRTResult queryInterface(LockObject *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_BASE) {
        *out = p;
        addRef(p);
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}
XRTResult lock(LockObject *p) {
    self(p)->mutex.lock();
    return XRT_SUCCESS;
}
XRTResult unlock(LockObject *p) {
    self(p)->mutex.unlock();
    return XRT_SUCCESS;
}

const LockObjectVtbl kVtbl = {addRef, release, queryInterface, lock, unlock};

XRTResult makeLock(Environment &, XRTClsId, void **out) { return createLockObject(reinterpret_cast<LockObject **>(out)); }

} // namespace

XRTResult createLockObject(LockObject **out) {
    if (!out) return XRT_EBADPARM;
    auto *impl = new (std::nothrow) LockImpl(&kVtbl);
    *out = reinterpret_cast<LockObject *>(impl);
    return impl ? XRT_SUCCESS : XRT_ENOMEMORY;
}

MOSS_REGISTER_NEWKIND_COMPONENT(XRTCLSID_LockObject, "lock", makeLock);

} // namespace moss::newkind
