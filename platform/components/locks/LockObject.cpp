// Lock objects (class XRTCLSID_LOCKOBJECT) for newer-kind modules: a real mutex behind the lock /
// unlock operations, so module code can guard data shared between threads.
#include "LockObject.h"
#include "core/ObjectBase.h"

#include "newkind/NewKindComponents.h"

#include <atomic>
#include <mutex>
#include <new>

namespace moss::newkind {

namespace {

struct LockImpl : AtomicCounted<LockImpl, LockObject> {
    explicit LockImpl(const LockObjectVtbl *table) : pvt(table) {}
    const LockObjectVtbl *pvt;
    std::atomic<uint32_t> references{1};
    std::mutex mutex;
};

LockImpl *self(LockObject *p) { return reinterpret_cast<LockImpl *>(p); }
constexpr auto addRef = &LockImpl::addRef;
constexpr auto release = &LockImpl::release;
constexpr auto queryInterface = &LockImpl::queryInterface;

XRTResult lock(LockObject *p) {
    self(p)->mutex.lock();
    return XRT_SUCCESS;
}
XRTResult unlock(LockObject *p) {
    self(p)->mutex.unlock();
    return XRT_SUCCESS;
}

const LockObjectVtbl kVtbl = {addRef, release, queryInterface, lock, unlock};

XRTResult makeLock(Environment &, XRTClsId, void **out) {
    return createLockObject(reinterpret_cast<LockObject **>(out));
}

} // namespace

XRTResult createLockObject(LockObject **out) {
    if (!out) return XRT_EBADPARM;
    auto *impl = new (std::nothrow) LockImpl(&kVtbl);
    *out = reinterpret_cast<LockObject *>(impl);
    return impl ? XRT_SUCCESS : XRT_ENOMEMORY;
}

MOSS_REGISTER_NEWKIND_COMPONENT(XRTCLSID_LOCKOBJECT, "lock", makeLock);

} // namespace moss::newkind
