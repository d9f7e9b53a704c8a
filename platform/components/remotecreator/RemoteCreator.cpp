// The remote creator (class XRTCLSID_RemoteCreator): creates the class a forwarding record names
// for a placement outside the caller's process. When this simulator has a hosting program (every
// mossim does), the object is created in the hosting simulator process and the holder hands over a
// proxy made by the interface's marshaller (components/remote). A simulator without one (the
// hosting process itself, the platform's unit tests) creates the object through its own
// environment and hands it over in the same kind of holder.
#include "newkind/Creators.h"
#include "newkind/Environment.h"
#include "newkind/NewKindComponents.h"

#include "components/remote/RemoteHosting.h"

#include <atomic>
#include <new>

namespace moss::newkind {

namespace {

struct RemoteCreatorImpl {
    RemoteCreatorImpl(const RemoteCreatorVtbl *table, Environment &environment) : pvt(table), env(environment) {}
    const RemoteCreatorVtbl *pvt;
    std::atomic<int32_t> count{1};
    Environment &env;
};

RemoteCreatorImpl *self(RemoteCreator *p) { return reinterpret_cast<RemoteCreatorImpl *>(p); }
uint32_t addRef(RemoteCreator *p) { return static_cast<uint32_t>(++self(p)->count); }
uint32_t release(RemoteCreator *p) {
    int32_t n = --self(p)->count;
    if (n == 0) delete self(p);
    return static_cast<uint32_t>(n);
}
XRTResult queryInterface(RemoteCreator *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_BASE) {
        *out = p;
        addRef(p);
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}
XRTResult create(RemoteCreator *p, XRTClsId cls, XRTIid iid, IBase *, ObjectHolder **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    void *object = nullptr;
    Environment &env = self(p)->env;
    auto &hosting = remote::RemoteHosting::global();
    XRTResult result = hosting.configured()
                           ? hosting.createRemote(
                                 cls, iid, [&env](XRTClsId c, void **o) { return env.createInstance(c, o); }, &object)
                           : env.createInstance(cls, &object);
    if (result != XRT_SUCCESS) return result;
    if (!object) return XRT_EFAILED;
    *out = makeObjectHolder(static_cast<IBase *>(object));
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

const RemoteCreatorVtbl kVtbl = {addRef, release, queryInterface, create};

XRTResult makeRemoteCreator(Environment &env, XRTClsId, void **out) {
    if (!out) return XRT_EBADPARM;
    auto *impl = new (std::nothrow) RemoteCreatorImpl(&kVtbl, env);
    *out = impl;
    return impl ? XRT_SUCCESS : XRT_ENOMEMORY;
}

} // namespace

MOSS_REGISTER_NEWKIND_COMPONENT(XRTCLSID_RemoteCreator, "remote creator", makeRemoteCreator);

} // namespace moss::newkind
