// Order of work in the event loop under virtual time.
#include "core/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace moss {
namespace {

// Each test gets a fresh clock and loop, and `order` collects what ran, so a test can compare the
// whole sequence at once.
struct LoopFixture : ::testing::Test {
    Clock clock{false};
    EventLoop loop{clock};
    std::vector<std::string> order;
    // The label is joined to the loop time read when the task runs, not when note() is called, so
    // each expected string shows both the order and the moment, e.g. "t10@10".
    EventLoop::Task note(std::string what) {
        return [this, what] { order.push_back(what + "@" + std::to_string(loop.now())); };
    }
};

// Trace: front-posted work jumps ahead of post1 and post2, all at time 0. The timer due at 0 runs
// only once the ready queue is empty. The clock then jumps to 10 and then to 50, and t50a comes
// before t50b because its sequence number is lower.
TEST_F(LoopFixture, ReadyWorkThenTimersByDueTimeThenBySetOrder) {
    loop.addTimer(50, note("t50a"));
    loop.addTimer(10, note("t10"));
    loop.addTimer(50, note("t50b"));
    loop.addTimer(0, note("t0"));
    loop.post(note("post1"));
    loop.postFront(note("front"));
    loop.post(note("post2"));
    EXPECT_EQ(loop.run(), EventLoop::RunEnd::Idle);
    std::vector<std::string> expected{"front@0", "post1@0", "post2@0", "t0@0", "t10@10", "t50a@50", "t50b@50"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(loop.now(), 50u);
}

// t10b is already due when t10 runs, yet the work t10 posts runs first. The new zero-delay timer
// is also due at 10 but has a later sequence number than t10b, so it runs last.
TEST_F(LoopFixture, WorkPostedByATimerRunsBeforeTheNextTimer) {
    loop.addTimer(10, [this] {
        order.push_back("t10");
        loop.post(note("posted"));
        loop.addTimer(0, note("t10+0"));
    });
    loop.addTimer(10, note("t10b"));
    loop.run();
    std::vector<std::string> expected{"t10", "posted@10", "t10b@10", "t10+0@10"};
    EXPECT_EQ(order, expected);
}

TEST_F(LoopFixture, CancelledTimersNeverRun) {
    auto id = loop.addTimer(5, note("cancelled"));
    loop.addTimer(7, note("kept"));
    EXPECT_TRUE(loop.cancelTimer(id));
    // The first cancel removed the index entry, so a second cancel of the same id finds nothing
    // and returns false.
    EXPECT_FALSE(loop.cancelTimer(id));
    loop.run();
    EXPECT_EQ(order, std::vector<std::string>{"kept@7"});
}

// With a limit of 1000, early runs at 100. The next due time is then 5000, past the limit, with
// nothing ready and no source awaiting. run() therefore moves the clock to exactly 1000 and
// returns TimeLimit, leaving late queued. An unlimited run afterwards jumps to 5000.
TEST_F(LoopFixture, TimeLimitStopsBeforeLaterTimersAndLeavesThemQueued) {
    loop.addTimer(100, note("early"));
    loop.addTimer(5000, note("late"));
    EXPECT_EQ(loop.run({}, 1000), EventLoop::RunEnd::TimeLimit);
    EXPECT_EQ(order, std::vector<std::string>{"early@100"});
    EXPECT_EQ(loop.now(), 1000u);
    EXPECT_EQ(loop.pendingTimers(), 1u);
    EXPECT_EQ(loop.run(), EventLoop::RunEnd::Idle);
    EXPECT_EQ(order.back(), "late@5000");
}

// A source that answers only after being polled with waiting a few times.
struct SlowPartner : PollSource {
    EventLoop &loop;
    std::vector<std::string> &order;
    int pollsUntilAnswer;
    bool answered = false;
    SlowPartner(EventLoop &l, std::vector<std::string> &o, int n) : loop(l), order(o), pollsUntilAnswer(n) {}
    // Declares no descriptors, so every poll dispatches with an empty span. The count drops on
    // each dispatch, and the answer is posted on the third.
    bool dispatch(std::span<const pollfd>) override {
        if (answered) return false;
        if (--pollsUntilAnswer > 0) return false;
        answered = true;
        loop.post([this] { order.push_back("answer@" + std::to_string(loop.now())); });
        return true;
    }
    // While this is true, the loop waits in wall-time slices instead of letting virtual time jump
    // to the timer.
    bool awaitingInput() const override { return !answered; }
};

// Only the prefix of the answer is checked (rfind at position 0), because the clock followed the
// wall clock for an unpredictable few milliseconds.
TEST_F(LoopFixture, AwaitedInputArrivesBeforeVirtualTimeJumpsToATimeout) {
    SlowPartner partner(loop, order, 3);
    auto registration = loop.addPollSource(partner);
    loop.addTimer(5000, note("timeout"));
    loop.run();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].rfind("answer@", 0), 0u);
    EXPECT_EQ(order[1], "timeout@5000");
}

// A pipe the loop waits on: its read end is a descriptor, its write end a partner in wall time.
struct PipeSource : PollSource {
    EventLoop &loop;
    std::vector<std::string> &order;
    int fds[2] = {-1, -1};
    bool awaiting = true;
    PipeSource(EventLoop &l, std::vector<std::string> &o) : loop(l), order(o) { EXPECT_EQ(::pipe(fds), 0); }
    ~PipeSource() override {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void descriptors(std::vector<pollfd> &out) override { out.push_back({fds[0], POLLIN, 0}); }
    // Reads one byte only when POLLIN is reported. It then stops awaiting and posts a task
    // recording whether the clock was still short of the 60000 ms timeout.
    bool dispatch(std::span<const pollfd> results) override {
        EXPECT_EQ(results.size(), 1u);
        if (results.empty() || !(results[0].revents & POLLIN)) return false;
        char c;
        EXPECT_EQ(::read(fds[0], &c, 1), 1);
        awaiting = false;
        loop.post([this] { order.push_back("input@" + std::string(loop.now() < 60000 ? "before" : "after")); });
        return true;
    }
    bool awaitingInput() const override { return awaiting; }
};

// The writer thread waits 30 ms of wall time. Because the source awaits input meanwhile, the clock
// follows the wall clock rather than jumping, so the input lands long before 60000. Once awaiting
// ends, the clock jumps straight to the timeout.
TEST_F(LoopFixture, InputOnADescriptorArrivesBeforeATimeoutWhileAwaited) {
    PipeSource source(loop, order);
    auto registration = loop.addPollSource(source);
    loop.addTimer(60000, note("timeout"));
    std::thread partner([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(::write(source.fds[1], "x", 1), 1);
    });
    loop.run();
    partner.join();
    EXPECT_EQ(order, (std::vector<std::string>{"input@before", "timeout@60000"}));
}

// With awaiting false, the descriptor is only polled without waiting, so the clock jumps an hour
// at once and the test finishes without waiting in real time.
TEST_F(LoopFixture, ADescriptorNobodyAwaitsDoesNotHoldVirtualTimeBack) {
    PipeSource source(loop, order);
    source.awaiting = false;
    auto registration = loop.addPollSource(source);
    loop.addTimer(3600000, note("hour"));
    loop.run();
    EXPECT_EQ(order, (std::vector<std::string>{"hour@3600000"}));
}

// Moving the handle leaves the source registered exactly once. Destroying the moved-to handle
// removes it, so the byte written afterwards is never read or dispatched.
TEST_F(LoopFixture, APollRegistrationEndsWithItsHandleAndMayOutliveTheLoop) {
    PipeSource source(loop, order);
    {
        auto registration = loop.addPollSource(source);
        EXPECT_EQ(loop.pollSourceCount(), 1u);
        PollRegistration moved = std::move(registration);
        EXPECT_FALSE(registration.active());
        EXPECT_TRUE(moved.active());
        EXPECT_EQ(loop.pollSourceCount(), 1u);
    }
    EXPECT_EQ(loop.pollSourceCount(), 0u);
    ASSERT_EQ(::write(source.fds[1], "x", 1), 1);
    loop.run();
    EXPECT_TRUE(order.empty()); // no longer registered: never dispatched

    // The loop's list is held only through a weak pointer, so once the loop is destroyed active()
    // is false and reset() finds nothing to erase.
    PollRegistration outliving;
    {
        Clock shortClock{false};
        EventLoop shortLoop{shortClock};
        outliving = shortLoop.addPollSource(source);
        EXPECT_TRUE(outliving.active());
    }
    EXPECT_FALSE(outliving.active());
    outliving.reset(); // the loop is gone: nothing to do, nothing touched
}

// stop() only sets a flag, and run() checks it before the next step, so "after" stays queued. The
// flag is cleared on return, which is why the second run drains it and ends Idle.
TEST_F(LoopFixture, StopEndsTheRunFromInside) {
    loop.post([this] { loop.stop(); });
    loop.post(note("after"));
    EXPECT_EQ(loop.run(), EventLoop::RunEnd::Stopped);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(loop.run(), EventLoop::RunEnd::Idle);
    EXPECT_EQ(order.size(), 1u);
}

} // namespace
} // namespace moss
