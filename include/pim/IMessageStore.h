/* The message store (pim_XRTCLSID_CMessageStore) and its record-store view.
 *
 * Folders and messages share one ID space. Folders 1 ROOT, 2 INBOX, 3 SENT and 4 DRAFTS always exist
 * (ROOT is its own parent). Both are described by attribute texts: fields "name=value" separated by
 * ";" (empty segments are skipped), see platform/components/msgstore/msgstore-format.md.
 *   folder:  name, parentID, flags   (each exactly once; "flags" may stand without "=")
 *   message: category, type, folderID, flags
 * Flag lists are separated by "%2C"; PROTECTED marks a message that cannot be deleted.
 *
 * Texts handed out follow the out-text pattern: (buffer, capacity, out needed), needed includes the
 * terminator; a null buffer or a short capacity answers 38 with needed set. ID lists the same way:
 * (ids, capacity, out count), 38 when short.
 */
#ifndef PIM_IMESSAGESTORE_H
#define PIM_IMESSAGESTORE_H

#include "PimStore.h"

#define pim_XRTCLSID_CMessageStore 0x0108C4FAu
#define PIM_IID_MESSAGESTORE       0x0108C4FBu
#define PIM_IID_RECORDSTORE        0x0108B2B8u /* pim_XRTIID_IRecordStore */

enum { PIM_FOLDER_ROOT = 1, PIM_FOLDER_INBOX = 2, PIM_FOLDER_SENT = 3, PIM_FOLDER_DRAFTS = 4 };

typedef struct IMessageStore IMessageStore;
typedef struct IMessageStoreVtbl {
    XRT_BASE_OPS(IMessageStore);
    XRTResult (*AddMessage)(IMessageStore *self, const char *attributes, const void *body, int32_t bodyLength,
                            uint32_t *outId);
    /* The messages and the subfolders directly under a folder (either list may be null). */
    XRTResult (*ListFolder)(IMessageStore *self, uint32_t folderId, uint32_t *messageIds, int32_t messageCapacity,
                            int32_t *messageCount, uint32_t *folderIds, int32_t folderCapacity, int32_t *folderCount);
    XRTResult (*GetMessageAttributes)(IMessageStore *self, uint32_t messageId, char *buffer, int32_t capacity,
                                      int32_t *needed);
    XRTResult (*UpdateMessage)(IMessageStore *self, uint32_t messageId, const char *attributes);
    XRTResult (*DeleteMessage)(IMessageStore *self, uint32_t messageId);
    XRTResult (*AddFolder)(IMessageStore *self, const char *attributes, uint32_t *outId);
    /* Subfolder IDs (may be null: count only), the number of messages, and the attribute text. */
    XRTResult (*GetFolderInfo)(IMessageStore *self, uint32_t folderId, uint32_t *subfolderIds, int32_t capacity,
                               int32_t *subfolderCount, int32_t *messageCount, char *attributes,
                               int32_t attributesCapacity, int32_t *attributesNeeded);
    XRTResult (*UpdateFolder)(IMessageStore *self, uint32_t folderId, const char *attributes);
    XRTResult (*DeleteFolder)(IMessageStore *self, uint32_t folderId);
    XRTResult (*ListSubfolders)(IMessageStore *self, uint32_t folderId, uint32_t *ids, int32_t capacity,
                                int32_t *count);
    XRTResult (*GetMessageBody)(IMessageStore *self, uint32_t messageId, void *buffer, int32_t capacity,
                                int32_t *needed);
} IMessageStoreVtbl;
struct IMessageStore {
    const IMessageStoreVtbl *pvt;
};

/* What a record holds: a folder or a message, described by its attribute text. */
enum { PIM_RECORD_FOLDER = 1, PIM_RECORD_MESSAGE = 2 };
typedef struct PimRecordParam {
    int32_t kind;
    const char *text; /* attribute text */
} PimRecordParam;

typedef struct IRecordStore IRecordStore;
typedef struct IRecordStoreVtbl {
    XRT_BASE_OPS(IRecordStore);
    XRTResult (*AddRecord)(IRecordStore *self, const PimRecordParam *param, uint32_t *outId);
    XRTResult (*UpdateRecord)(IRecordStore *self, uint32_t id, const PimRecordParam *param);
    /* The record's attribute text (out-text pattern); kind receives its kind when given. */
    XRTResult (*GetRecord)(IRecordStore *self, uint32_t id, int32_t *kind, char *buffer, int32_t capacity,
                           int32_t *needed);
    XRTResult (*RemoveRecord)(IRecordStore *self, uint32_t id);
    /* Raises `signal` on every change of `kind` until the registration is released. */
    XRTResult (*RegisterSignal)(IRecordStore *self, ISignal *signal, int32_t kind, IBase **outRegistration);
    XRTResult (*GetChangesSince)(IRecordStore *self, int64_t since, PimIdList *added, PimIdList *updated,
                                 PimIdList *deleted, PimIdList *unchanged, int64_t *outSequence);
} IRecordStoreVtbl;
struct IRecordStore {
    const IRecordStoreVtbl *pvt;
};

#define IMessageStore_Release(p)                  ((p)->pvt->Release(p))
#define IMessageStore_QueryInterface(p, iid, out) ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define IMessageStore_AddMessage(p, a, b, n, o)   ((p)->pvt->AddMessage((p), (a), (b), (n), (o)))
#define IMessageStore_ListFolder(p, f, m, mc, mn, s, sc, sn)                                                           \
    ((p)->pvt->ListFolder((p), (f), (m), (mc), (mn), (s), (sc), (sn)))
#define IMessageStore_GetMessageAttributes(p, id, b, c, n) ((p)->pvt->GetMessageAttributes((p), (id), (b), (c), (n)))
#define IMessageStore_UpdateMessage(p, id, a)              ((p)->pvt->UpdateMessage((p), (id), (a)))
#define IMessageStore_DeleteMessage(p, id)                 ((p)->pvt->DeleteMessage((p), (id)))
#define pim_IMessageStore_AddFolder(p, a, o)               ((p)->pvt->AddFolder((p), (a), (o)))
#define IMessageStore_GetFolderInfo(p, id, s, c, sn, mn, a, ac, an)                                                    \
    ((p)->pvt->GetFolderInfo((p), (id), (s), (c), (sn), (mn), (a), (ac), (an)))
#define IMessageStore_UpdateFolder(p, id, a)           ((p)->pvt->UpdateFolder((p), (id), (a)))
#define IMessageStore_DeleteFolder(p, id)              ((p)->pvt->DeleteFolder((p), (id)))
#define IMessageStore_ListSubfolders(p, id, ids, c, n) ((p)->pvt->ListSubfolders((p), (id), (ids), (c), (n)))

#define IRecordStore_Release(p)                           ((p)->pvt->Release(p))
#define pim_IRecordStore_AddRecord(p, r, o)               ((p)->pvt->AddRecord((p), (r), (o)))
#define IRecordStore_UpdateRecord(p, id, r)               ((p)->pvt->UpdateRecord((p), (id), (r)))
#define IRecordStore_GetRecord(p, id, k, b, c, n)         ((p)->pvt->GetRecord((p), (id), (k), (b), (c), (n)))
#define IRecordStore_RemoveRecord(p, id)                  ((p)->pvt->RemoveRecord((p), (id)))
#define IRecordStore_RegisterSignal(p, s, k, o)           ((p)->pvt->RegisterSignal((p), (s), (k), (o)))
#define IRecordStore_GetChangesSince(p, s, a, u, d, n, o) ((p)->pvt->GetChangesSince((p), (s), (a), (u), (d), (n), (o)))

#endif
