// Where classes live: the placement service (class XRTCLSID_PLACEMENT) answers from this policy
// whether a class-information record's placement word names another process.
//
// A placement word of 0 always means "the caller's process". Other words are remote only when the
// policy lists them: by default everything runs in one process. Tools switch chosen words to remote
// (and `MOSS_REMOTE_PLACEMENTS`, a comma-separated list of numbers, does so at start-up).
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

namespace moss::newkind {

class PlacementPolicy {
public:
    static PlacementPolicy &global();

    bool isRemote(uint32_t placement) const;
    void setRemote(uint32_t placement, bool remote);
    void clear();

private:
    PlacementPolicy();
    mutable std::mutex mutex_;
    std::set<uint32_t> remote_;
};

} // namespace moss::newkind
