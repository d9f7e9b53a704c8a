// Per-key singletons: one instance per key text and environment, created once even when several
// threads ask at the same moment.
//
// The registry's lock guards finding and inserting entries; each entry's own lock guards its busy
// flag and wait object. Whoever sets the busy flag creates (or resolves) the instance with no lock
// held; later callers sleep on the entry's wait object until the flag clears, then take what the
// first caller left.
#include "SingletonEntry.h"

#include <mod/Singleton.h>

namespace {

constexpr const char *kEntryTag = "Singleton:84";

XRTResult allocateEntry(HostEnvironment *env, SingletonEntry **entry)
{
    void *block = nullptr;
#ifdef MOD_UNTAGGED_ALLOC
    XRTResult result = HostEnvironment_Realloc(env, static_cast<int32_t>(sizeof(SingletonEntry)), &block);
#else
    XRTResult result =
        HostEnvironment_ReallocTagged(env, static_cast<int32_t>(sizeof(SingletonEntry)), &block, kEntryTag);
#endif
    if (result == XRT_SUCCESS && !block) result = XRT_ENOMEMORY;
    *entry = result == XRT_SUCCESS ? static_cast<SingletonEntry *>(block) : nullptr;
    return result;
}

// Builds a fresh, unregistered entry (step "not found" of get-or-create).
XRTResult buildEntry(HostEnvironment *env, SingletonRegistry *registry, SingletonEntry **out)
{
    SingletonEntry *entry = nullptr;
    XRTResult result = allocateEntry(env, &entry);
    if (result != XRT_SUCCESS) return result;
    *entry = SingletonEntry{};
    entry->env = env;
    HostEnvironment_AddRef(env);
    result = HostEnvironment_CreateInstance(env, XRTCLSID_LOCKOBJECT, &entry->lock);
    if (result == XRT_SUCCESS && !entry->lock) result = XRT_EFAILED;
    if (result != XRT_SUCCESS) {
        entry->lock = nullptr;
        Singleton_DestroyEntry(entry);
        return result;
    }
    entry->registry = registry;
    IBASE_AddRef(registry);
    *out = entry;
    return XRT_SUCCESS;
}

// Finds the entry for `key`, adding one when there is none. The registry's lock is never held
// while the environment is called for memory or objects.
XRTResult findOrAddEntry(HostEnvironment *env, SingletonRegistry *registry, const char *key, SingletonEntry **out)
{
    void *found = nullptr;
    registry->pvt->Lock(registry);
    XRTResult lookup = registry->pvt->Find(registry, key, &found);
    registry->pvt->Unlock(registry);
    if (lookup == XRT_SUCCESS && found) {
        *out = static_cast<SingletonEntry *>(found);
        return XRT_SUCCESS;
    }

    SingletonEntry *fresh = nullptr;
    XRTResult result = buildEntry(env, registry, &fresh);
    if (result != XRT_SUCCESS) return result;

    registry->pvt->Lock(registry);
    found = nullptr;
    if (registry->pvt->Find(registry, key, &found) == XRT_SUCCESS && found) {
        // Another caller added the key meanwhile: use its entry, drop ours.
        registry->pvt->Unlock(registry);
        Singleton_DestroyEntry(fresh);
        *out = static_cast<SingletonEntry *>(found);
        return XRT_SUCCESS;
    }
    result = registry->pvt->Insert(registry, key, fresh);
    if (result == XRT_SUCCESS) {
        fresh->registered = 1;
        result = HostEnvironment_RegisterCleanup(env, Singleton_DestroyEntry, fresh);
        if (result != XRT_SUCCESS) {
            // Without its clean-up the entry would outlive the environment: take it out again now.
            registry->pvt->Remove(registry, fresh);
            fresh->registered = 0;
        }
    }
    registry->pvt->Unlock(registry);
    if (result != XRT_SUCCESS) {
        Singleton_DestroyEntry(fresh);
        return result;
    }
    *out = fresh;
    return XRT_SUCCESS;
}

// Calls the creator and decides what the entry keeps: a weak reference when the instance offers a
// source (modes 0 and 2), else the instance itself (modes 0 and 1).
XRTResult createInstance(SingletonEntry *entry, XRTClsId cls, int32_t mode, SingletonCreator creator, void *arg1,
                         void *arg2, void **out)
{
    void *made = nullptr;
    XRTResult result = creator(arg1, entry->env, cls, arg2, &made);
    if (result != XRT_SUCCESS) return result;
    if (!made) return XRT_EFAILED;
    IBase *instance = static_cast<IBase *>(made);

    WeakReferenceSource *source = nullptr;
    if (mode == MOD_SINGLETON_PREFER_WEAK || mode == MOD_SINGLETON_WEAK_ONLY) {
        void *q = nullptr;
        if (IBASE_QueryInterface(instance, XRTIID_WeakReferenceSource2, &q) != XRT_SUCCESS || !q) {
            q = nullptr;
            if (IBASE_QueryInterface(instance, XRTIID_WeakReferenceSource, &q) != XRT_SUCCESS) q = nullptr;
        }
        source = static_cast<WeakReferenceSource *>(q);
    }

    if (source) {
        XRT_RELEASEIF(entry->weak);
        result = source->pvt->GetWeakReference(source, &entry->weak);
        IBASE_Release(source);
        if (result != XRT_SUCCESS || !entry->weak) {
            entry->weak = nullptr;
            IBASE_Release(instance);
            return result != XRT_SUCCESS ? result : XRT_EFAILED;
        }
        *out = instance;
        return XRT_SUCCESS;
    }
    if (mode == MOD_SINGLETON_WEAK_ONLY) {
        IBASE_Release(instance);
        return XRT_EFAILED;
    }
    entry->instance = instance;
    IBASE_AddRef(instance);
    *out = instance;
    return XRT_SUCCESS;
}

// Waits until no other caller is busy with the entry, then marks it busy. Answers with the entry's
// lock released in every case.
XRTResult becomeBusy(SingletonEntry *entry)
{
    LockObject *lock = entry->lock;
    lock->pvt->Lock(lock);
    while (entry->busy) {
        if (!entry->wait) {
            // Creating an object may take time and locks of its own: not under the entry's lock.
            lock->pvt->Unlock(lock);
            WaitObject *made = nullptr;
            XRTResult result = HostEnvironment_CreateInstance(entry->env, XRTCLSID_WAITOBJECT, &made);
            if (result == XRT_SUCCESS && !made) result = XRT_EFAILED;
            if (result != XRT_SUCCESS) return result;
            lock->pvt->Lock(lock);
            if (entry->wait) {
                IBASE_Release(made); // another caller's wait object won
            } else {
                entry->wait = made;
            }
            continue; // re-test: the busy caller may have finished meanwhile
        }
        XRTResult result = entry->wait->pvt->Wait(entry->wait, lock);
        if (result != XRT_SUCCESS) return result;
        lock->pvt->Lock(lock);
    }
    entry->busy = 1;
    lock->pvt->Unlock(lock);
    return XRT_SUCCESS;
}

void endBusy(SingletonEntry *entry)
{
    LockObject *lock = entry->lock;
    lock->pvt->Lock(lock);
    entry->busy = 0;
    if (entry->wait) entry->wait->pvt->WakeAll(entry->wait);
    lock->pvt->Unlock(lock);
}

XRTResult creatorForm5(void *arg1, HostEnvironment *env, XRTClsId cls, void *, void **out)
{
    return reinterpret_cast<SingletonCreator3>(arg1)(env, cls, out);
}

struct Creator4Call {
    SingletonCreator4 creator;
    void *extra;
};

XRTResult creatorForm4(void *arg1, HostEnvironment *env, XRTClsId cls, void *, void **out)
{
    const Creator4Call *call = static_cast<const Creator4Call *>(arg1);
    return call->creator(env, cls, call->extra, out);
}

} // namespace

extern "C" {

void Singleton_DestroyEntry(void *context)
{
    SingletonEntry *entry = static_cast<SingletonEntry *>(context);
    if (!entry) return;
    if (entry->registry) {
        SingletonRegistry *registry = entry->registry;
        registry->pvt->Lock(registry);
        if (entry->registered) registry->pvt->Remove(registry, entry);
        entry->registered = 0;
        registry->pvt->Unlock(registry);
    }
    XRT_RELEASEIF(entry->registry);
    XRT_RELEASEIF(entry->lock);
    XRT_RELEASEIF(entry->wait);
    XRT_RELEASEIF(entry->instance);
    XRT_RELEASEIF(entry->weak);
    HostEnvironment *env = entry->env;
    void *block = entry;
    (void)HostEnvironment_Realloc(env, 0, &block);
    if (env) HostEnvironment_Release(env);
}

XRTResult Singleton_GetOrCreate(HostEnvironment *env, const char *key, XRTClsId cls, int32_t mode,
                                SingletonCreator creator, void *arg1, void *arg2, void **out)
{
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    if (!env || !key || !creator) return XRT_EBADPARM;
    if (mode != MOD_SINGLETON_PREFER_WEAK && mode != MOD_SINGLETON_STRONG && mode != MOD_SINGLETON_WEAK_ONLY)
        return XRT_EBADPARM;

    SingletonRegistry *registry = nullptr;
    XRTResult result = HostEnvironment_QueryInterface(env, XRTIID_SingletonRegistry, &registry);
    if (result == XRT_SUCCESS && !registry) result = XRT_EFAILED;
    if (result != XRT_SUCCESS) return result;

    SingletonEntry *entry = nullptr;
    result = findOrAddEntry(env, registry, key, &entry);
    IBASE_Release(registry); // the entry keeps a reference of its own
    if (result != XRT_SUCCESS) return result;

    result = becomeBusy(entry);
    if (result != XRT_SUCCESS) return result;

    if (!entry->weak && !entry->instance) {
        result = createInstance(entry, cls, mode, creator, arg1, arg2, out);
    } else if (entry->weak) {
        result = entry->weak->pvt->Resolve(entry->weak, XRTIID_BASE, out);
        if (result != XRT_SUCCESS || !*out) {
            *out = nullptr; // the last user let it go: make a new one
            result = createInstance(entry, cls, mode, creator, arg1, arg2, out);
        }
    } else {
        *out = entry->instance;
        IBASE_AddRef(entry->instance);
        result = XRT_SUCCESS;
    }

    endBusy(entry);
    return result;
}

XRTResult Singleton_Get(HostEnvironment *env, const char *key, XRTClsId cls, int32_t mode, SingletonCreator3 creator,
                        void **out)
{
    if (!creator) {
        if (out) *out = nullptr;
        return XRT_EBADPARM;
    }
    return Singleton_GetOrCreate(env, key, cls, mode, creatorForm5, reinterpret_cast<void *>(creator), nullptr, out);
}

XRTResult Singleton_GetWithArg(HostEnvironment *env, const char *key, XRTClsId cls, int32_t mode,
                               SingletonCreator4 creator, void *extra, void **out)
{
    if (!creator) {
        if (out) *out = nullptr;
        return XRT_EBADPARM;
    }
    Creator4Call call{creator, extra};
    return Singleton_GetOrCreate(env, key, cls, mode, creatorForm4, &call, nullptr, out);
}

} // extern "C"
