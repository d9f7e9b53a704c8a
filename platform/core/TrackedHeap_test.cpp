// The tracked heap: zero-filled blocks, origins, the allocation-failure switch, bad frees.
#include "core/TrackedHeap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace moss {
namespace {

// Only the two addresses matter; they serve as distinct Owner values.
int ownerA, ownerB; // two distinct owners

TEST(TrackedHeap, BlocksAreZeroFilledAndGrowingKeepsDataAndZeroFillsTheRest) {
    TrackedHeap heap;
    auto *p = static_cast<uint8_t *>(heap.allocate(16, &ownerA, "a.c:1"));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
    std::memset(p, 0xAB, 16);
    // The origin argument is omitted, which is what lets the check below see "a.c:1" carried over.
    auto *q = static_cast<uint8_t *>(heap.reallocate(p, 64, &ownerA));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], 0xAB);
    for (int i = 16; i < 64; ++i) EXPECT_EQ(q[i], 0);
    EXPECT_EQ(heap.blockInfo(q)->origin, "a.c:1");      // kept across realloc
    EXPECT_EQ(heap.reallocate(q, 0, &ownerA), nullptr); // size 0 frees
    EXPECT_EQ(heap.liveBytes(), 0u);
}

// Each case uses a fresh heap, so failAllocation(n) targets attempt n. With n 3, Once fails only
// the third of six attempts, FromThenOn fails the third through sixth, and n 1 fails the first.
TEST(TrackedHeap, FailureSwitchFailsTheChosenAllocations) {
    struct Case {
        uint64_t n;
        TrackedHeap::FailMode mode;
        std::vector<bool> expectSuccess; // for allocations 1..6
    } cases[] = {
        {3, TrackedHeap::FailMode::Once, {true, true, false, true, true, true}},
        {3, TrackedHeap::FailMode::FromThenOn, {true, true, false, false, false, false}},
        {1, TrackedHeap::FailMode::Once, {false, true, true, true, true, true}},
    };
    for (const Case &c : cases) {
        TrackedHeap heap;
        heap.failAllocation(c.n, c.mode);
        for (size_t i = 0; i < c.expectSuccess.size(); ++i) {
            // Alternate malloc-like and realloc-like requests: both count.
            void *p = i % 2 ? heap.reallocate(nullptr, 8, &ownerA) : heap.allocate(8, &ownerA);
            EXPECT_EQ(p != nullptr, c.expectSuccess[i]) << "n=" << c.n << " allocation " << i + 1;
        }
    }
}

TEST(TrackedHeap, FailedReallocLeavesTheOldBlockIntact) {
    TrackedHeap heap;
    auto *p = static_cast<char *>(heap.allocate(4, &ownerA));
    std::memcpy(p, "abc", 4);
    // One allocation is already counted, so this targets attempt 2, the grow just below.
    heap.failAllocation(1);
    EXPECT_EQ(heap.reallocate(p, 100, &ownerA), nullptr);
    EXPECT_TRUE(heap.isLive(p));
    // The old bytes must survive the failed grow untouched.
    EXPECT_STREQ(p, "abc");
    heap.release(p);
}

TEST(TrackedHeap, UnknownAndDoubleFreesAreReportedNotPassedOn) {
    TrackedHeap heap;
    std::vector<std::string> problems;
    heap.setProblemSink([&](const std::string &m) { problems.push_back(m); });
    void *p = heap.allocate(8, &ownerA);
    heap.release(p);
    heap.release(p);
    int onStack = 0;
    heap.release(&onStack);
    EXPECT_EQ(heap.reallocate(&onStack, 16, &ownerA), nullptr);
    // Three reports come from the second release of p, the stack release and the stack realloc;
    // the first release of p reports nothing.
    EXPECT_EQ(problems.size(), 3u);
}

TEST(TrackedHeap, SummaryGroupsAnOwnersLiveBlocksByOrigin) {
    TrackedHeap heap;
    heap.allocate(10, &ownerA, "x.c:5");
    heap.allocate(20, &ownerA, "x.c:5");
    heap.allocate(7, &ownerA);
    heap.allocate(99, &ownerB, "other.c:1");
    // ownerA holds 10 and 20 under "x.c:5" plus 7 unlabelled. ownerB's 99 bytes are excluded here
    // and survive releaseAll.
    auto summary = heap.summarize(&ownerA);
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[0].origin, "(unlabelled)");
    EXPECT_EQ(summary[0].bytes, 7u);
    EXPECT_EQ(summary[1].origin, "x.c:5");
    EXPECT_EQ(summary[1].blocks, 2u);
    EXPECT_EQ(summary[1].bytes, 30u);
    heap.releaseAll(&ownerA);
    EXPECT_EQ(heap.liveBytes(), 99u);
}

} // namespace
} // namespace moss
