// The message store component (pim_XRTCLSID_CMessageStore) and its record-store view: one object
// with two faces over MessageDatabase, raising the change signals after each operation.
#include "support/pim/ChangeLists.h"
#include "support/pim/ChangeSignals.h"
#include "MessageDatabase.h"

#include "core/ComponentRegistry.h"
#include "core/DeviceDatabase.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <pim/IMessageStore.h>

#include <cstring>
#include <new>

namespace moss {

namespace {

using msgstore::ItemKind;
using msgstore::Outcome;

// Declared ahead because RecordFace points back to its owner.
struct MessageStore;

// The second face, handed out for the record-store interface. pvt comes first so a pointer to this
// struct can be used as an IRecordStore. owner leads back to the object, because this face does
// not sit at the object's start.
struct RecordFace {
    const IRecordStoreVtbl *pvt;
    MessageStore *owner;
};

// One reference-counted object exposing both interfaces. self(IMessageStore *) casts the face
// pointer straight back to MessageStore, so face must stay at the object's address; record is
// reached through its owner field instead.
struct MessageStore : FacetedCounted<MessageStore> {
    IMessageStore face;
    RecordFace record;
    // Starts at 1 for the reference returned by makeMessageStore.
    uint32_t references = 1;
    Platform *platform = nullptr;
    std::unique_ptr<msgstore::MessageDatabase> db;
    pimdb::ChangeSignals signals;

    // The base and message-store ids both give face, the record-store id gives record, and any
    // other id gives null.
    void *faceFor(XRTIid iid) {
        if (iid == XRTIID_BASE || iid == PIM_IID_MESSAGESTORE) return &face;
        if (iid == PIM_IID_RECORDSTORE) return &record;
        return nullptr;
    }
};

MessageStore *self(IMessageStore *p) { return reinterpret_cast<MessageStore *>(p); }
MessageStore *self(IRecordStore *p) { return reinterpret_cast<RecordFace *>(p)->owner; }

// Writes are refused up front on a full device; SQLite reports a read-only or corrupt file itself.
bool writable(MessageStore *s) { return !s->platform->files().full(); }

// Signals are raised only for a successful write, with the change kind the database reported; a
// refused or failed write raises none.
XRTResult finish(MessageStore *s, const Outcome &o) {
    if (o.result == XRT_SUCCESS) s->signals.raiseAfter(o.changeKind);
    return o.result;
}

// needed counts the terminating zero and is set even when nothing is copied, so a caller can ask
// for the size with a null buffer. Example: "ab" needs 3, so capacity 2 gives XRT_EBUFFERTOOSMALL.
XRTResult handOutText(const std::string &text, char *buffer, int32_t capacity, int32_t *needed) {
    const auto size = static_cast<int32_t>(text.size() + 1);
    if (needed) *needed = size;
    if (!buffer || capacity < size) return XRT_EBUFFERTOOSMALL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return XRT_SUCCESS;
}

// count is always set. A null out makes a successful count-only query, and a short buffer gets
// nothing copied.
XRTResult handOutIds(const std::vector<uint32_t> &ids, uint32_t *out, int32_t capacity, int32_t *count) {
    if (count) *count = static_cast<int32_t>(ids.size());
    if (!out) return XRT_SUCCESS;
    if (capacity < static_cast<int32_t>(ids.size())) return XRT_EBUFFERTOOSMALL;
    std::copy(ids.begin(), ids.end(), out);
    return XRT_SUCCESS;
}

// ---- IMessageStore ---------------------------------------------------------------------------

uint32_t msAddRef(IMessageStore *p) { return MessageStore::addRefObject(self(p)); }
uint32_t msRelease(IMessageStore *p) { return MessageStore::releaseObject(self(p)); }
XRTResult msQuery(IMessageStore *p, XRTIid iid, void **out) { return MessageStore::queryObject(self(p), iid, out); }

// Checks run in this order: missing out pointer, bad arguments, full device. A zero-length body
// may be null, and outId is written only on success.
XRTResult msAddMessage(IMessageStore *p, const char *attributes, const void *body, int32_t bodyLength,
                       uint32_t *outId) {
    auto *s = self(p);
    if (!outId) return XRT_ENOOUTPTR;
    if (!attributes || bodyLength < 0 || (bodyLength > 0 && !body)) return XRT_EBADPARM;
    if (!writable(s)) return PIM_E_STORAGE;
    uint32_t id = 0;
    XRTResult r = finish(s, s->db->addMessage(attributes, body, static_cast<size_t>(bodyLength), id));
    if (r == XRT_SUCCESS) *outId = id;
    return r;
}

// Fails with PIM_E_NOTFOUND when folderId is not a folder. Both lists are handed out even if the
// first is too small, and the first failure is returned. Either buffer may be null to get just a
// count.
XRTResult msListFolder(IMessageStore *p, uint32_t folderId, uint32_t *messageIds, int32_t messageCapacity,
                       int32_t *messageCount, uint32_t *folderIds, int32_t folderCapacity, int32_t *folderCount) {
    auto *s = self(p);
    std::vector<uint32_t> messages, folders;
    if (!s->db->children(folderId, messages, folders)) return PIM_E_NOTFOUND;
    XRTResult a = handOutIds(messages, messageIds, messageCapacity, messageCount);
    XRTResult b = handOutIds(folders, folderIds, folderCapacity, folderCount);
    // Reads call raiseAfter with 0, meaning no change kind, once the data has been found.
    s->signals.raiseAfter(0);
    return a != XRT_SUCCESS ? a : b;
}

// A folder id is answered as not found, because this call serves messages only. The signal call
// comes before the copy, so it happens even when the buffer is too small.
XRTResult msGetMessageAttributes(IMessageStore *p, uint32_t id, char *buffer, int32_t capacity, int32_t *needed) {
    auto *s = self(p);
    auto item = s->db->item(id);
    if (!item || item->first != ItemKind::Message) return PIM_E_NOTFOUND;
    s->signals.raiseAfter(0);
    return handOutText(item->second, buffer, capacity, needed);
}

XRTResult msUpdateMessage(IMessageStore *p, uint32_t id, const char *attributes) {
    auto *s = self(p);
    if (!attributes) return XRT_EBADPARM;
    if (!writable(s)) return PIM_E_STORAGE;
    return finish(s, s->db->updateMessage(id, attributes));
}

XRTResult msDeleteMessage(IMessageStore *p, uint32_t id) {
    auto *s = self(p);
    if (!writable(s)) return PIM_E_STORAGE;
    return finish(s, s->db->deleteMessage(id));
}

XRTResult msAddFolder(IMessageStore *p, const char *attributes, uint32_t *outId) {
    auto *s = self(p);
    if (!outId) return XRT_ENOOUTPTR;
    if (!attributes) return XRT_EBADPARM;
    if (!writable(s)) return PIM_E_STORAGE;
    uint32_t id = 0;
    XRTResult r = finish(s, s->db->addFolder(attributes, id));
    if (r == XRT_SUCCESS) *outId = id;
    return r;
}

XRTResult msGetFolderInfo(IMessageStore *p, uint32_t id, uint32_t *subfolderIds, int32_t capacity,
                          int32_t *subfolderCount, int32_t *messageCount, char *attributes, int32_t attributesCapacity,
                          int32_t *attributesNeeded) {
    auto *s = self(p);
    auto item = s->db->item(id);
    std::vector<uint32_t> messages, folders;
    // Both the kind check and children must pass, and children also fails for non-folders; either
    // failure gives PIM_E_NOTFOUND.
    if (!item || item->first != ItemKind::Folder || !s->db->children(id, messages, folders)) return PIM_E_NOTFOUND;
    if (messageCount) *messageCount = static_cast<int32_t>(messages.size());
    XRTResult a = handOutIds(folders, subfolderIds, capacity, subfolderCount);
    XRTResult b = XRT_SUCCESS;
    // The attribute text is handed out only when a buffer or a size query is given, so a caller
    // wanting only ids can pass nulls.
    if (attributes || attributesNeeded) b = handOutText(item->second, attributes, attributesCapacity, attributesNeeded);
    s->signals.raiseAfter(0);
    return a != XRT_SUCCESS ? a : b;
}

XRTResult msUpdateFolder(IMessageStore *p, uint32_t id, const char *attributes) {
    auto *s = self(p);
    if (!attributes) return XRT_EBADPARM;
    if (!writable(s)) return PIM_E_STORAGE;
    return finish(s, s->db->updateFolder(id, attributes));
}

XRTResult msDeleteFolder(IMessageStore *p, uint32_t id) {
    auto *s = self(p);
    if (!writable(s)) return PIM_E_STORAGE;
    return finish(s, s->db->deleteFolder(id));
}

// Reuses msListFolder with every message output null, so only subfolder ids and their count come
// back.
XRTResult msListSubfolders(IMessageStore *p, uint32_t id, uint32_t *ids, int32_t capacity, int32_t *count) {
    return msListFolder(p, id, nullptr, 0, nullptr, ids, capacity, count);
}

// body() gives nullopt for folders as well as for absent ids. needed is the exact body length with
// no terminator, unlike the text calls. Unlike the other reads, the signal call happens only after
// a successful copy.
XRTResult msGetMessageBody(IMessageStore *p, uint32_t id, void *buffer, int32_t capacity, int32_t *needed) {
    auto *s = self(p);
    auto body = s->db->body(id);
    if (!body) return PIM_E_NOTFOUND;
    if (needed) *needed = static_cast<int32_t>(body->size());
    if (!buffer || capacity < static_cast<int32_t>(body->size())) return XRT_EBUFFERTOOSMALL;
    std::copy(body->begin(), body->end(), static_cast<uint8_t *>(buffer));
    s->signals.raiseAfter(0);
    return XRT_SUCCESS;
}

// The entries follow the order of IMessageStoreVtbl; placing one elsewhere would call the wrong
// function.
const IMessageStoreVtbl kMessageStoreTable = {
    msAddRef,         msRelease,       msQuery,     msAddMessage,    msListFolder,   msGetMessageAttributes,
    msUpdateMessage,  msDeleteMessage, msAddFolder, msGetFolderInfo, msUpdateFolder, msDeleteFolder,
    msListSubfolders, msGetMessageBody};

// ---- IRecordStore ----------------------------------------------------------------------------

uint32_t rsAddRef(IRecordStore *p) { return MessageStore::addRefObject(self(p)); }
uint32_t rsRelease(IRecordStore *p) { return MessageStore::releaseObject(self(p)); }
XRTResult rsQuery(IRecordStore *p, XRTIid iid, void **out) { return MessageStore::queryObject(self(p), iid, out); }

// Record-store adds dispatch on param->kind, and messages added this way get an empty body.
XRTResult rsAddRecord(IRecordStore *p, const PimRecordParam *param, uint32_t *outId) {
    auto *s = self(p);
    if (!outId) return XRT_ENOOUTPTR;
    if (!param || !param->text) return XRT_EBADPARM;
    if (param->kind == PIM_RECORD_FOLDER) return msAddFolder(&s->face, param->text, outId);
    if (param->kind == PIM_RECORD_MESSAGE) return msAddMessage(&s->face, param->text, nullptr, 0, outId);
    return XRT_EBADPARM;
}

// The stored kind's numeric value must match param->kind, so a record cannot change between folder
// and message. The writable check and the rules are left to the message-store call it forwards to.
XRTResult rsUpdateRecord(IRecordStore *p, uint32_t id, const PimRecordParam *param) {
    auto *s = self(p);
    if (!param || !param->text) return XRT_EBADPARM;
    auto item = s->db->item(id);
    if (!item) return PIM_E_NOTFOUND;
    if (static_cast<int32_t>(item->first) != param->kind) return XRT_EBADPARM;
    return item->first == ItemKind::Folder ? msUpdateFolder(&s->face, id, param->text)
                                           : msUpdateMessage(&s->face, id, param->text);
}

// kind receives the stored kind's numeric value before the text is handed out.
XRTResult rsGetRecord(IRecordStore *p, uint32_t id, int32_t *kind, char *buffer, int32_t capacity, int32_t *needed) {
    auto *s = self(p);
    auto item = s->db->item(id);
    if (!item) return PIM_E_NOTFOUND;
    if (kind) *kind = static_cast<int32_t>(item->first);
    s->signals.raiseAfter(0);
    return handOutText(item->second, buffer, capacity, needed);
}

// Looks the id up first only to choose between the folder delete and the message delete.
XRTResult rsRemoveRecord(IRecordStore *p, uint32_t id) {
    auto *s = self(p);
    auto item = s->db->item(id);
    if (!item) return PIM_E_NOTFOUND;
    return item->first == ItemKind::Folder ? msDeleteFolder(&s->face, id) : msDeleteMessage(&s->face, id);
}

// Registrations are kept in signals, the same set that finish and the reads notify.
XRTResult rsRegisterSignal(IRecordStore *p, ISignal *signal, int32_t kind, IBase **outRegistration) {
    return self(p)->signals.add(signal, kind, outRegistration);
}

XRTResult rsGetChangesSince(IRecordStore *p, int64_t since, PimIdList *added, PimIdList *updated, PimIdList *deleted,
                            PimIdList *unchanged, int64_t *outSequence) {
    // Converts the tracker's ChangeSet into the caller's id lists and next sequence number.
    return pimdb::answerChanges(self(p)->db->changesSince(since), added, updated, deleted, unchanged, outSequence);
}

// The entries follow the order of IRecordStoreVtbl.
const IRecordStoreVtbl kRecordStoreTable = {rsAddRef,       rsRelease,        rsQuery,
                                            rsAddRecord,    rsUpdateRecord,   rsGetRecord,
                                            rsRemoveRecord, rsRegisterSignal, rsGetChangesSince};

// The database is opened before the object is allocated, so a failed open costs no object and a
// failed allocation closes the database through its unique_ptr. Open failures are reported as a
// platform diagnostic and answered with PIM_E_STORAGE.
XRTResult makeMessageStore(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    std::string error;
    auto file = openDeviceDatabase(ctx.platform.files(), "fs:/shared/pim/messages.db", error);
    auto db = file ? msgstore::MessageDatabase::open(std::move(file), error) : nullptr;
    if (!db) {
        ctx.platform.diagnostic("message store: " + error);
        return PIM_E_STORAGE;
    }
    auto *s = new (std::nothrow) MessageStore;
    if (!s) return XRT_ENOMEMORY;
    // Both tables and the owner back-pointer must be set before the face is handed out, since
    // every call goes through them.
    s->face.pvt = &kMessageStoreTable;
    s->record.pvt = &kRecordStoreTable;
    s->record.owner = s;
    s->platform = &ctx.platform;
    s->db = std::move(db);
    *out = &s->face;
    return XRT_SUCCESS;
}

} // namespace

// Registers the factory under the message store's class id.
MOSS_REGISTER_COMPONENT(pim_XRTCLSID_CMessageStore, "pim message store", makeMessageStore);

} // namespace moss
