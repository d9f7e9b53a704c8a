// Object holders, request contexts and the local creator.
#include "Creators.h"

#include <atomic>
#include <cstring>
#include <new>

namespace moss::newkind {

namespace {

// ---- ObjectHolder ----

struct Holder {
    const ObjectHolderVtbl *pvt;
    std::atomic<int32_t> count{1};
    IBase *object;
};

Holder *holder(ObjectHolder *p) { return reinterpret_cast<Holder *>(p); }
uint32_t holderAddRef(ObjectHolder *p) { return static_cast<uint32_t>(++holder(p)->count); }
uint32_t holderRelease(ObjectHolder *p) {
    int32_t n = --holder(p)->count;
    if (n == 0) {
        XRT_RELEASEIF(holder(p)->object);
        delete holder(p);
    }
    return static_cast<uint32_t>(n);
}
XRTResult holderQueryInterface(ObjectHolder *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_BASE) {
        *out = p;
        holderAddRef(p);
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}
XRTResult holderGetObject(ObjectHolder *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    if (!holder(p)->object) return XRT_EFAILED;
    return IBASE_QueryInterface(holder(p)->object, iid, out);
}
const ObjectHolderVtbl kHolderVtbl = {holderAddRef, holderRelease, holderQueryInterface, holderGetObject};

// ---- request context with its local creator face ----

struct Context {
    const IBaseVtbl *pvt;
    struct Face {
        const LocalCreatorVtbl *pvt;
        Context *owner;
    } local;
    std::atomic<int32_t> count{1};
    LocalCreation creation;
};

Context *context(IBase *p) { return reinterpret_cast<Context *>(p); }
Context *context(LocalCreator *p) { return reinterpret_cast<Context::Face *>(p)->owner; }

uint32_t contextAddRef(Context *c) { return static_cast<uint32_t>(++c->count); }
uint32_t contextRelease(Context *c) {
    int32_t n = --c->count;
    if (n == 0) delete c;
    return static_cast<uint32_t>(n);
}
XRTResult contextQueryInterface(Context *c, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_BASE) {
        *out = c;
    } else if (iid == XRTIID_LocalCreator) {
        *out = &c->local;
    } else {
        *out = nullptr;
        return XRT_ECLASSNOTSUPPORT;
    }
    contextAddRef(c);
    return XRT_SUCCESS;
}

uint32_t baseAddRef(IBase *p) { return contextAddRef(context(p)); }
uint32_t baseRelease(IBase *p) { return contextRelease(context(p)); }
XRTResult baseQueryInterface(IBase *p, XRTIid iid, void **out) { return contextQueryInterface(context(p), iid, out); }
const IBaseVtbl kContextVtbl = {baseAddRef, baseRelease, baseQueryInterface};

uint32_t localAddRef(LocalCreator *p) { return contextAddRef(context(p)); }
uint32_t localRelease(LocalCreator *p) { return contextRelease(context(p)); }
XRTResult localQueryInterface(LocalCreator *p, XRTIid iid, void **out) {
    return contextQueryInterface(context(p), iid, out);
}
XRTResult localCreate(LocalCreator *p, XRTClsId cls, XRTIid iid, ObjectHolder **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    const LocalCreation &creation = context(p)->creation;
    XRTClsId target = 0;
    XRTResult result = localTargetClass(creation.record ? creation.record(cls) : std::nullopt, cls, &target);
    if (result != XRT_SUCCESS) return result;
    void *object = nullptr;
    result = creation.create ? creation.create(target, &object) : XRT_ECLASSNOTSUPPORT;
    if (result != XRT_SUCCESS) return result;
    if (!object) return XRT_EFAILED;
    // The requester asks the holder for `iid`; an object that lacks it fails there, not here.
    (void)iid;
    *out = makeObjectHolder(static_cast<IBase *>(object));
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}
const LocalCreatorVtbl kLocalVtbl = {localAddRef, localRelease, localQueryInterface, localCreate};

} // namespace

ObjectHolder *makeObjectHolder(IBase *object) {
    auto *h = new (std::nothrow) Holder{&kHolderVtbl, {1}, object};
    if (!h) {
        XRT_RELEASEIF(object);
        return nullptr;
    }
    return reinterpret_cast<ObjectHolder *>(h);
}

IBase *makeRequestContext(LocalCreation creation) {
    auto *c = new (std::nothrow) Context{&kContextVtbl, {&kLocalVtbl, nullptr}, {1}, std::move(creation)};
    if (!c) return nullptr;
    c->local.owner = c;
    return reinterpret_cast<IBase *>(c);
}

XRTResult localTargetClass(const std::optional<std::vector<uint8_t>> &record, XRTClsId cls, XRTClsId *target) {
    if (!record) return XRT_ECLASSNOTSUPPORT;
    // Words 1 to 5 of the record (see ClassRecords.h); a 12-byte record names no other class.
    if (record->size() != 20 && record->size() != 12) return XRT_EBADRECORD;
    uint32_t words[5] = {};
    std::memcpy(words, record->data(), record->size());
    if (words[0] == 0) return XRT_EBADRECORD;
    XRTClsId named = record->size() == 20 ? words[3] : cls;
    if (named == cls) return XRT_ECLASSNOTSUPPORT;
    *target = named;
    return XRT_SUCCESS;
}

} // namespace moss::newkind
