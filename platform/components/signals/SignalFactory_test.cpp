// Signals: a raised signal runs its handler once from the loop; re-arming, latching, detaching.
#include "testing/TestDevice.h"

#include <xrt/ISignal.h>

#include <gtest/gtest.h>

namespace moss {
namespace {

// The context is the fixture's int, so each run of the handler adds one to runs.
void countRun(void *ctx) { ++*static_cast<int *>(ctx); }

class SignalTest : public ::testing::Test {
protected:
    // The signal is created through the "hello" module's shell. The factory is released at once
    // because the signal and its control share their own state.
    void SetUp() override {
        booted = testing::boot(testing::testOptions(device.root()));
        IShell *shell = booted->platform->module("hello")->shell();
        ISignalCBFactory *factory = nullptr;
        ASSERT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_SIGNALCBFACTORY, &factory), XRT_SUCCESS);
        ASSERT_EQ(ISignalCBFactory_CreateSignal(factory, countRun, &runs, &signal, &ctl), XRT_SUCCESS);
        ISignalCBFactory_Release(factory);
    }
    void TearDown() override {
        if (signal) ISignal_Release(signal);
        if (ctl) ISignalCtl_Release(ctl);
    }
    // Handler runs are queued on the event loop, so they happen only here.
    void run() { booted->platform->runUntilIdle(); }

    testing::FixtureDevice device;
    std::unique_ptr<testing::BootedPlatform> booted;
    ISignal *signal = nullptr;
    ISignalCtl *ctl = nullptr;
    int runs = 0;
};

// The second Set sees a run pending and adds nothing. After that run the signal is disarmed: a Set
// is latched, Enable runs it, and an Enable with nothing latched runs nothing.
TEST_F(SignalTest, RaisedSignalRunsOnceFromTheLoopUntilReEnabled) {
    ISignal_Set(signal);
    ISignal_Set(signal);
    EXPECT_EQ(runs, 0); // never inside Set
    run();
    EXPECT_EQ(runs, 1);
    ISignal_Set(signal); // disarmed: remembered
    run();
    EXPECT_EQ(runs, 1);
    ISignalCtl_Enable(ctl); // re-armed: the remembered raise runs
    run();
    EXPECT_EQ(runs, 2);
    ISignalCtl_Enable(ctl);
    run();
    EXPECT_EQ(runs, 2); // enabling alone runs nothing
    ISignal_Set(signal);
    run();
    EXPECT_EQ(runs, 3);
}

// The run queued before Detach finds the signal detached and skips the handler; after that, Set
// and Enable both fail.
TEST_F(SignalTest, DetachedOrReleasedSignalNeverRunsAgain) {
    ISignal_Set(signal);
    ISignalCtl_Detach(ctl);
    run();
    EXPECT_EQ(runs, 0);
    EXPECT_NE(ISignal_Set(signal), XRT_SUCCESS);
    EXPECT_NE(ISignalCtl_Enable(ctl), XRT_SUCCESS);
}

// Releasing both objects frees the shared state, so the queued run cannot lock its weak pointer
// and returns without calling the handler. The members are nulled so TearDown does not release
// them again.
TEST_F(SignalTest, ReleasingBothObjectsWithARunPendingIsSafe) {
    ISignal_Set(signal);
    ISignal_Release(signal);
    ISignalCtl_Release(ctl);
    signal = nullptr;
    ctl = nullptr;
    run();
    EXPECT_EQ(runs, 0);
}

// CreateSignal clears both outputs before it checks the handler, so a null handler leaves s and c
// null.
TEST_F(SignalTest, MissingOutPointersOrHandlerAreRefused) {
    IShell *shell = booted->platform->module("hello")->shell();
    ISignalCBFactory *factory = nullptr;
    ASSERT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_SIGNALCBFACTORY, &factory), XRT_SUCCESS);
    ISignal *s = nullptr;
    ISignalCtl *c = nullptr;
    EXPECT_EQ(ISignalCBFactory_CreateSignal(factory, countRun, &runs, nullptr, &c), XRT_EBADPARM);
    EXPECT_EQ(ISignalCBFactory_CreateSignal(factory, nullptr, &runs, &s, &c), XRT_EBADPARM);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(c, nullptr);
    ISignalCBFactory_Release(factory);
}

} // namespace
} // namespace moss
