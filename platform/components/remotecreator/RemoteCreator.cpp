// The remote creator (class XRTCLSID_REMOTECREATOR): creates the class a forwarding record names
// for a placement outside the caller's process. When this simulator has a hosting program (every
// mossim does), the object is created in the hosting simulator process and the holder hands over a
// proxy made by the interface's marshaller (components/remote). A simulator without one (the
// hosting process itself, the platform's unit tests) creates the object through its own
// environment and hands it over in the same kind of holder.
#include "newkind/Creators.h"
#include "core/ObjectBase.h"
#include "newkind/Environment.h"
#include "newkind/NewKindComponents.h"

#include "components/remote/RemoteHosting.h"

namespace moss::newkind {

namespace {

struct RemoteCreatorImpl : AtomicCountedObject<RemoteCreatorImpl, RemoteCreator> {
    static const RemoteCreatorVtbl table;
    explicit RemoteCreatorImpl(Environment &environment) : env(environment) {}
    Environment &env;
};

XRTResult create(RemoteCreator *p, XRTClsId cls, XRTIid iid, IBase *, ObjectHolder **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    void *object = nullptr;
    Environment &env = RemoteCreatorImpl::self(p)->env;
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

const RemoteCreatorVtbl RemoteCreatorImpl::table = {RemoteCreatorImpl::addRef, RemoteCreatorImpl::release,
                                                    RemoteCreatorImpl::queryInterface, create};

XRTResult makeRemoteCreator(Environment &env, XRTClsId, void **out) { return makeObject<RemoteCreatorImpl>(out, env); }

} // namespace

MOSS_REGISTER_NEWKIND_COMPONENT(XRTCLSID_REMOTECREATOR, "remote creator", makeRemoteCreator);

} // namespace moss::newkind
