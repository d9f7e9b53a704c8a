/* What the PIM stores (messages, contacts, contact groups) share: result codes, change kinds, the
 * change-set query and signal registration.
 *
 * Every store keeps a store-wide sequence number that each change (add, update, delete) raises by
 * one. GetChangesSince(since) sorts the live and removed items against it:
 *   added      live items added after `since`
 *   updated    live items added at or before `since` and changed after it
 *   deleted    items removed after `since` that existed at or before it
 *   unchanged  live items not changed after `since`
 * and answers the current sequence number. Each list is filled up to its capacity; lengthReq is the
 * count the list needs. A null list is not asked for. When a given list is too short the call answers
 * PIM_E_LISTTOOSMALL with every lengthReq set.
 */
#ifndef PIM_PIMSTORE_H
#define PIM_PIMSTORE_H

#include "../xrt/ISignal.h"
#include "../xrt/XRTBase.h"

#define PIM_E_NOTFOUND     0x21165701 /* no item with that ID */
#define PIM_E_RULE         0x21165702 /* refused by the store's rules (hierarchy, name, lock) */
#define PIM_E_LISTTOOSMALL 0x21165703 /* a change list is shorter than needed */
#define PIM_E_STORAGE      0x21165704 /* the database cannot be read or written (corrupt, read-only, full) */

/* Change kinds a signal may be registered for. Writes raise committed, writable and readable besides
 * their own kind; a read raises writable and readable. */
enum {
    PIM_CHANGE_ADDED = 1,
    PIM_CHANGE_DELETED = 2,
    PIM_CHANGE_UPDATED = 3,
    PIM_CHANGE_COMMITTED = 4,
    PIM_CHANGE_WRITABLE = 5,
    PIM_CHANGE_READABLE = 6
};

typedef struct PimIdList {
    uint32_t *ids;
    int32_t capacity;
    int32_t lengthReq; /* out */
} PimIdList;

#endif
