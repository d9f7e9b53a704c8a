/* The contact store and the contact group store.
 *
 * Contacts are vCards (text, see platform/components/contactstore/contactstore-format.md). A card
 * with "X-MOSS-LOCKED:yes" cannot be removed until it is updated without it; "X-MOSS-GROUPS:A;B"
 * names the groups the card belongs to (";" separates names, "\;" is a semicolon inside a name).
 * Groups are texts of "key=value" fields separated by ";" with a NAME field ("NAME=GRP1;key1=v");
 * names are unique, "\;" escapes a semicolon in a value. Renaming a group renames it in every card.
 *
 * Sizes passed in count the terminator (text length + 1). Texts handed out follow the out-text
 * pattern, except that GetRecord with a null buffer only reports the size and answers 0.
 * Change tracking and signals as in PimStore.h.
 */
#ifndef PIM_ICONTACTSTORE_H
#define PIM_ICONTACTSTORE_H

#include "PimStore.h"

#define pim_XRTCLSID_CContactStore      0x0108D249u
#define pim_XRTCLSID_CContactGroupStore 0x0108D24Cu

typedef struct IContactStore IContactStore;
typedef struct IContactStoreVtbl {
    XRT_BASE_OPS(IContactStore);
    XRTResult (*AddRecord)(IContactStore *self, const char *text, int32_t size, uint32_t *outId);
    XRTResult (*UpdateRecord)(IContactStore *self, uint32_t id, const char *text, int32_t size);
    XRTResult (*GetRecord)(IContactStore *self, uint32_t id, uint32_t flags, char *buffer, int32_t capacity,
                           int32_t *outSize);
    XRTResult (*RemoveRecord)(IContactStore *self, uint32_t id);
    XRTResult (*RemoveAllRecords)(IContactStore *self);
    XRTResult (*RegisterSignal)(IContactStore *self, ISignal *signal, int32_t kind, IBase **outRegistration);
    XRTResult (*GetChangesSince)(IContactStore *self, int64_t since, PimIdList *added, PimIdList *updated,
                                 PimIdList *deleted, PimIdList *unchanged, int64_t *outSequence);
    /* Contacts matching a query, in ID order: "GROUPNAME=<name>" finds the cards in that group (a
     * group nobody names finds none). The IDs list follows the ID-list pattern (38 when short). */
    XRTResult (*Search)(IContactStore *self, const char *query, uint32_t *ids, int32_t capacity, int32_t *count);
} IContactStoreVtbl;
struct IContactStore {
    const IContactStoreVtbl *pvt;
};

typedef struct IContactGroupStore IContactGroupStore;
typedef struct IContactGroupStoreVtbl {
    XRT_BASE_OPS(IContactGroupStore);
    XRTResult (*AddGroup)(IContactGroupStore *self, const char *text, int32_t size, uint32_t *outId);
    XRTResult (*GetGroup)(IContactGroupStore *self, uint32_t id, char *buffer, int32_t capacity, int32_t *outSize);
    XRTResult (*UpdateGroup)(IContactGroupStore *self, uint32_t id, const char *text, int32_t size);
    XRTResult (*RemoveGroup)(IContactGroupStore *self, uint32_t id);
    XRTResult (*RemoveAllGroups)(IContactGroupStore *self);
    /* The texts of the groups whose fields include every field of `query` ("" matches all), in ID
     * order, each followed by "\n", terminated (out-text pattern). */
    XRTResult (*Search)(IContactGroupStore *self, const char *query, char *buffer, int32_t capacity, int32_t *outSize);
} IContactGroupStoreVtbl;
struct IContactGroupStore {
    const IContactGroupStoreVtbl *pvt;
};

#define IContactStore_Release(p)                   ((p)->pvt->Release(p))
#define IContactStore_AddRecord(p, t, n, o)        ((p)->pvt->AddRecord((p), (t), (n), (o)))
#define IContactStore_UpdateRecord(p, id, t, n)    ((p)->pvt->UpdateRecord((p), (id), (t), (n)))
#define IContactStore_GetRecord(p, id, f, b, c, o) ((p)->pvt->GetRecord((p), (id), (f), (b), (c), (o)))
#define IContactStore_RemoveRecord(p, id)          ((p)->pvt->RemoveRecord((p), (id)))
#define IContactStore_RemoveAllRecords(p)          ((p)->pvt->RemoveAllRecords(p))
#define IContactStore_RegisterSignal(p, s, k, o)   ((p)->pvt->RegisterSignal((p), (s), (k), (o)))
#define IContactStore_GetChangesSince(p, s, a, u, d, n, o)                                                             \
    ((p)->pvt->GetChangesSince((p), (s), (a), (u), (d), (n), (o)))
#define IContactStore_Search(p, q, ids, c, n) ((p)->pvt->Search((p), (q), (ids), (c), (n)))

#define IContactGroupStore_Release(p)               ((p)->pvt->Release(p))
#define IContactGroupStore_AddGroup(p, t, n, o)     ((p)->pvt->AddGroup((p), (t), (n), (o)))
#define IContactGroupStore_GetGroup(p, id, b, c, o) ((p)->pvt->GetGroup((p), (id), (b), (c), (o)))
#define IContactGroupStore_UpdateGroup(p, id, t, n) ((p)->pvt->UpdateGroup((p), (id), (t), (n)))
#define IContactGroupStore_RemoveGroup(p, id)       ((p)->pvt->RemoveGroup((p), (id)))
#define IContactGroupStore_RemoveAllGroups(p)       ((p)->pvt->RemoveAllGroups(p))
#define IContactGroupStore_Search(p, q, b, c, o)    ((p)->pvt->Search((p), (q), (b), (c), (o)))

#endif
