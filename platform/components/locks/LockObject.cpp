// Lock objects (class XRTCLSID_LOCKOBJECT) for newer-kind modules: a real mutex behind the lock /
// unlock operations, so module code can guard data shared between threads.
#include "LockObject.h"
#include "core/ObjectBase.h"

#include "newkind/NewKindComponents.h"

#include <mutex>

namespace moss::newkind {

namespace {

struct LockImpl : AtomicCountedObject<LockImpl, LockObject> {
    static const LockObjectVtbl table;
    std::mutex mutex;
};

XRTResult lock(LockObject *p) {
    LockImpl::self(p)->mutex.lock();
    return XRT_SUCCESS;
}
XRTResult unlock(LockObject *p) {
    LockImpl::self(p)->mutex.unlock();
    return XRT_SUCCESS;
}

const LockObjectVtbl LockImpl::table = {LockImpl::addRef, LockImpl::release, LockImpl::queryInterface, lock, unlock};

XRTResult makeLock(Environment &, XRTClsId, void **out) {
    return createLockObject(reinterpret_cast<LockObject **>(out));
}

} // namespace

XRTResult createLockObject(LockObject **out) { return makeObject<LockImpl>(out); }

MOSS_REGISTER_NEWKIND_COMPONENT(XRTCLSID_LOCKOBJECT, "lock", makeLock);

} // namespace moss::newkind
