/* Run control: which cases run and in what order, repeats, verdicts, waiting kinds, hand-over to
 * the user-mode applet, CLR during a run, and modules that cannot be run, on the simulator. */
#include "ElkDeviceTest.h"

#include <algorithm>
#include <cstring>

namespace elk_testing {
namespace {

// Collects the case names by following the chain from `first` through each `next`, so the vector
// keeps chain order. When the app has no test list it returns an empty vector, and the comparison
// then fails cleanly instead of dereferencing null.
std::vector<std::string> Chain(ELKApp *app)
{
    std::vector<std::string> out;
    if (!app->testList) {
        return out;
    }
    for (ELKTestEntry *e = app->testList->first; e; e = e->next) {
        out.push_back(e->name);
    }
    return out;
}

std::vector<ScriptedCase> KindCases()
{
    // Each case is named after its own kind number, for example "k13" is kind 13. The expected
    // orders below can therefore be read as orders of kinds.
    return {{"k0", 0}, {"k1", 1}, {"k3", 3}, {"k5", 5}, {"k6", 6}, {"k8", 8}, {"k13", 13}};
}

struct OrderCase {
    // When `args` is set, `runOption` is ignored.
    const char *args; /* null: no argument string, options from elk.cfg */
    int32_t runOption;
    std::vector<std::string> order;
};

void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << (c.args ? c.args : "no args, run option ") << (c.args ? "" : std::to_string(c.runOption));
}

class OrderTest : public ElkDeviceTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderTest, ChoosesByRunFlagsAndOrdersByGroup)
{
    const OrderCase &c = GetParam();
    script(KindCases());
    // The test config is written before the start, so a run that reads it at start sees these
    // entries.
    writeTestConfig({{1000, "Alpha:k0:k6:"}, {100, "1"}, {101, "1"}, {102, "1"}});
    if (!c.args) {
        // Six raw int32 words become the whole of elk.cfg, and the second word carries the case's
        // run option. Cases with an argument string keep whatever elk.cfg the fixture leaves.
        int32_t rec[6] = {0, c.runOption, 1, 0, 4, 0};
        writeFile(ELK_FILE_CFG, std::string((const char *)rec, sizeof(rec)));
    }
    // The chain is read straight after the start with no `run()`, so it is the list as chosen and
    // ordered at start, before any case has run.
    ASSERT_TRUE(startNow(kKernelApplet, c.args));
    EXPECT_EQ(Chain(app()), c.order);
}

// The two stored-option rows give the same chains as "-ru" (option 2) and "-ri" (option 1). "-rs
// alpha,*" in lower case selects the same seven cases as "-rs Alpha".
INSTANTIATE_TEST_SUITE_P(Run, OrderTest,
                         ::testing::Values(OrderCase{"-ra", 0, {"k1", "k5", "k6", "k0", "k3", "k8", "k13"}},
                                           OrderCase{"-ri", 0, {"k1", "k5", "k6", "k8"}},
                                           OrderCase{"-ru", 0, {"k5", "k0", "k3", "k13"}},
                                           OrderCase{"-rs Alpha,k3,k8", 0, {"k5", "k3", "k8"}},
                                           OrderCase{"-rs Alpha", 0, {"k1", "k5", "k6", "k0", "k3", "k8", "k13"}},
                                           OrderCase{"-rs alpha,*", 0, {"k1", "k5", "k6", "k0", "k3", "k8", "k13"}},
                                           OrderCase{"-rc", 0, {"k5", "k0", "k8"}},
                                           OrderCase{nullptr, 2, {"k5", "k0", "k3", "k13"}},
                                           OrderCase{nullptr, 1, {"k1", "k5", "k6", "k8"}}));

// `listRepeat` repeats the whole list and `firstRepeat` repeats entry "a" alone. A list repeat of
// 0 still runs the list once, as the {0, 2} row shows.
struct RepeatCase {
    uint16_t listRepeat;
    uint16_t firstRepeat;
    std::vector<std::string> ran;
};

void PrintTo(const RepeatCase &c, std::ostream *os)
{
    *os << "list x" << c.listRepeat << ", first x" << c.firstRepeat;
}

class RepeatTest : public ElkDeviceTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatTest, RunsListAndEntriesAsOftenAsAsked)
{
    const RepeatCase &c = GetParam();
    // The second argument to `script` is the list repeat. It is applied to the whole module list,
    // while `firstRepeat` rides on the entry itself.
    script({{"a", ELK_KIND_AUTO, Action::Nothing, c.firstRepeat}, {"b", ELK_KIND_AUTO}}, c.listRepeat);
    ASSERT_TRUE(startRecording(kKernelApplet, "-ra"));
    run();
    std::vector<std::string> expected;
    for (auto &n : c.ran) {
        expected.push_back("Alpha:" + n);
    }
    // The module is aborted once, after every repeat, so "abort:Alpha" appears only at the end.
    expected.push_back("abort:Alpha");
    EXPECT_EQ(Scripts().ranCases, expected);
    EXPECT_FALSE(running());
    // However many repeats there are, the run ends with exactly one run-over post to the test
    // agent.
    EXPECT_EQ(posts(EVT_ELK_RUN_OVER, XRTCLSID_TESTAGENT), 1);
}

INSTANTIATE_TEST_SUITE_P(Run, RepeatTest,
                         ::testing::Values(RepeatCase{3, 1, {"a", "b", "a", "b", "a", "b"}},
                                           RepeatCase{0, 2, {"a", "a", "b"}},
                                           RepeatCase{2, 2, {"a", "a", "b", "a", "a", "b"}}));

struct VerdictCase {
    const char *what;
    int32_t kind;
    std::vector<uint16_t> commands;
    bool hookTakes;
    std::vector<std::string> ran;
    // An empty `moduleLog` means no RESULT line is kept at all.
    std::vector<std::string> moduleLog; /* the results the log keeps, as "RESULT <STATUS>" */
};

void PrintTo(const VerdictCase &c, std::ostream *os)
{
    *os << c.what;
}

class VerdictTest : public ElkDeviceTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictTest, VerdictsMoveOnOrRepeat)
{
    const VerdictCase &c = GetParam();
    // A wait-verdict case is scripted to resume itself. Its verdict is therefore asked for only
    // after the case has ended on its own.
    script({{"v", c.kind, c.kind == ELK_KIND_WAIT_VERDICT ? Action::Resume : Action::Nothing}, {"w", ELK_KIND_AUTO}});
    // When the hook takes the verdicts, the log keeps no RESULT line (the "hook takes the verdict"
    // row expects an empty log).
    Scripts().scripts[kOwnModule].hookTakesVerdicts = c.hookTakes;
    ASSERT_TRUE(startRecording(kKernelApplet, "-ra"));
    run();
    for (uint16_t cmd : c.commands) {
        ASSERT_NE(app(), nullptr) << c.what;
        ASSERT_EQ(app()->runState, ELK_RS_VERDICT) << c.what;
        EXPECT_TRUE(View(app()->menu).active);
        send(EVT_COMMAND, cmd);
        // The retry flag is set on the module before the case runs again, and it is checked before
        // `run()` lets the case start.
        if (cmd == ELK_CMD_RETRY) {
            EXPECT_TRUE(IELKEXT_IsRetry(app()->testModule));
        }
        run();
    }
    std::vector<std::string> expected;
    for (auto &n : c.ran) {
        expected.push_back("Alpha:" + n);
    }
    expected.push_back("abort:Alpha");
    EXPECT_EQ(Scripts().ranCases, expected) << c.what;
    std::vector<std::string> log;
    for (auto &r : sessionRecords("alpha")) {
        // Only lines beginning "RESULT " are kept, cut at the first space after index 7. For
        // example, "RESULT FAILED 12" becomes "RESULT FAILED". With no later space, `find` gives
        // npos and the whole line is kept.
        if (r.rfind("RESULT ", 0) == 0) {
            log.push_back(r.substr(0, r.find(' ', 7)));
        }
    }
    EXPECT_EQ(log, c.moduleLog) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Run, VerdictTest,
    ::testing::Values(
        VerdictCase{"pass", ELK_KIND_VERDICT, {ELK_CMD_PASS}, false, {"v", "w"}, {"RESULT SUCCESS"}},
        VerdictCase{"fail", ELK_KIND_VERDICT, {ELK_CMD_FAIL}, false, {"v", "w"}, {"RESULT FAILED"}},
        VerdictCase{"retry then pass: the first try is discarded",
                    ELK_KIND_VERDICT,
                    {ELK_CMD_RETRY, ELK_CMD_PASS},
                    false,
                    {"v", "v", "w"},
                    {"RESULT SUCCESS"}},
        VerdictCase{
            "hook takes the verdict", ELK_KIND_VERDICT, {ELK_CMD_RETRY, ELK_CMD_FAIL}, true, {"v", "v", "w"}, {}},
        VerdictCase{
            "after the case's own end", ELK_KIND_WAIT_VERDICT, {ELK_CMD_PASS}, false, {"v", "w"}, {"RESULT SUCCESS"}}));

TEST_F(ElkDeviceTest, RetryDoesNotCountTheCaseAgain)
{
    script({{"v", ELK_KIND_VERDICT}, {"w", ELK_KIND_VERDICT}});
    ASSERT_TRUE(startRecording(kKernelApplet, "-ra"));
    run();
    // The count is 1 as soon as the first case waits for its verdict. It stays 1 across Retry and
    // becomes 2 only when Pass moves on to "w", which also clears the retry flag.
    EXPECT_EQ(app()->casesRun, 1);
    send(EVT_COMMAND, ELK_CMD_RETRY);
    run();
    EXPECT_EQ(app()->casesRun, 1);
    send(EVT_COMMAND, ELK_CMD_PASS);
    run();
    EXPECT_EQ(app()->casesRun, 2);
    EXPECT_FALSE(IELKEXT_IsRetry(app()->testModule));
}

TEST_F(ElkDeviceTest, ContinueKindsOfferContinueAndWaitForTheModule)
{
    script({{"c", ELK_KIND_CONTINUE}});
    ASSERT_TRUE(startRecording(kKernelApplet, "-ra"));
    run();
    ASSERT_NE(app(), nullptr);
    MenuView menu = View(app()->menu);
    ASSERT_EQ(menu.labels.size(), 2u);
    // Menu labels are read as "id:text", so these checks compare the command id before the first
    // colon: Continue first, Retry second.
    EXPECT_EQ(menu.labels[0].substr(0, menu.labels[0].find(':')), std::to_string(ELK_CMD_CONTINUE));
    EXPECT_EQ(menu.labels[1].substr(0, menu.labels[1].find(':')), std::to_string(ELK_CMD_RETRY));
    send(EVT_COMMAND, ELK_CMD_CONTINUE);
    run();
    EXPECT_TRUE(running()); /* Continue leaves the end to the module */
    IELKEXT_ResumeTest(app()->testModule);
    run();
    EXPECT_FALSE(running());
}

TEST_F(ElkDeviceTest, HeldVerdictShowsOnSelect)
{
    // The last scripted value (1) makes the verdict wait in the held state with an inactive menu,
    // until Select brings it up.
    script({{"h", ELK_KIND_VERDICT, Action::Nothing, 1, 1}});
    ASSERT_TRUE(startRecording(kKernelApplet, "-ra"));
    run();
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(app()->runState, ELK_RS_VERDICT_HELD);
    EXPECT_FALSE(View(app()->menu).active);
    EXPECT_TRUE(send(EVT_KEY, ELK_KEY_SELECT));
    EXPECT_EQ(app()->runState, ELK_RS_VERDICT);
    EXPECT_TRUE(View(app()->menu).active);
}

struct PrefCase {
    const char *args;
    size_t size;
};

void PrintTo(const PrefCase &c, std::ostream *os)
{
    *os << (c.args ? c.args : "no args");
}

class PrefSizeTest : public ElkDeviceTest, public ::testing::WithParamInterface<PrefCase> {};

TEST_P(PrefSizeTest, ResumeRecordLivesWhileTheCaseRuns)
{
    script({{"saved", ELK_KIND_SAVE_WAIT}});
    ASSERT_TRUE(startRecording(kKernelApplet, GetParam().args));
    run();
    ASSERT_NE(app(), nullptr);
    ASSERT_EQ(app()->runState, ELK_RS_WAIT_SAVED);
    // The size with arguments is 44, plus the 7 characters of "-ra -lf", plus 1. Without an
    // argument string the file is 40 bytes.
    EXPECT_EQ(readFile(ELK_FILE_PREF).size(), GetParam().size);
    EXPECT_EQ(posts(EVT_ELK_PREF_SAVED, XRTCLSID_TESTAGENT), 1);
    /* What was logged before the record reached the file: the device may go away now. */
    auto records = sessionRecords("alpha");
    ASSERT_GE(records.size(), 2u);
    // The record at index 1 must already begin "RUN kernel " while the case waits, before it is
    // resumed.
    EXPECT_EQ(records[1].substr(0, 11), "RUN kernel ");
    IELKEXT_ResumeTest(app()->testModule);
    run();
    // Once the saved case resumes and the run ends, the resume record file is gone.
    EXPECT_FALSE(exists(ELK_FILE_PREF));
}

INSTANTIATE_TEST_SUITE_P(Pref, PrefSizeTest, ::testing::Values(PrefCase{nullptr, 40}, PrefCase{"-ra -lf", 44 + 7 + 1}));

struct HandOverCase {
    const char *args;
    ELKConfig cfg;
    const char *userArgs; /* null: the user-mode applet is not started */
};

void PrintTo(const HandOverCase &c, std::ostream *os)
{
    *os << (c.args ? c.args : "stored options") << " -> " << (c.userArgs ? c.userArgs : "no hand-over");
}

class HandOverTest : public ElkDeviceTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTest, KernelRunHandsTheRestToTheUserModeApplet)
{
    const HandOverCase &c = GetParam();
    script({{"a", ELK_KIND_AUTO}});
    // The case's `ELKConfig` is written byte for byte as elk.cfg before the start.
    writeFile(ELK_FILE_CFG, std::string((const char *)&c.cfg, sizeof(c.cfg)));
    writeTestConfig({{100, "0"}});
    ASSERT_TRUE(startRecording(kKernelApplet, c.args));
    if (c.userArgs) {
        // Runs the loop only until the user-mode applet is up or the harness limit passes, so the
        // kernel-mode applet's state can be checked mid hand-over.
        h.platform().loop().run([&] { return running(kUserApplet); }, moss::testing::ElkHarness::kRunLimitMs);
        ASSERT_TRUE(running(kUserApplet));
        EXPECT_EQ(StartArgs()[kUserApplet], std::vector<std::string>{c.userArgs});
        ASSERT_NE(app(), nullptr);
        EXPECT_EQ(app()->menuState, ELK_MS_USERMODE);
        // While the user-mode applet holds the run, nothing has posted run-over yet.
        EXPECT_EQ(posts(EVT_ELK_RUN_OVER), 0);
        /* The user-mode run ends; the kernel-mode applet, resumed, leaves. */
        run();
        EXPECT_FALSE(running(kUserApplet));
    } else {
        run();
        EXPECT_EQ(StartArgs().count(kUserApplet), 0u);
        EXPECT_EQ(posts(EVT_ELK_RUN_OVER, XRTCLSID_TESTAGENT), 1);
    }
    EXPECT_FALSE(running());
}

// The expected user-mode strings keep their double spaces, so the stored-option rows also pin down
// how the argument string is joined.
INSTANTIATE_TEST_SUITE_P(Run, HandOverTest,
                         ::testing::Values(HandOverCase{"-ra -du", ELKConfig{}, "-ra -du -al"},
                                           HandOverCase{"-ra", ELKConfig{},
                                                        nullptr}, /* options reset the mode to kernel */
                                           HandOverCase{nullptr, ELKConfig{1, 2, 0, 3, 5, 0}, "-sm -lf -ru  -al"},
                                           HandOverCase{nullptr, ELKConfig{0, 0, 0, 3, 4, 0}, "-ss -la -ra  -al"},
                                           HandOverCase{nullptr, ELKConfig{0, 1, 0, 0, 0, 1}, "-rc  -al"},
                                           HandOverCase{nullptr, ELKConfig{0, 0, 1, 0, 4, 0}, nullptr}));

TEST_F(ElkDeviceTest, UserModeApplicationThatCannotStartIsAFatalError)
{
    script({{"a", ELK_KIND_AUTO}});
    declareUserApplet = false; /* the platform cannot start it */
    ASSERT_TRUE(start(kKernelApplet, "-ra -du"));
    run();
    /* The error stays until the tester leaves with "Exit". */
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(Text(app()->promptText), "Unable to start ELK in user mode.");
    // Command 0 picks the prompt's first button.
    send(EVT_COMMAND, 0);
    run();
    EXPECT_FALSE(running());
}

TEST_F(ElkDeviceTest, UserModeAppletPassesOverModulesWithoutTheFlag)
{
    script({{"x", ELK_KIND_AUTO}}, 1, 0x0B000001, "Beta");
    script({{"x", ELK_KIND_AUTO}}, 1, 0x0B000002, "Delta");
    script({{"x", ELK_KIND_AUTO}}, 1, 0x0B000003, "Gamma");
    ELKApp *app = bareApplet({"Beta", "Delta", "Gamma"}, kUserApplet);
    recordPosts();
    // Entry 1 is Delta. Clearing its user-mode flag makes the user-mode applet pass it over, so
    // only Beta and Gamma run and are aborted.
    app->modules->entries[1].userMode = 0;
    ASSERT_TRUE(ELKApp_ParseArgs(app, "-ra"));
    app->cfg.mode = ELK_MODE_BOTH;
    app->continueNext = 1;
    ELKUI_CreateObjects(app);
    app->menuState = ELK_MS_RUNNING;
    ELKTest_StartRun(app, ELK_MS_TESTS, 0);
    run();
    EXPECT_EQ(Scripts().ranCases, (std::vector<std::string>{"Beta:x", "abort:Beta", "Gamma:x", "abort:Gamma"}));
    // A user-mode run reports its end to the user test agent, not to the test agent.
    EXPECT_EQ(posts(EVT_ELK_RUN_OVER, XRTCLSID_USERTESTAGENT), 1);
}

TEST_F(ElkDeviceTest, ModulesThatCannotRunAreSkipped)
{
    /* Beta (0x0B000001) is not on the device. */
    script({{"x", ELK_KIND_AUTO}}, 1, 0x0B000002, "Delta");
    // With no list, Delta's start fails, yet the module is still aborted, as "abort:Delta" shows.
    Scripts().scripts[0x0B000002].noList = true;
    script({{"x", ELK_KIND_AUTO}}, 1, 0x0B000003, "Gamma");
    ELKApp *app = bareApplet({"Beta", "Delta", "Gamma"});
    ASSERT_TRUE(ELKApp_ParseArgs(app, "-ra"));
    app->continueNext = 1;
    ELKUI_CreateObjects(app);
    app->menuState = ELK_MS_RUNNING;
    ELKTest_StartRun(app, ELK_MS_TESTS, 0);
    run();
    // A module that is not on the device fails to load. It is reported by status with its code and
    // traced once as a diagnostic event, and the run still goes on to Gamma.
    EXPECT_TRUE(statusSeen("Load failed Beta (0x00000003)"));
    EXPECT_TRUE(statusSeen("Delta StartTest failed"));
    EXPECT_EQ(Scripts().ranCases, (std::vector<std::string>{"abort:Delta", "Gamma:x", "abort:Gamma"}));
    EXPECT_EQ(traced("diag_event code=9 class=0x0B000001 value=3"), 1u);
}

struct ClrCase {
    int32_t kind;
    int runOverPosts;
    int abortedPosts;
};

void PrintTo(const ClrCase &c, std::ostream *os)
{
    *os << "kind " << c.kind;
}

class ClrTest : public ElkDeviceTest, public ::testing::WithParamInterface<ClrCase> {};

TEST_P(ClrTest, ClrAbortsTheWholeRun)
{
    script({{"c", GetParam().kind}, {"never", ELK_KIND_AUTO}});
    ASSERT_TRUE(startRecording(kKernelApplet, "-ra"));
    run();
    ASSERT_TRUE(running());
    // Clr is handled inside the key dispatch: before any `run()`, the case is aborted, the module
    // pointer is cleared and no shell timer is left pending.
    EXPECT_TRUE(send(EVT_KEY, ELK_KEY_CLR));
    EXPECT_EQ(Scripts().ranCases, (std::vector<std::string>{"Alpha:c", "abort:Alpha"}));
    EXPECT_EQ(app()->testModule, nullptr);
    EXPECT_EQ(h.platform().shellTimers().pendingTimers(), 0u);
    run();
    EXPECT_FALSE(running());
    EXPECT_EQ(posts(EVT_ELK_RUN_OVER, XRTCLSID_TESTAGENT), GetParam().runOverPosts);
    EXPECT_EQ(posts(EVT_ELK_RUN_ABORTED, XRTCLSID_TESTAGENT), GetParam().abortedPosts);
}

// All three kinds post run-over once, and only the save-wait kind also posts run-aborted.
INSTANTIATE_TEST_SUITE_P(Run, ClrTest,
                         ::testing::Values(ClrCase{ELK_KIND_SAVE_WAIT, 1, 1}, ClrCase{ELK_KIND_VERDICT, 1, 0},
                                           ClrCase{ELK_KIND_AUTO_WAIT, 1, 0}));

TEST_F(ElkDeviceTest, FullFileSystemEndsTheRunWithAFatalError)
{
    script({{"a", ELK_KIND_AUTO}});
    install();
    h.setDeviceFull(true);
    ASSERT_TRUE(startNow(kKernelApplet, "-ra"));
    ASSERT_NE(app()->prompt, nullptr);
    EXPECT_EQ(Text(app()->promptText), "MOSS File System Full");
    // Command 0 is the error prompt's only button.
    send(EVT_COMMAND, 0); /* "Exit" */
    run();
    EXPECT_FALSE(running());
    // Either no case ran before the full device stopped the run, or the module was aborted last.
    EXPECT_TRUE(Scripts().ranCases.empty() || Scripts().ranCases.back() == "abort:Alpha");
}

struct PercentCase {
    int32_t done, total, percent;
};

void PrintTo(const PercentCase &c, std::ostream *os)
{
    *os << c.done << "/" << c.total;
}

// This test needs no device fixture: the percentage is a plain function of its two arguments.
class PercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTest, NeverDividesByZero)
{
    EXPECT_EQ(ELKTest_Percent(GetParam().done, GetParam().total), GetParam().percent);
}

// Worked values: 3 of 4 gives 75, 9 of 4 is capped at 100, a negative count gives 0, and a total
// of 0 gives 0 whatever the count.
INSTANTIATE_TEST_SUITE_P(Run, PercentTest,
                         ::testing::Values(PercentCase{0, 0, 0}, PercentCase{3, 0, 0}, PercentCase{3, 4, 75},
                                           PercentCase{9, 4, 100}, PercentCase{-1, 4, 0}));

TEST_F(ElkDeviceTest, ModuleWithNoCasesToRunFinishesAtOnce)
{
    // An empty script gives the module no cases. The refresh event is then enough to end the run
    // with only the abort record.
    script({});
    ASSERT_TRUE(startNow(kKernelApplet, "-ra"));
    send(EVT_ELK_REFRESH);
    run();
    EXPECT_EQ(Scripts().ranCases, std::vector<std::string>{"abort:Alpha"});
    EXPECT_FALSE(running());
}

} // namespace
} // namespace elk_testing
