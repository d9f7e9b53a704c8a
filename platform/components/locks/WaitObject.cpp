// Wait objects (class XRTCLSID_WAITOBJECT): a condition variable with a wake-up generation.
//
// Wait reads the generation while the caller still holds its lock, then gives the lock back and
// sleeps until the generation moves. A WakeAll issued by anyone who took that lock after the waiter
// cannot be missed, because it bumps the generation under the wait object's own mutex, which the
// waiter holds from before it released the caller's lock until it sleeps.
#include "LockObject.h"
#include "core/ObjectBase.h"

#include "newkind/NewKindComponents.h"

#include <condition_variable>
#include <mutex>

namespace moss::newkind {

namespace {

struct WaitImpl : AtomicCountedObject<WaitImpl, WaitObject> {
    static const WaitObjectVtbl table;
    std::mutex mutex;
    std::condition_variable wakeUp;
    uint64_t generation = 0;
};

XRTResult wait(WaitObject *p, LockObject *heldLock) {
    if (!heldLock) return XRT_EBADPARM;
    WaitImpl *w = WaitImpl::self(p);
    std::unique_lock lock(w->mutex);
    uint64_t seen = w->generation;
    XRTResult result = heldLock->pvt->Unlock(heldLock);
    if (result != XRT_SUCCESS) return result;
    w->wakeUp.wait(lock, [&] { return w->generation != seen; });
    return XRT_SUCCESS;
}

XRTResult wakeAll(WaitObject *p) {
    WaitImpl *w = WaitImpl::self(p);
    {
        std::lock_guard lock(w->mutex);
        ++w->generation;
    }
    w->wakeUp.notify_all();
    return XRT_SUCCESS;
}

const WaitObjectVtbl WaitImpl::table = {WaitImpl::addRef, WaitImpl::release, WaitImpl::queryInterface, wait, wakeAll};

XRTResult makeWait(Environment &, XRTClsId, void **out) {
    return createWaitObject(reinterpret_cast<WaitObject **>(out));
}

} // namespace

XRTResult createWaitObject(WaitObject **out) { return makeObject<WaitImpl>(out); }

MOSS_REGISTER_NEWKIND_COMPONENT(XRTCLSID_WAITOBJECT, "wait object", makeWait);

} // namespace moss::newkind
