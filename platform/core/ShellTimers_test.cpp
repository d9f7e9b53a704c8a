// The shell's timers and scheduled callbacks, seen through a module's IShell, in virtual time.
#include "core/Platform.h"

#include "testing/TestDevice.h"

#include <gtest/gtest.h>

namespace moss {
namespace {

// Each entry is "tag@time", with time read from the loop's virtual clock.
struct Fired {
    std::vector<std::string> log;
    Platform *platform = nullptr;
    void note(const std::string &what) { log.push_back(what + "@" + std::to_string(platform->loop().now())); }
};

struct Tagged {
    Fired *fired;
    std::string tag;
};

void onTimer(void *ctx) {
    auto *t = static_cast<Tagged *>(ctx);
    t->fired->note(t->tag);
}

void onOtherTimer(void *ctx) {
    auto *t = static_cast<Tagged *>(ctx);
    t->fired->note("other:" + t->tag);
}

class ShellTimersTest : public ::testing::Test {
protected:
    // Boots a fixture device and uses the "hello" module's shell, so timers are charged to that
    // module.
    void SetUp() override {
        booted = testing::boot(testing::testOptions(device.root()));
        platform = booted->platform.get();
        fired.platform = platform;
        shell = platform->module("hello")->shell();
    }
    testing::FixtureDevice device;
    std::unique_ptr<testing::BootedPlatform> booted;
    Platform *platform = nullptr;
    IShell *shell = nullptr;
    Fired fired;
};

// b, c and other:a are all due at 100 and fire in the order they were set; a's second SetTimer
// moves it to 500, and the clock ends at 500.
TEST_F(ShellTimersTest, OneShotTimersRunInDueOrderAndSettingAgainRearms) {
    Tagged a{&fired, "a"}, b{&fired, "b"}, c{&fired, "c"};
    ISHELL_SetTimer(shell, 300, onTimer, &a);
    ISHELL_SetTimer(shell, 100, onTimer, &b);
    ISHELL_SetTimer(shell, 100, onTimer, &c);
    ISHELL_SetTimer(shell, 100, onOtherTimer, &a); // another function, same context: its own timer
    ISHELL_SetTimer(shell, 500, onTimer, &a);      // same pair again: moved, not doubled
    platform->runUntilIdle();
    std::vector<std::string> expected{"b@100", "c@100", "other:a@100", "a@500"};
    EXPECT_EQ(fired.log, expected);
    EXPECT_EQ(platform->helpers()->uptime_ms(), 500u);
}

// Of the four timers only onOtherTimer with &a survives: one cancel names its exact pair and the
// null-function cancel removes both timers of b.
TEST_F(ShellTimersTest, CancelTimerByPairOrByContext) {
    Tagged a{&fired, "a"}, b{&fired, "b"};
    ISHELL_SetTimer(shell, 10, onTimer, &a);
    ISHELL_SetTimer(shell, 20, onOtherTimer, &a);
    ISHELL_SetTimer(shell, 30, onTimer, &b);
    ISHELL_SetTimer(shell, 40, onOtherTimer, &b);
    EXPECT_EQ(ISHELL_CancelTimer(shell, onTimer, &a), XRT_SUCCESS);
    EXPECT_EQ(shell->pvt->CancelTimer(shell, nullptr, &b), XRT_SUCCESS); // every timer of context b
    EXPECT_EQ(ISHELL_CancelTimer(shell, onTimer, &a), XRT_SUCCESS);      // not armed: harmless
    platform->runUntilIdle();
    EXPECT_EQ(fired.log, std::vector<std::string>{"other:a@20"});
}

void onNotify(void *ctx) { static_cast<Tagged *>(ctx)->fired->note(static_cast<Tagged *>(ctx)->tag); }

// SetTimerEx passes the record as the timer; cancelling `dropped` through its own cancel function
// leaves only `kept` to fire at 250.
TEST_F(ShellTimersTest, CallbackRecordAsTimerRunsItsNotifyAndCanBeCancelledThroughIt) {
    Tagged first{&fired, "first"}, second{&fired, "second"};
    XRTCallback kept{nullptr, nullptr, onNotify, &first};
    XRTCallback dropped{nullptr, nullptr, onNotify, &second};
    ISHELL_SetTimerEx(shell, 250, &kept);
    ISHELL_SetTimerEx(shell, 100, &dropped);
    ASSERT_NE(dropped.pfnCancel, nullptr); // armed: the platform filled in the cancel function
    dropped.pfnCancel(&dropped);
    EXPECT_EQ(dropped.pfnCancel, nullptr);
    platform->runUntilIdle();
    EXPECT_EQ(fired.log, std::vector<std::string>{"first@250"});
    EXPECT_EQ(kept.pfnCancel, nullptr); // cleared once it ran
}

// ScheduleCallback runs from the loop, not inside the call, so nothing is logged before
// runUntilIdle.
TEST_F(ShellTimersTest, ScheduledCallbackRunsOnceFromTheLoopAndCanBeCancelled) {
    Tagged once{&fired, "once"}, never{&fired, "never"};
    XRTCallback a{nullptr, nullptr, onNotify, &once};
    XRTCallback b{nullptr, nullptr, onNotify, &never};
    ISHELL_ScheduleCallback(shell, &a);
    ISHELL_ScheduleCallback(shell, &a); // still one pending run
    ISHELL_ScheduleCallback(shell, &b);
    EXPECT_TRUE(fired.log.empty()); // nothing runs inside the call
    b.pfnCancel(&b);
    platform->runUntilIdle();
    EXPECT_EQ(fired.log, std::vector<std::string>{"once@0"});
    // Cancelled then scheduled again: the new run happens, the old one does not come back.
    ISHELL_ScheduleCallback(shell, &b);
    b.pfnCancel(&b);
    ISHELL_ScheduleCallback(shell, &b);
    platform->runUntilIdle();
    EXPECT_EQ(fired.log, (std::vector<std::string>{"once@0", "never@0"}));
}

struct Rearming {
    IShell *shell;
    Fired *fired;
    int left;
};

// Re-arming from inside the callback works because the fired entry is already gone.
void rearm(void *ctx) {
    auto *r = static_cast<Rearming *>(ctx);
    r->fired->note("tick");
    if (--r->left > 0) ISHELL_SetTimer(r->shell, 300, rearm, r);
}

// With left=4 the callback re-arms three times, giving four ticks 300 apart, then stops.
TEST_F(ShellTimersTest, VirtualTimeMakesLongWaitsInstantAndRunsRepeatable) {
    Rearming r{shell, &fired, 4};
    ISHELL_SetTimer(shell, 300, rearm, &r);
    platform->runUntilIdle();
    std::vector<std::string> expected{"tick@300", "tick@600", "tick@900", "tick@1200"};
    EXPECT_EQ(fired.log, expected);
}

} // namespace
} // namespace moss
