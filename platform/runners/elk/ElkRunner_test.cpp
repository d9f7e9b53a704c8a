// An ELK run that does not finish says what holds it: a tester it waits for, another applet on
// top that never hands back, something outside the device (a partner program that stopped), or a
// case whose end was told to an applet that is not running, and which case was running.
#include "runners/elk/ElkRunner.h"

#include "testing/ElkHarness.h"
#include "testing/RecordingApplet.h"

#include <elk/IELKExt.h>
#include <gtest/gtest.h>

namespace moss::runners {
namespace {

constexpr XRTClsId kPromptFixture = 0x0F0E2010;
constexpr XRTClsId kOtherApplet = 0x0F0F0F01;

struct HeldUpCase {
    const char *what;
    bool otherAppletOnTop;
    const char *outside; // what holds the device from outside, or null
    const char *problem;
    bool caseDoneLost = false; // the case's "done" event goes to an applet that is not running
};

class ElkRunnerHeldUp : public ::testing::TestWithParam<HeldUpCase> {};

TEST_P(ElkRunnerHeldUp, SaysWhatHoldsTheRun) {
    const HeldUpCase &c = GetParam();
    testing::ElkHarness h({"elkpromptfixture"}, MOSS_ELK_FIXTURE_DEVICE_DIR);
    testing::registerRecordingApplet(h.components(), kOtherApplet, "otherapplet",
                                     std::make_shared<testing::EventJournal>());
    ElkRunRequest request{"elkpromptfixture", "-ra", 60'000, {}};
    if (c.outside) request.heldUpBy = [&c]() -> std::optional<std::string> { return std::string(c.outside); };
    ElkRunner runner(h.platform(), request);
    std::string error;
    ASSERT_TRUE(runner.start(error)) << error;
    if (c.otherAppletOnTop) {
        h.platform().loop().run({}, h.platform().loop().now() + 1000); // the prompt is up
        ASSERT_TRUE(h.start(kOtherApplet));
    }
    if (c.caseDoneLost) {
        h.platform().loop().run({}, h.platform().loop().now() + 1000);
        EXPECT_FALSE(h.platform().applets().post(XRT_POST_TOFRONT, kOtherApplet, EVT_ELK_CASE_DONE, 0, 0));
    }
    ASSERT_TRUE(runner.runToEnd(error)) << error;
    const report::RunOutcome outcome = runner.outcomeSoFar();
    std::string problems;
    for (const std::string &p : outcome.problems) problems += p + "\n";
    EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
    EXPECT_NE(problems.find("was running)"), std::string::npos) << problems;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ElkRunnerHeldUp,
    ::testing::Values(HeldUpCase{"tester", false, nullptr, "ELK did not finish: it is waiting for input"},
                      HeldUpCase{"applet", true, nullptr,
                                 "ELK did not finish: it is suspended under applet 0x0F0F0F01 of otherapplet, which "
                                 "never handed back"},
                      HeldUpCase{"partner", false, "the serial partner echohost stopped in the middle of the run",
                                 "ELK did not finish: the serial partner echohost stopped"},
                      HeldUpCase{"caseDoneLost", false, nullptr,
                                 "ELK did not finish: the case's module said the case was done to applet 0x0F0F0F01 "
                                 "of otherapplet, which is not running",
                                 true}),
    [](const auto &info) { return std::string(info.param.what); });

} // namespace
} // namespace moss::runners
