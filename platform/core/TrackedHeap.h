// The heap modules allocate from. Every block remembers who allocated it (an owner, normally the
// module whose code was running) and where (an origin label: "source:line" for older-kind modules,
// the allocation tag for newer-kind ones). That is what lets the platform report a module's leaked
// blocks by origin when it unloads the module, and fail chosen allocations so that allocation-
// failure paths can be swept: fail the N-th allocation only, or every allocation from the N-th on.
//
// Blocks are zero-filled. Freeing a pointer the heap never handed out (or one already freed) is
// reported and otherwise ignored, never passed to the host allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace moss {

class TrackedHeap {
public:
    using Owner = const void *; // opaque: who is charged with a block (a module, or null)

    struct Block {
        void *address = nullptr;
        size_t size = 0;
        Owner owner = nullptr;
        std::string origin;  // empty until labelled
        uint64_t serial = 0; // the allocation's number (1-based), for stable reports
    };

    // Blocks grouped by origin, as a leak report lists them.
    struct OriginSummary {
        std::string origin;
        size_t blocks = 0;
        size_t bytes = 0;
    };

    enum class FailMode { Once, FromThenOn };

    TrackedHeap() = default;
    ~TrackedHeap(); // frees every block still live
    TrackedHeap(const TrackedHeap &) = delete;
    TrackedHeap &operator=(const TrackedHeap &) = delete;

    void *allocate(size_t size, Owner owner, std::string origin = {});
    // As C realloc: null `block` allocates, size 0 frees and answers null; on failure the old block
    // stays as it was. Grown memory is zero-filled. The origin is kept unless `origin` is given.
    void *reallocate(void *block, size_t size, Owner owner, std::optional<std::string> origin = {});
    void release(void *block);

    // Labels a live block; null passes through. Returns the block.
    void *label(void *block, std::string origin);

    bool isLive(const void *block) const {
        std::lock_guard lock(mutex_);
        return blocks_.count(const_cast<void *>(block)) != 0;
    }
    std::optional<Block> blockInfo(const void *block) const;

    // Fail allocation number `n` (1-based, counted from now on the heap's running count).
    void failAllocation(uint64_t n, FailMode mode = FailMode::Once);
    void clearFailure() { failAt_.reset(); }
    uint64_t allocationCount() const { return allocations_; }
    uint64_t failedCount() const { return failures_; }

    std::vector<Block> liveBlocks(std::optional<Owner> owner = {}) const;
    std::vector<OriginSummary> summarize(Owner owner) const;
    size_t liveBytes() const { return liveBytes_; }
    // Frees every block charged to `owner` (after its leaks were reported).
    void releaseAll(Owner owner);

    // Called with a message when a module frees a pointer the heap does not know.
    void setProblemSink(std::function<void(const std::string &)> sink) { problemSink_ = std::move(sink); }

private:
    bool shouldFail();
    void problem(const std::string &message);

    // Newer-kind modules allocate from their own threads while the event loop allocates for the
    // older kind: every operation on the table holds this lock (recursive: realloc frees and allocates).
    mutable std::recursive_mutex mutex_;
    std::unordered_map<void *, Block> blocks_;
    uint64_t allocations_ = 0;
    uint64_t failures_ = 0;
    size_t liveBytes_ = 0;
    std::optional<uint64_t> failAt_;
    FailMode failMode_ = FailMode::Once;
    std::function<void(const std::string &)> problemSink_;
};

} // namespace moss
