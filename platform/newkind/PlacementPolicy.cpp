// The process's placement policy.
#include "newkind/PlacementPolicy.h"

#include <cstdlib>
#include <string>

namespace moss::newkind {

// Made on the first call, and only then is MOSS_REMOTE_PLACEMENTS read; later changes to the
// variable are not seen.
PlacementPolicy &PlacementPolicy::global() {
    static PlacementPolicy policy;
    return policy;
}

PlacementPolicy::PlacementPolicy() {
    const char *list = std::getenv("MOSS_REMOTE_PLACEMENTS");
    if (!list) return;
    std::string text = list;
    size_t start = 0;
    // The `<=` lets an empty last item through, and the empty check then drops it: "0x10,,7" gives
    // "0x10", "", "7" and marks 16 and 7 remote.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char *end = nullptr;
        // Base 0 accepts decimal, 0x-prefixed hex and 0-prefixed octal.
        unsigned long value = std::strtoul(item.c_str(), &end, 0);
        // Ignore what is not a number: a typo must not make a class remote by accident.
        if (!item.empty() && end && *end == '\0' && value != 0 && value <= 0xFFFFFFFFul)
            remote_.insert(static_cast<uint32_t>(value));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

bool PlacementPolicy::isRemote(uint32_t placement) const {
    // Answered before taking the lock: placement 0 is always the caller's process.
    if (placement == 0) return false;
    std::lock_guard lock(mutex_);
    return remote_.count(placement) != 0;
}

void PlacementPolicy::setRemote(uint32_t placement, bool remote) {
    std::lock_guard lock(mutex_);
    if (remote)
        remote_.insert(placement);
    else
        remote_.erase(placement);
}

void PlacementPolicy::clear() {
    std::lock_guard lock(mutex_);
    remote_.clear();
}

} // namespace moss::newkind
