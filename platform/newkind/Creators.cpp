// Object holders, request contexts and the local creator.
#include "newkind/Creators.h"
#include "core/ObjectBase.h"

#include <atomic>
#include <cstring>
#include <new>

namespace moss::newkind {

namespace {

// ---- ObjectHolder ----

struct Holder : AtomicCountedObject<Holder, ObjectHolder> {
    static const ObjectHolderVtbl table;
    explicit Holder(IBase *held) : object(held) {}
    // The holder owns one reference to `object` and drops it when the holder is destroyed.
    ~Holder() { XRT_RELEASEIF(object); }
    IBase *object;
};

// Answers through the held object's own QueryInterface. `*out` is cleared first so it is null on
// every failure, and an empty holder gives XRT_EFAILED.
XRTResult holderGetObject(ObjectHolder *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    IBase *object = Holder::self(p)->object;
    if (!object) return XRT_EFAILED;
    return IBASE_QueryInterface(object, iid, out);
}
const ObjectHolderVtbl Holder::table = {Holder::addRef, Holder::release, Holder::queryInterface, holderGetObject};

// ---- request context with its local creator face ----

struct Context : FacetedCounted<Context> {
    // `pvt` must stay the first member, because makeRequestContext and context(IBase *) treat the
    // Context itself as an IBase.
    const IBaseVtbl *pvt;
    // The LocalCreator face is its own function table followed by a back pointer, which
    // context(LocalCreator *) follows to reach the shared Context.
    struct Face {
        const LocalCreatorVtbl *pvt;
        Context *owner;
    } local;
    std::atomic<int32_t> references{1};
    LocalCreation creation;

    // Only the base and local-creator interface IDs are answered; any other ID gives null.
    void *faceFor(XRTIid iid) {
        if (iid == XRTIID_BASE) return this;
        if (iid == XRTIID_LocalCreator) return &local;
        return nullptr;
    }
};

Context *context(IBase *p) { return reinterpret_cast<Context *>(p); }
Context *context(LocalCreator *p) { return reinterpret_cast<Context::Face *>(p)->owner; }

// Both faces forward to the same Context and its single `references` count, so a reference taken
// through either face keeps the whole context alive.
uint32_t baseAddRef(IBase *p) { return Context::addRefObject(context(p)); }
uint32_t baseRelease(IBase *p) { return Context::releaseObject(context(p)); }
XRTResult baseQueryInterface(IBase *p, XRTIid iid, void **out) { return Context::queryObject(context(p), iid, out); }
const IBaseVtbl kContextVtbl = {baseAddRef, baseRelease, baseQueryInterface};

uint32_t localAddRef(LocalCreator *p) { return Context::addRefObject(context(p)); }
uint32_t localRelease(LocalCreator *p) { return Context::releaseObject(context(p)); }
XRTResult localQueryInterface(LocalCreator *p, XRTIid iid, void **out) {
    return Context::queryObject(context(p), iid, out);
}
// Looks up the record of `cls`, turns it into a target class with localTargetClass, creates that
// class and wraps the object in a holder. The first failing step's result is returned, and `*out`
// stays null.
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
    // When makeObjectHolder returns null it has already released the object, so nothing is left to
    // release here.
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}
const LocalCreatorVtbl kLocalVtbl = {localAddRef, localRelease, localQueryInterface, localCreate};

} // namespace

// On failure the object's reference is released, so the caller gives up its reference either way.
ObjectHolder *makeObjectHolder(IBase *object) {
    ObjectHolder *holder = nullptr;
    if (makeObject<Holder>(&holder, object) != XRT_SUCCESS) XRT_RELEASEIF(object);
    return holder;
}

IBase *makeRequestContext(LocalCreation creation) {
    // `owner` cannot be filled in inside the initializer because `c` does not exist yet, so it is
    // set right after.
    auto *c = new (std::nothrow) Context{{}, &kContextVtbl, {&kLocalVtbl, nullptr}, {1}, std::move(creation)};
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
    // A record whose first word is zero counts as bad.
    if (words[0] == 0) return XRT_EBADRECORD;
    // Example: a 20-byte record with words {1, 0, 0, 0x5000, 0x77} gives target 0x5000. A 12-byte
    // record yields `cls` itself, which the next check rejects.
    XRTClsId named = record->size() == 20 ? words[3] : cls;
    if (named == cls) return XRT_ECLASSNOTSUPPORT;
    *target = named;
    return XRT_SUCCESS;
}

} // namespace moss::newkind
