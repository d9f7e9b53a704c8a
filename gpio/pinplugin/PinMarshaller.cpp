// The interface marshaller of the plug-in interface: hands out proxies (the caller's side of a
// channel) and stubs (the plug-in's side).
#include "PinRemote.h"

#include <mod/ModImports.h>

namespace {

using ProxyCreator = XRTResult (*)(HostEnvironment *, IRemoteChannel *, IBase **);
using StubCreator = XRTResult (*)(HostEnvironment *, IBase *, IRemoteStub **);

// Laid out with the table pointer first, so a pointer to this struct is the IRemoteMarshaller
// callers hold. The one count covers every reference, and the two creators are fixed when the
// object is built.
struct PinMarshaller {
    const IRemoteMarshallerVtbl *pvt;
    volatile int32_t count;
    HostEnvironment *env; // owned
    ProxyCreator proxyCreator;
    StubCreator stubCreator;
};

PinMarshaller *self(IRemoteMarshaller *p)
{
    return reinterpret_cast<PinMarshaller *>(p);
}

uint32_t addRef(IRemoteMarshaller *p)
{
    return static_cast<uint32_t>(atomic_Add(&self(p)->count, 1));
}

uint32_t release(IRemoteMarshaller *p)
{
    PinMarshaller *m = self(p);
    const int32_t left = atomic_Add(&m->count, -1);
    if (left == 0) {
        // The environment is read out before the free because the object holding it is gone
        // afterwards. It is released last since the free itself goes through it.
        HostEnvironment *env = m->env;
        MOD_FREE(env, m);
        HostEnvironment_Release(env);
    }
    return static_cast<uint32_t>(left);
}

XRTResult queryInterface(IRemoteMarshaller *p, XRTIid iid, void **out)
{
    if (!out) return XRT_EBADPARM;
    // Only the base and marshaller IDs answer. Each success adds a reference that the caller must
    // release.
    if (iid == XRTIID_BASE || iid == MOSS_IID_REMOTE_MARSHALLER) {
        addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

// Both creators receive the marshaller's own environment, not one from the caller. The result and
// the out-pointer handling are left to them.
XRTResult createProxy(IRemoteMarshaller *p, IRemoteChannel *channel, IBase **outProxy)
{
    return self(p)->proxyCreator(self(p)->env, channel, outProxy);
}

XRTResult createStub(IRemoteMarshaller *p, IBase *target, IRemoteStub **outStub)
{
    return self(p)->stubCreator(self(p)->env, target, outStub);
}

// Aggregate initialization is positional, so the entry order must match the order of the vtable's
// members.
const IRemoteMarshallerVtbl kMarshallerTable = {addRef, release, queryInterface, createProxy, createStub};

} // namespace

XRTResult PinMarshaller_New(HostEnvironment *env, void **out)
{
    if (!env || !out) return XRT_EBADPARM;
    *out = nullptr;
    PinMarshaller *m = nullptr;
    const XRTResult result = MOD_REALLOC(env, static_cast<int32_t>(sizeof(PinMarshaller)), &m);
    if (result != XRT_SUCCESS) return result;
    m->pvt = &kMarshallerTable;
    // Starts at 1 for the reference handed back in out. The environment gains a reference of its
    // own, which is dropped when the count reaches zero.
    m->count = 1;
    m->env = env;
    HostEnvironment_AddRef(env);
    m->proxyCreator = PinRemoteProxy_New;
    m->stubCreator = PinRemoteStub_New;
    *out = m;
    return XRT_SUCCESS;
}
