// The contact store (class 0x0108D249) and the contact group store (class 0x0108D24C): function
// tables over ContactDatabase, one database file shared by both, change signals after each
// operation on cards.
#include "CardFacts.h"
#include "ContactDatabase.h"

#include "support/pim/ChangeLists.h"
#include "support/pim/ChangeSignals.h"
#include "core/ComponentRegistry.h"
#include "core/DeviceDatabase.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <pim/IContactStore.h>

#include <cstring>
#include <new>

namespace moss {

namespace {

using contactstore::ContactDatabase;

// Opens the shared device database file and wraps it; on failure the error goes to the platform
// diagnostics and result becomes PIM_E_STORAGE, otherwise result is left as it was.
std::unique_ptr<ContactDatabase> openDatabase(Platform &platform, XRTResult &result) {
    std::string error;
    auto file = openDeviceDatabase(platform.files(), "fs:/shared/pim/contacts.db", error);
    auto db = file ? ContactDatabase::open(std::move(file), error) : nullptr;
    if (!db) {
        platform.diagnostic("contact store: " + error);
        result = PIM_E_STORAGE;
    }
    return db;
}

// A text handed in with its size (length + 1): the size must match the terminated text.
bool sizedText(const char *text, int32_t size) {
    // strnlen reads at most size bytes, so the text must end exactly in the last byte: "abc"
    // passes only with size 4; size 3, an earlier zero byte or a size below 1 is refused.
    return text && size >= 1 && ::strnlen(text, static_cast<size_t>(size)) == static_cast<size_t>(size - 1);
}

// Copies the text with its terminator. The needed size goes to outSize before the buffer check, so
// a caller told XRT_EBUFFERTOOSMALL can retry: "abc" needs 4, and capacity 3 or a null buffer
// fails with 4 reported.
XRTResult handOut(const std::string &text, char *buffer, int32_t capacity, int32_t *outSize) {
    const auto size = static_cast<int32_t>(text.size() + 1);
    if (outSize) *outSize = size;
    if (!buffer || capacity < size) return XRT_EBUFFERTOOSMALL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return XRT_SUCCESS;
}

// ---- IContactStore ---------------------------------------------------------------------------

struct ContactStore : CountedObject<ContactStore, IContactStore> {
    static const IContactStoreVtbl table;
    ContactStore(Platform &p, std::unique_ptr<ContactDatabase> database) : platform(&p), db(std::move(database)) {}
    Platform *platform;
    std::unique_ptr<ContactDatabase> db;
    pimdb::ChangeSignals signals;

    // Calls raiseAfter only when the operation succeeded, then passes the result through
    // unchanged.
    XRTResult finish(XRTResult result, int changeKind) {
        if (result == XRT_SUCCESS) signals.raiseAfter(changeKind);
        return result;
    }
    // A full file system refuses the writing operations up front, removals included.
    bool full() const { return platform->files().full(); }
};

XRTResult csAdd(IContactStore *p, const char *text, int32_t size, uint32_t *outId) {
    auto *s = ContactStore::self(p);
    // Checks run from the output pointer to the text, the space and the card content; outId is
    // written only after a successful add.
    if (!outId) return XRT_ENOOUTPTR;
    if (!sizedText(text, size)) return XRT_EBADPARM;
    if (s->full()) return PIM_E_STORAGE;
    contactstore::CardFacts facts;
    if (XRTResult err = contactstore::readCard(*s->platform, text, facts)) return err;
    uint32_t id = 0;
    XRTResult r = s->finish(s->db->addCard(text, facts, id), PIM_CHANGE_ADDED);
    if (r == XRT_SUCCESS) *outId = id;
    return r;
}

XRTResult csUpdate(IContactStore *p, uint32_t id, const char *text, int32_t size) {
    auto *s = ContactStore::self(p);
    if (!sizedText(text, size)) return XRT_EBADPARM;
    if (s->full()) return PIM_E_STORAGE;
    // Existence is checked before parsing, so an unknown ID reports PIM_E_NOTFOUND even with a
    // malformed text.
    if (!s->db->card(id)) return PIM_E_NOTFOUND;
    contactstore::CardFacts facts;
    if (XRTResult err = contactstore::readCard(*s->platform, text, facts)) return err;
    return s->finish(s->db->updateCard(id, text, facts), PIM_CHANGE_UPDATED);
}

// The unnamed third argument is not used.
XRTResult csGet(IContactStore *p, uint32_t id, uint32_t, char *buffer, int32_t capacity, int32_t *outSize) {
    auto *s = ContactStore::self(p);
    if (!outSize) return XRT_ENOOUTPTR;
    auto text = s->db->card(id);
    if (!text) return PIM_E_NOTFOUND;
    *outSize = static_cast<int32_t>(text->size() + 1);
    if (!buffer) return XRT_SUCCESS; // a size query
    XRTResult r = handOut(*text, buffer, capacity, outSize);
    return s->finish(r, 0);
}

XRTResult csRemove(IContactStore *p, uint32_t id) {
    auto *s = ContactStore::self(p);
    if (s->full()) return PIM_E_STORAGE;
    return s->finish(s->db->removeCard(id), PIM_CHANGE_DELETED);
}

XRTResult csRemoveAll(IContactStore *p) {
    auto *s = ContactStore::self(p);
    if (s->full()) return PIM_E_STORAGE;
    // finish runs once, so raiseAfter is called once for the whole removal.
    return s->finish(s->db->removeAllCards(), PIM_CHANGE_DELETED);
}

XRTResult csRegister(IContactStore *p, ISignal *signal, int32_t kind, IBase **out) {
    return ContactStore::self(p)->signals.add(signal, kind, out);
}

XRTResult csChanges(IContactStore *p, int64_t since, PimIdList *added, PimIdList *updated, PimIdList *deleted,
                    PimIdList *unchanged, int64_t *outSequence) {
    // Turns the database's change set into the caller's ID lists and sequence.
    return pimdb::answerChanges(ContactStore::self(p)->db->changesSince(since), added, updated, deleted, unchanged,
                                outSequence);
}

XRTResult csSearch(IContactStore *p, const char *query, uint32_t *ids, int32_t capacity, int32_t *count) {
    auto *s = ContactStore::self(p);
    if (!query || !count) return XRT_EBADPARM;
    const std::string prefix = "GROUPNAME=";
    const std::string q = query;
    // Only "GROUPNAME=" queries are served; the rest is the group name as given, without
    // unescaping: "GROUPNAME=GRP1" looks up cards naming GRP1.
    if (q.rfind(prefix, 0) != 0) return XRT_EBADPARM;
    auto found = s->db->cardsInGroup(q.substr(prefix.size()));
    *count = static_cast<int32_t>(found.size());
    if (!ids && !found.empty()) return XRT_EBUFFERTOOSMALL;
    if (capacity < *count) return XRT_EBUFFERTOOSMALL;
    std::copy(found.begin(), found.end(), ids);
    return s->finish(XRT_SUCCESS, 0);
}

// Entries are matched by position, so their order must follow the member order of
// IContactStoreVtbl.
const IContactStoreVtbl ContactStore::table = {ContactStore::addRef,
                                               ContactStore::release,
                                               ContactStore::queryInterface,
                                               csAdd,
                                               csUpdate,
                                               csGet,
                                               csRemove,
                                               csRemoveAll,
                                               csRegister,
                                               csChanges,
                                               csSearch};

// ---- IContactGroupStore ----------------------------------------------------------------------

struct GroupStore : CountedObject<GroupStore, IContactGroupStore> {
    // Has no change signals, so group operations here call no raiseAfter, even when updateGroup
    // rewrites cards.
    static const IContactGroupStoreVtbl table;
    GroupStore(Platform &p, std::unique_ptr<ContactDatabase> database) : platform(&p), db(std::move(database)) {}
    Platform *platform;
    std::unique_ptr<ContactDatabase> db;
    bool full() const { return platform->files().full(); }
};

XRTResult gsAdd(IContactGroupStore *p, const char *text, int32_t size, uint32_t *outId) {
    auto *s = GroupStore::self(p);
    if (!outId) return XRT_ENOOUTPTR;
    if (!sizedText(text, size)) return XRT_EBADPARM;
    if (s->full()) return PIM_E_STORAGE;
    // The database parses the group text; a malformed text or a taken name comes back as its
    // error.
    return s->db->addGroup(text, *outId);
}

XRTResult gsGet(IContactGroupStore *p, uint32_t id, char *buffer, int32_t capacity, int32_t *outSize) {
    // outSize is not checked here because handOut skips a null one.
    auto text = GroupStore::self(p)->db->group(id);
    if (!text) return PIM_E_NOTFOUND;
    return handOut(*text, buffer, capacity, outSize);
}

XRTResult gsUpdate(IContactGroupStore *p, uint32_t id, const char *text, int32_t size) {
    auto *s = GroupStore::self(p);
    if (!sizedText(text, size)) return XRT_EBADPARM;
    if (s->full()) return PIM_E_STORAGE;
    return s->db->updateGroup(id, text);
}

XRTResult gsRemove(IContactGroupStore *p, uint32_t id) {
    auto *s = GroupStore::self(p);
    if (s->full()) return PIM_E_STORAGE;
    return s->db->removeGroup(id);
}

XRTResult gsRemoveAll(IContactGroupStore *p) {
    auto *s = GroupStore::self(p);
    if (s->full()) return PIM_E_STORAGE;
    return s->db->removeAllGroups();
}

XRTResult gsSearch(IContactGroupStore *p, const char *query, char *buffer, int32_t capacity, int32_t *outSize) {
    if (!query) return XRT_EBADPARM;
    auto found = GroupStore::self(p)->db->searchGroups(query);
    // A query the parser refuses, such as a field lacking "=", is a bad record rather than an
    // empty answer.
    if (!found) return XRT_EBADRECORD;
    std::string joined;
    // Each group text is followed by a newline: groups "NAME=A" and "NAME=B" give
    // "NAME=A\nNAME=B\n", 15 bytes with the terminator; no match gives an empty text of size 1.
    for (const auto &g : *found) joined += g + "\n";
    return handOut(joined, buffer, capacity, outSize);
}

const IContactGroupStoreVtbl GroupStore::table = {GroupStore::addRef,
                                                  GroupStore::release,
                                                  GroupStore::queryInterface,
                                                  gsAdd,
                                                  gsGet,
                                                  gsUpdate,
                                                  gsRemove,
                                                  gsRemoveAll,
                                                  gsSearch};

// Each store object opens the shared contact database for itself.
template <class Store>
XRTResult makeStore(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    XRTResult result = XRT_SUCCESS;
    auto db = openDatabase(ctx.platform, result);
    // Here result holds PIM_E_STORAGE set by openDatabase.
    if (!db) return result;
    // The new object takes ownership of the database.
    return makeObject<Store>(out, ctx.platform, std::move(db));
}

XRTResult makeContactStore(const ComponentContext &ctx, void **out) { return makeStore<ContactStore>(ctx, out); }
XRTResult makeGroupStore(const ComponentContext &ctx, void **out) { return makeStore<GroupStore>(ctx, out); }

} // namespace

MOSS_REGISTER_COMPONENT(pim_XRTCLSID_CContactStore, "pim contact store", makeContactStore);
MOSS_REGISTER_COMPONENT(pim_XRTCLSID_CContactGroupStore, "pim contact group store", makeGroupStore);

} // namespace moss
