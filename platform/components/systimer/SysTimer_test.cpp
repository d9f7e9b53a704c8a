// The system timer raises its signal once its time has passed on the device clock; Stop, a new
// Start and the last Release cancel it.
#include "testing/TestDevice.h"

#include <svc/ISysTimer.h>
#include <xrt/ISignal.h>

#include <gtest/gtest.h>

namespace moss {
namespace {

// The context is the fixture's int, so each raise of the signal adds one to fired.
void count(void *ctx) { ++*static_cast<int *>(ctx); }

class SysTimerTest : public ::testing::Test {
protected:
    // These instances are created straight from the platform rather than through a module's shell.
    void SetUp() override {
        booted = testing::boot(testing::testOptions(device.root()));
        Platform &p = *booted->platform;
        ISignalCBFactory *factory = nullptr;
        ASSERT_EQ(p.createInstance(XRTCLSID_SIGNALCBFACTORY, nullptr, reinterpret_cast<void **>(&factory)), 0);
        ASSERT_EQ(ISignalCBFactory_CreateSignal(factory, count, &fired, &signal, &ctl), 0);
        ISignalCBFactory_Release(factory);
        ASSERT_EQ(p.createInstance(XRTCLSID_SYSTIMER, nullptr, reinterpret_cast<void **>(&timer)), 0);
    }
    // The timer is released first; its last Release cancels any loop timer it still has and drops
    // its own reference on the signal.
    void TearDown() override {
        if (timer) ISysTimer_Release(timer);
        ISignal_Release(signal);
        ISignalCtl_Release(ctl);
    }
    // Takes an absolute device-clock time, as the tests pass start plus an offset.
    void runUntil(uint64_t ms) { booted->platform->runUntilIdle(ms); }

    testing::FixtureDevice device;
    std::unique_ptr<testing::BootedPlatform> booted;
    ISignal *signal = nullptr;
    ISignalCtl *ctl = nullptr;
    ISysTimer *timer = nullptr;
    int fired = 0;
};

// With no signal associated, Start is refused. For a 10000 ms timer, nothing has fired at +9999
// and one raise has happened by +10001.
TEST_F(SysTimerTest, RaisesItsSignalWhenTheTimeHasPassed) {
    EXPECT_EQ(ISysTimer_Start(timer, 100), XRT_EBADPARM); // nothing to raise yet
    ASSERT_EQ(ISysTimer_AssociateSignal(timer, signal), 0);
    const uint64_t start = booted->platform->loop().now();
    ASSERT_EQ(ISysTimer_Start(timer, 10000), 0);
    runUntil(start + 9999);
    EXPECT_EQ(fired, 0);
    runUntil(start + 10001);
    EXPECT_EQ(fired, 1);
}

// Stop cancels the 100 ms timer, and the Start of 500 cancels the one of 200. So nothing has fired
// at +300 and exactly one raise has happened by +600.
TEST_F(SysTimerTest, StopRestartAndReleaseCancel) {
    ASSERT_EQ(ISysTimer_AssociateSignal(timer, signal), 0);
    const uint64_t start = booted->platform->loop().now();
    ISysTimer_Start(timer, 100);
    ISysTimer_Stop(timer);
    ISysTimer_Start(timer, 200);
    ISysTimer_Start(timer, 500); // re-armed: only this one counts
    runUntil(start + 300);
    EXPECT_EQ(fired, 0);
    runUntil(start + 600);
    EXPECT_EQ(fired, 1);
    // After firing, the signal is disarmed; without this Enable a new raise would only be latched,
    // and the check below would pass whether or not Release cancels the timer.
    ISignalCtl_Enable(ctl);
    ISysTimer_Start(timer, 100);
    ISysTimer_Release(timer);
    // Nulled so that TearDown does not release the timer a second time.
    timer = nullptr;
    booted->platform->runUntilIdle();
    EXPECT_EQ(fired, 1);
}

} // namespace
} // namespace moss
