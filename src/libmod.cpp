// The module object of a newer-kind image: the object IMod_New hands the platform, through which
// the platform creates instances by class ID.
//
// The object does not keep the environment alive: it holds a weak reference to it when the
// environment offers one, else a plain pointer the platform guarantees to outlive the module.
#include "libmod.h"

#include <mod/ModImports.h>

namespace {

// Origins of the module object's block (the same on every build, so leak reports are stable).
constexpr const char *kObjectTag = "libmod:116";
constexpr const char *kUndoTag = "libmod:144";

ModObject *asObject(IMod *self)
{
    return reinterpret_cast<ModObject *>(self);
}

// The environment for one operation, with a reference the caller releases.
XRTResult acquireEnvironment(ModObject *obj, HostEnvironment **env)
{
    *env = nullptr;
    if (obj->weakEnv) {
        return obj->weakEnv->pvt->Resolve(obj->weakEnv, XRTIID_HostEnvironment, reinterpret_cast<void **>(env));
    }
    if (!obj->rawEnv) return XRT_EFAILED;
    HostEnvironment_AddRef(obj->rawEnv);
    *env = obj->rawEnv;
    return XRT_SUCCESS;
}

XRTResult allocate(HostEnvironment *env, int32_t size, void **block)
{
#ifdef MOD_UNTAGGED_ALLOC
    return HostEnvironment_Realloc(env, size, block);
#else
    return HostEnvironment_ReallocTagged(env, size, block, kObjectTag);
#endif
}

void freeBlock(HostEnvironment *env, void **block, const char *tag)
{
#ifdef MOD_UNTAGGED_ALLOC
    (void)tag;
    (void)HostEnvironment_Realloc(env, 0, block);
#else
    (void)HostEnvironment_ReallocTagged(env, 0, block, tag);
#endif
}

uint32_t modAddRef(IMod *self)
{
    return static_cast<uint32_t>(atomic_Add(&asObject(self)->count, 1));
}

uint32_t modRelease(IMod *self)
{
    ModObject *obj = asObject(self);
    int32_t remaining = atomic_Add(&obj->count, -1);
    // A negative count means a caller released once too often; freeing again would corrupt the heap.
    if (remaining != 0) return static_cast<uint32_t>(remaining);

    HostEnvironment *env = nullptr;
    XRTResult got = acquireEnvironment(obj, &env);
    XRT_RELEASEIF(obj->weakEnv);
    XRT_RELEASEIF(obj->userObject);
    if (got == XRT_SUCCESS && env) {
        void *block = obj;
        (void)HostEnvironment_Realloc(env, 0, &block);
        HostEnvironment_Release(env);
    }
    // Without an environment the block cannot be returned: the environment that owned the heap is
    // gone, and with it the block.
    return 0;
}

XRTResult modQueryInterface(IMod *self, XRTIid iid, void **out)
{
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_BASE || iid == XRTIID_IMod) {
        *out = self;
        modAddRef(self);
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

XRTResult modProbe(IMod *)
{
    return XRT_SUCCESS;
}

XRTResult modCreateInstance(IMod *self, XRTClsId cls, IBase *requestContext, void **out)
{
    ModObject *obj = asObject(self);
    if (out) *out = nullptr;
    HostEnvironment *env = nullptr;
    XRTResult result = acquireEnvironment(obj, &env);
    if (result != XRT_SUCCESS) return result;
    result = obj->dispatcher(obj->userObject, obj->factory, env, cls, requestContext, out);
    // The reference taken above is given back on both paths (weak and raw), so creating instances
    // leaves the environment's count as it was.
    HostEnvironment_Release(env);
    return result;
}

void modIdle(IMod *)
{
}

} // namespace

extern "C" {

XRTResult IMod_StdDispatch(IBase *, ModClassFactory factory, HostEnvironment *env, XRTClsId cls, IBase *requestContext,
                           void **out)
{
    return factory(env, cls, requestContext, out);
}

XRTResult IMod_NewEx(HostEnvironment *env, XRTIid iid, IMod **out, ModDispatcher dispatcher, IBase *userObject,
                     ModClassFactory factory)
{
    if (iid != XRTIID_IMod) return XRT_ECLASSNOTSUPPORT;
    if (!env || !out || !dispatcher || !factory) return XRT_EBADPARM;

    WeakReferenceSource *source = nullptr;
    WeakReference *weak = nullptr;
    if (HostEnvironment_QueryInterface(env, XRTIID_WeakReferenceSource, &source) == XRT_SUCCESS && source) {
        XRTResult result = source->pvt->GetWeakReference(source, &weak);
        if (result != XRT_SUCCESS) {
            XRT_RELEASEIF(source);
            return result;
        }
    } else {
        source = nullptr; // an environment without weak references: keep a plain pointer
    }

    void *block = nullptr;
    XRTResult result = allocate(env, static_cast<int32_t>(sizeof(ModObject)), &block);
    if (result != XRT_SUCCESS || !block) {
        if (block) freeBlock(env, &block, kUndoTag);
        XRT_RELEASEIF(weak);
        XRT_RELEASEIF(source);
        return result != XRT_SUCCESS ? result : XRT_ENOMEMORY;
    }

    ModObject *obj = static_cast<ModObject *>(block);
    obj->ops = IModVtbl{modAddRef, modRelease, modQueryInterface, modProbe, modCreateInstance, modIdle};
    obj->pvt = &obj->ops;
    obj->count = 1;
    if (weak) {
        obj->weakEnv = weak;
        IBASE_AddRef(weak);
        obj->rawEnv = nullptr;
    } else {
        obj->weakEnv = nullptr;
        obj->rawEnv = env;
    }
    obj->dispatcher = dispatcher;
    obj->userObject = userObject;
    if (userObject) IBASE_AddRef(userObject);
    obj->factory = factory;

    *out = reinterpret_cast<IMod *>(obj);
    XRT_RELEASEIF(weak);
    XRT_RELEASEIF(source);
    return XRT_SUCCESS;
}

XRTResult IMod_New(HostEnvironment *env, XRTIid iid, IMod **out)
{
    return IMod_NewEx(env, iid, out, IMod_StdDispatch, nullptr, Mod_ClassFactory);
}

} // extern "C"
