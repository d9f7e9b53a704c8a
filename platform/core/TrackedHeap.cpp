// The tracked heap (see TrackedHeap.h).
#include "core/TrackedHeap.h"

#include <mutex>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace moss {

// Frees leftovers directly, without problem reports or owner checks.
TrackedHeap::~TrackedHeap() {
    for (auto &[address, block] : blocks_) std::free(address);
}

// Each attempt is counted, whether it fails or not, so serials and failAt_ share one running
// count. With failAt_ 5, Once fails attempt 5 only, while FromThenOn fails 5, 6, 7 and on.
bool TrackedHeap::shouldFail() {
    ++allocations_;
    if (!failAt_) return false;
    bool fail = failMode_ == FailMode::Once ? allocations_ == *failAt_ : allocations_ >= *failAt_;
    if (fail) ++failures_;
    return fail;
}

void TrackedHeap::problem(const std::string &message) {
    if (problemSink_) problemSink_(message);
}

// calloc supplies the zero-fill. The block's serial is the count shouldFail has just advanced.
void *TrackedHeap::allocate(size_t size, Owner owner, std::string origin) {
    std::lock_guard lock(mutex_);
    if (shouldFail()) return nullptr;
    // Zero-size requests still get a distinct block, as C malloc may give.
    void *address = std::calloc(1, size ? size : 1);
    if (!address) return nullptr;
    blocks_.emplace(address, Block{address, size, owner, std::move(origin), allocations_});
    liveBytes_ += size;
    return address;
}

void *TrackedHeap::reallocate(void *block, size_t size, Owner owner, std::optional<std::string> origin) {
    std::lock_guard lock(mutex_);
    // A null block goes through allocate, so it counts once; an absent origin becomes an empty
    // label.
    if (!block) return allocate(size, owner, origin.value_or(std::string{}));
    auto it = blocks_.find(block);
    if (it == blocks_.end()) {
        problem("realloc of a block this heap never handed out");
        return nullptr;
    }
    // release relocks mutex_, which works only because the mutex is recursive.
    if (size == 0) {
        release(block);
        return nullptr;
    }
    // Both failure exits come before anything is touched, so a failed grow leaves the old block
    // and its entry intact.
    if (shouldFail()) return nullptr;
    // The block keeps its original owner; the owner argument is used only on the null path above.
    // Growing 16 to 64 copies 16 bytes and leaves 48 zeros; shrinking truncates.
    void *grown = std::calloc(1, size);
    if (!grown) return nullptr;
    Block info = it->second;
    std::memcpy(grown, block, std::min(info.size, size));
    std::free(block);
    blocks_.erase(it);
    // Subtracting first cannot wrap, because liveBytes_ already includes info.size.
    liveBytes_ = liveBytes_ - info.size + size;
    info.address = grown;
    info.size = size;
    // The serial becomes this attempt's number, so liveBlocks lists a regrown block as if newly
    // allocated.
    info.serial = allocations_;
    if (origin) info.origin = std::move(*origin);
    blocks_.emplace(grown, std::move(info));
    return grown;
}

void TrackedHeap::release(void *block) {
    std::lock_guard lock(mutex_);
    if (!block) return;
    auto it = blocks_.find(block);
    if (it == blocks_.end()) {
        char text[96];
        // snprintf truncates rather than overflows if the formatted text exceeds 95 characters.
        std::snprintf(text, sizeof text, "free of %p, a block this heap does not hold (double free?)", block);
        problem(text);
        return;
    }
    liveBytes_ -= it->second.size;
    std::free(block);
    blocks_.erase(it);
}

void *TrackedHeap::label(void *block, std::string origin) {
    std::lock_guard lock(mutex_);
    if (!block) return nullptr;
    auto it = blocks_.find(block);
    // Unknown pointers are passed back unlabelled and unreported.
    if (it != blocks_.end()) it->second.origin = std::move(origin);
    return block;
}

std::optional<TrackedHeap::Block> TrackedHeap::blockInfo(const void *block) const {
    std::lock_guard lock(mutex_);
    // The const_cast only matches the map's key type; the lookup writes nothing.
    auto it = blocks_.find(const_cast<void *>(block));
    if (it == blocks_.end()) return std::nullopt;
    return it->second;
}

void TrackedHeap::failAllocation(uint64_t n, FailMode mode) {
    std::lock_guard lock(mutex_);
    // failAt_ is absolute: after 10 attempts, failAllocation(3) targets attempt 13.
    failAt_ = allocations_ + n;
    failMode_ = mode;
}

std::vector<TrackedHeap::Block> TrackedHeap::liveBlocks(std::optional<Owner> owner) const {
    std::lock_guard lock(mutex_);
    std::vector<Block> out;
    for (const auto &[address, block] : blocks_)
        if (!owner || block.owner == *owner) out.push_back(block);
    // Sorted by serial because unordered_map iteration order is unspecified.
    std::sort(out.begin(), out.end(), [](const Block &a, const Block &b) { return a.serial < b.serial; });
    return out;
}

std::vector<TrackedHeap::OriginSummary> TrackedHeap::summarize(Owner owner) const {
    std::lock_guard lock(mutex_);
    std::map<std::string, OriginSummary> byOrigin;
    // Calls liveBlocks with the lock already held, which relies on the recursive mutex.
    for (const Block &block : liveBlocks(owner)) {
        std::string origin = block.origin.empty() ? "(unlabelled)" : block.origin;
        auto &s = byOrigin[origin];
        s.origin = origin;
        ++s.blocks;
        s.bytes += block.size;
    }
    std::vector<OriginSummary> out;
    // std::map yields origins in string order, so "(unlabelled)" comes before labels starting with
    // letters or digits.
    for (auto &[origin, summary] : byOrigin) out.push_back(summary);
    return out;
}

void TrackedHeap::releaseAll(Owner owner) {
    std::lock_guard lock(mutex_);
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (it->second.owner == owner) {
            liveBytes_ -= it->second.size;
            std::free(it->first);
            // erase returns the next iterator, so the loop advances only past kept entries.
            it = blocks_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace moss
