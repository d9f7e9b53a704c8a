// A change set handed back through the caller's id lists (the stores' GetChangesSince): each
// list given gets the number of ids it needs in lengthReq and the ids when they fit; the lists
// that fit are filled even when another one is too small.
#pragma once

#include "support/pim/ChangeTracker.h"

#include <pim/PimStore.h>

#include <algorithm>

namespace moss::pimdb {

inline XRTResult answerChanges(const ChangeSet &changes, PimIdList *added, PimIdList *updated, PimIdList *deleted,
                               PimIdList *unchanged, int64_t *outSequence) {
    bool tooSmall = false;
    auto fill = [&tooSmall](PimIdList *list, const std::vector<uint32_t> &ids) {
        if (!list) return;
        list->lengthReq = static_cast<int32_t>(ids.size());
        if (list->capacity < list->lengthReq || (!list->ids && !ids.empty())) {
            tooSmall = true;
            return;
        }
        std::copy(ids.begin(), ids.end(), list->ids);
    };
    fill(added, changes.added);
    fill(updated, changes.updated);
    fill(deleted, changes.deleted);
    fill(unchanged, changes.unchanged);
    if (outSequence) *outSequence = changes.sequence;
    return tooSmall ? PIM_E_LISTTOOSMALL : XRT_SUCCESS;
}

} // namespace moss::pimdb
