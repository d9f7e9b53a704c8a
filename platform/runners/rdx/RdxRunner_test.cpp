// The harness: verdicts, cases that end later or never, one case by name, a failing setup.
#include "runners/rdx/RdxRunner.h"

#include "testing/TestDevice.h"

#include <gtest/gtest.h>

namespace moss::runners {
namespace {

// Stands in for a test module. face must stay the first member: the harness only ever gets &face,
// and fake() turns that pointer back into the whole struct. A null cases means the full kCases
// list, and platform lets a case arm timers on the device loop.
struct FakeModule {
    IRdxTestModule face;
    IRdxHarness *harness = nullptr;
    XRTResult setupResult = XRT_SUCCESS;
    const RdxCase *cases = nullptr; // null: kCases
    int teardowns = 0;
    Platform *platform = nullptr;
};

// Works only because face sits at offset zero, so the struct and its face share one address.
FakeModule *fake(IRdxTestModule *p) { return reinterpret_cast<FakeModule *>(p); }

void passes(IRdxTestModule *m) {
    IRdxHarness_LogFormat(fake(m)->harness, "value %d of %s", 7, "x");
    IRdxHarness_EndCase(fake(m)->harness, 0);
}
void fails(IRdxTestModule *m) {
    IRdxHarness_LogLine(fake(m)->harness, "broken");
    IRdxHarness_EndCase(fake(m)->harness, 1);
}
// Ends 5000 ms of device time after it starts, so the harness must let device time pass while the
// case is open; the test expects deviceMs 5000 for this case.
void endsLater(IRdxTestModule *m) {
    FakeModule *f = fake(m);
    f->platform->loop().addTimer(5000, [f] { IRdxHarness_EndCase(f->harness, 0); });
}
// Arms nothing, so the loop goes idle with the case still open, and the harness fails it with the
// "nothing is left" reason.
void neverEnds(IRdxTestModule *) {}
// Re-arms itself every 1000 ms, so the loop never goes idle and only the case time-out ends
// KeepsTicking.
void tick(Platform *p) {
    p->loop().addTimer(1000, [p] { tick(p); });
}
void keepsTicking(IRdxTestModule *m) { tick(fake(m)->platform); }
// A second end is counted rather than ignored, so the case fails with "ended 2 times".
void endsTwice(IRdxTestModule *m) {
    IRdxHarness_EndCase(fake(m)->harness, 0);
    IRdxHarness_EndCase(fake(m)->harness, 0);
}
// Ends at once, leaving a callback queued (a store's change signal, say): it must still run.
void leavesACallback(IRdxTestModule *m) {
    FakeModule *f = fake(m);
    f->platform->loop().post([f] { IRdxHarness_LogLine(f->harness, "callback ran"); });
    IRdxHarness_EndCase(f->harness, 0);
}

// The order here is the order the expected verdicts are checked in; the null pair ends the list.
const RdxCase kCases[] = {{"Passes", passes},
                          {"Fails", fails},
                          {"EndsLater", endsLater},
                          {"NeverEnds", neverEnds},
                          {"KeepsTicking", keepsTicking},
                          {"EndsTwice", endsTwice},
                          {"LeavesACallback", leavesACallback},
                          {nullptr, nullptr}};
// Only the terminating pair, so setup succeeds but registers nothing.
const RdxCase kNoCases[] = {{nullptr, nullptr}};

// Fills every reference-count slot of the table with a constant 1, since the fake lives in the
// fixture and is never freed through the table.
uint32_t noRef(IRdxTestModule *) { return 1; }
XRTResult noQuery(IRdxTestModule *, XRTIid, void **) { return XRT_ECLASSNOTSUPPORT; }
const char *name(IRdxTestModule *) { return "fake"; }
// The line is logged before setupResult is checked, so a failing setup still leaves "setting up"
// in setupLines. On success the harness is kept with an added reference that teardown releases.
XRTResult setup(IRdxTestModule *m, IRdxHarness *h) {
    FakeModule *f = fake(m);
    IRdxHarness_LogLine(h, "setting up");
    if (f->setupResult != XRT_SUCCESS) return f->setupResult;
    f->harness = h;
    IRdxHarness_AddRef(h);
    return IRdxHarness_RegisterCases(h, f->cases ? f->cases : kCases);
}
// Counts its calls, so the tests can check that teardown runs once after the cases, after a setup
// that registered nothing, and not at all after a failed setup.
XRTResult teardown(IRdxTestModule *m) {
    FakeModule *f = fake(m);
    ++f->teardowns;
    if (f->harness) IRdxHarness_Release(f->harness);
    f->harness = nullptr;
    return XRT_SUCCESS;
}
const IRdxTestModuleVtbl kTable = {noRef, noRef, noQuery, name, setup, teardown};

class RdxRunnerTest : public ::testing::Test {
protected:
    // Each test boots a fresh platform on its own fixture device and points the fake's table and
    // platform at it.
    void SetUp() override {
        booted = testing::boot(testing::testOptions(device.root()));
        module.face.pvt = &kTable;
        module.platform = booted->platform.get();
    }
    testing::FixtureDevice device;
    std::unique_ptr<testing::BootedPlatform> booted;
    FakeModule module;
};

TEST_F(RdxRunnerTest, EveryCaseGetsAVerdict) {
    RunOptions options;
    // Shortened from the 60000 ms default, so KeepsTicking times out quickly and its reason names
    // 20000 ms.
    options.caseTimeoutMs = 20000;
    ModuleRun run = runModule(*booted->platform, &module.face, options);
    ASSERT_TRUE(run.error.empty()) << run.error;
    EXPECT_EQ(run.setupLines, std::vector<std::string>{"setting up"});
    struct Expect {
        const char *name;
        bool passed;
        const char *reason;
    } expected[] = {{"Passes", true, ""},
                    {"Fails", false, ""},
                    {"EndsLater", true, ""},
                    {"NeverEnds", false, "did not end, and nothing is left on the device that could end it"},
                    {"KeepsTicking", false, "did not end within 20000 ms of device time"},
                    {"EndsTwice", false, "ended 2 times"},
                    {"LeavesACallback", true, ""}};
    ASSERT_EQ(run.cases.size(), std::size(expected));
    for (size_t i = 0; i < run.cases.size(); ++i) {
        EXPECT_EQ(run.cases[i].name, expected[i].name);
        EXPECT_EQ(run.cases[i].passed, expected[i].passed) << expected[i].name;
        EXPECT_EQ(run.cases[i].reason, expected[i].reason) << expected[i].name;
    }
    EXPECT_EQ(run.cases[0].lines, std::vector<std::string>{"value 7 of x"});
    // EndsLater's deviceMs equals its timer delay, so device time is counted from the moment the
    // case starts.
    EXPECT_EQ(run.cases[2].deviceMs, 5000u);
    // The posted callback ran before the next case began, so its line belongs to LeavesACallback.
    EXPECT_EQ(run.cases[6].lines, std::vector<std::string>{"callback ran"});
    EXPECT_EQ(module.teardowns, 1);
}

TEST_F(RdxRunnerTest, OneCaseByNameAndUnknownNames) {
    RunOptions options;
    options.onlyCase = "Fails";
    ModuleRun run = runModule(*booted->platform, &module.face, options);
    ASSERT_EQ(run.cases.size(), 1u);
    EXPECT_EQ(run.cases[0].lines, std::vector<std::string>{"broken"});
    // The same module object is run a second time, so setup runs again and registers the cases
    // anew.
    options.onlyCase = "Nope";
    run = runModule(*booted->platform, &module.face, options);
    EXPECT_EQ(run.error, "no case named Nope");
    EXPECT_TRUE(run.cases.empty());
}

TEST_F(RdxRunnerTest, FailedSetupRunsNoCaseAndNoTeardown) {
    module.setupResult = XRT_ENOMEMORY;
    ModuleRun run = runModule(*booted->platform, &module.face, {});
    EXPECT_EQ(run.setupResult, XRT_ENOMEMORY);
    // The numeric value of XRT_ENOMEMORY appears in the message.
    EXPECT_EQ(run.error, "setup failed with error 2");
    EXPECT_TRUE(run.cases.empty());
    EXPECT_EQ(module.teardowns, 0);
}

TEST_F(RdxRunnerTest, SetupThatRegistersNoCaseFailsTheRun) {
    module.cases = kNoCases;
    ModuleRun run = runModule(*booted->platform, &module.face, {});
    EXPECT_EQ(run.error, "setup registered no cases");
    EXPECT_TRUE(run.cases.empty());
    // Setup succeeded here, so teardown still runs even though there were no cases to run.
    EXPECT_EQ(module.teardowns, 1);
}

} // namespace
} // namespace moss::runners
