/* Run control: which cases run and in what order, repeats, verdicts, waiting kinds, hand-over to
 * the user-mode applet, CLR during a run, and modules that cannot be run. */
#include "ElkTestSupport.h"

namespace elk_testing {
namespace {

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
    return {{"k0", 0}, {"k1", 1}, {"k3", 3}, {"k5", 5}, {"k6", 6}, {"k8", 8}, {"k13", 13}};
}

struct OrderCase {
    const char *args; /* null: no argument string, options from elk.cfg */
    int32_t runOption;
    std::vector<std::string> order;
};

void PrintTo(const OrderCase &c, std::ostream *os) { *os << (c.args ? c.args : "no args, run option ") << (c.args ? "" : std::to_string(c.runOption)); }

class OrderTest : public ElkTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderTest, ChoosesByRunFlagsAndOrdersByGroup)
{
    const OrderCase &c = GetParam();
    script(KindCases());
    p.resStrings[{ELK_FILE_TESTCONFIG, 1000}] = u"Alpha:k0:k6:";
    p.resStrings[{ELK_FILE_TESTCONFIG, 100}] = u"1";
    p.resStrings[{ELK_FILE_TESTCONFIG, 101}] = u"1";
    p.resStrings[{ELK_FILE_TESTCONFIG, 102}] = u"1";
    if (!c.args) {
        int32_t rec[6] = {0, c.runOption, 1, 0, 4, 0};
        p.writeFile(ELK_FILE_CFG, std::string((const char *)rec, sizeof(rec)));
    }
    ASSERT_TRUE(p.start(kKernelApplet, c.args));
    EXPECT_EQ(Chain(p.app()), c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Run, OrderTest,
    ::testing::Values(OrderCase{"-ra", 0, {"k1", "k5", "k6", "k0", "k3", "k8", "k13"}},
                      OrderCase{"-ri", 0, {"k1", "k5", "k6", "k8"}},
                      OrderCase{"-ru", 0, {"k5", "k0", "k3", "k13"}},
                      OrderCase{"-rs Alpha,k3,k8", 0, {"k5", "k3", "k8"}},
                      OrderCase{"-rs Alpha", 0, {"k1", "k5", "k6", "k0", "k3", "k8", "k13"}},
                      OrderCase{"-rs alpha,*", 0, {"k1", "k5", "k6", "k0", "k3", "k8", "k13"}},
                      OrderCase{"-rc", 0, {"k5", "k0", "k8"}},
                      OrderCase{nullptr, 2, {"k5", "k0", "k3", "k13"}},
                      OrderCase{nullptr, 1, {"k1", "k5", "k6", "k8"}}));

struct RepeatCase {
    uint16_t listRepeat;
    uint16_t firstRepeat;
    std::vector<std::string> ran;
};

void PrintTo(const RepeatCase &c, std::ostream *os) { *os << "list x" << c.listRepeat << ", first x" << c.firstRepeat; }

class RepeatTest : public ElkTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatTest, RunsListAndEntriesAsOftenAsAsked)
{
    const RepeatCase &c = GetParam();
    script({{"a", ELK_KIND_AUTO, Action::Nothing, c.firstRepeat}, {"b", ELK_KIND_AUTO}}, c.listRepeat);
    ASSERT_TRUE(p.start(kKernelApplet, "-ra"));
    p.run();
    std::vector<std::string> expected;
    for (auto &n : c.ran) {
        expected.push_back("Alpha:" + n);
    }
    expected.push_back("abort:Alpha");
    EXPECT_EQ(p.ranCases, expected);
    EXPECT_FALSE(p.appletAlive());
    EXPECT_EQ(p.posts(EVT_ELK_RUN_OVER, XRTCLSID_TESTAGENT), 1);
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
    std::vector<std::string> moduleLog; /* LogStatus/Discard calls as "op:a" */
};

void PrintTo(const VerdictCase &c, std::ostream *os) { *os << c.what; }

class VerdictTest : public ElkTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictTest, VerdictsMoveOnOrRepeat)
{
    const VerdictCase &c = GetParam();
    script({{"v", c.kind, c.kind == ELK_KIND_WAIT_VERDICT ? Action::Resume : Action::Nothing}, {"w", ELK_KIND_AUTO}});
    p.scripts[kOwnModule].hookTakesVerdicts = c.hookTakes;
    ASSERT_TRUE(p.start(kKernelApplet, "-ra"));
    p.run();
    for (uint16_t cmd : c.commands) {
        ASSERT_EQ(p.app()->runState, ELK_RS_VERDICT) << c.what;
        FakeMenuState *menu = p.lastMenu(XRTCLSID_SOFTKEYCTL);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->active);
        p.send(EVT_COMMAND, cmd);
        if (cmd == ELK_CMD_RETRY) {
            EXPECT_TRUE(IELKEXT_IsRetry(p.app()->testModule));
        }
        p.run();
    }
    std::vector<std::string> expected;
    for (auto &n : c.ran) {
        expected.push_back("Alpha:" + n);
    }
    expected.push_back("abort:Alpha");
    EXPECT_EQ(p.ranCases, expected) << c.what;
    std::vector<std::string> log;
    for (auto &call : p.logCalls) {
        if (call.op == "LogStatus" || call.op == "Discard") {
            log.push_back(call.op + ":" + std::to_string(call.a));
        }
    }
    EXPECT_EQ(log, c.moduleLog) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Run, VerdictTest,
    ::testing::Values(
        VerdictCase{"pass", ELK_KIND_VERDICT, {ELK_CMD_PASS}, false, {"v", "w"}, {"LogStatus:1"}},
        VerdictCase{"fail", ELK_KIND_VERDICT, {ELK_CMD_FAIL}, false, {"v", "w"}, {"LogStatus:2"}},
        VerdictCase{"retry then pass", ELK_KIND_VERDICT, {ELK_CMD_RETRY, ELK_CMD_PASS}, false, {"v", "v", "w"},
                    {"Discard:0", "LogStatus:1"}},
        VerdictCase{"hook takes the verdict", ELK_KIND_VERDICT, {ELK_CMD_RETRY, ELK_CMD_FAIL}, true, {"v", "v", "w"}, {}},
        VerdictCase{"after the case's own end", ELK_KIND_WAIT_VERDICT, {ELK_CMD_PASS}, false, {"v", "w"},
                    {"LogStatus:1"}}));

TEST_F(ElkTest, RetryDoesNotCountTheCaseAgain)
{
    script({{"v", ELK_KIND_VERDICT}, {"w", ELK_KIND_VERDICT}});
    ASSERT_TRUE(p.start(kKernelApplet, "-ra"));
    p.run();
    EXPECT_EQ(p.app()->casesRun, 1);
    p.send(EVT_COMMAND, ELK_CMD_RETRY);
    p.run();
    EXPECT_EQ(p.app()->casesRun, 1);
    p.send(EVT_COMMAND, ELK_CMD_PASS);
    p.run();
    EXPECT_EQ(p.app()->casesRun, 2);
    EXPECT_FALSE(IELKEXT_IsRetry(p.app()->testModule));
}

TEST_F(ElkTest, ContinueKindsOfferContinueAndWaitForTheModule)
{
    script({{"c", ELK_KIND_CONTINUE}});
    ASSERT_TRUE(p.start(kKernelApplet, "-ra"));
    p.run();
    FakeMenuState *menu = p.lastMenu(XRTCLSID_SOFTKEYCTL);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 2u);
    EXPECT_EQ(menu->items[0].id, ELK_CMD_CONTINUE);
    EXPECT_EQ(menu->items[1].id, ELK_CMD_RETRY);
    p.send(EVT_COMMAND, ELK_CMD_CONTINUE);
    p.run();
    EXPECT_TRUE(p.appletAlive()); /* Continue leaves the end to the module */
    IELKEXT_ResumeTest(p.app()->testModule);
    p.run();
    EXPECT_FALSE(p.appletAlive());
}

TEST_F(ElkTest, HeldVerdictShowsOnSelect)
{
    script({{"h", ELK_KIND_VERDICT, Action::Nothing, 1, 1}});
    ASSERT_TRUE(p.start(kKernelApplet, "-ra"));
    p.run();
    EXPECT_EQ(p.app()->runState, ELK_RS_VERDICT_HELD);
    EXPECT_FALSE(p.lastMenu(XRTCLSID_SOFTKEYCTL)->active);
    EXPECT_TRUE(p.send(EVT_KEY, ELK_KEY_SELECT));
    EXPECT_EQ(p.app()->runState, ELK_RS_VERDICT);
    EXPECT_TRUE(p.lastMenu(XRTCLSID_SOFTKEYCTL)->active);
}

struct PrefCase {
    const char *args;
    size_t size;
};

void PrintTo(const PrefCase &c, std::ostream *os) { *os << (c.args ? c.args : "no args"); }

class PrefSizeTest : public ElkTest, public ::testing::WithParamInterface<PrefCase> {};

TEST_P(PrefSizeTest, ResumeRecordLivesWhileTheCaseRuns)
{
    script({{"saved", ELK_KIND_SAVE_WAIT}});
    ASSERT_TRUE(p.start(kKernelApplet, GetParam().args));
    p.run();
    ASSERT_EQ(p.app()->runState, ELK_RS_WAIT_SAVED);
    EXPECT_EQ(p.readFile(ELK_FILE_PREF).size(), GetParam().size);
    EXPECT_EQ(p.posts(EVT_ELK_PREF_SAVED, XRTCLSID_TESTAGENT), 1);
    EXPECT_EQ(p.callsOf("Flush").size(), 2u); /* before the record and before the case */
    IELKEXT_ResumeTest(p.app()->testModule);
    p.run();
    EXPECT_FALSE(p.exists(ELK_FILE_PREF));
}

INSTANTIATE_TEST_SUITE_P(Pref, PrefSizeTest,
                         ::testing::Values(PrefCase{nullptr, 40}, PrefCase{"-ra -lf", 44 + 7 + 1}));

struct HandOverCase {
    const char *args;
    ELKConfig cfg;
    const char *userArgs; /* null: the user-mode applet is not started */
};

void PrintTo(const HandOverCase &c, std::ostream *os) { *os << (c.args ? c.args : "stored options") << " -> " << (c.userArgs ? c.userArgs : "no hand-over"); }

class HandOverTest : public ElkTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTest, KernelRunHandsTheRestToTheUserModeApplet)
{
    const HandOverCase &c = GetParam();
    script({{"a", ELK_KIND_AUTO}});
    p.writeFile(ELK_FILE_CFG, std::string((const char *)&c.cfg, sizeof(c.cfg)));
    p.writeFile(ELK_FILE_TESTCONFIG, "present");
    ASSERT_TRUE(p.start(kKernelApplet, c.args));
    p.run();
    if (c.userArgs) {
        ASSERT_EQ(p.started.size(), 1u);
        EXPECT_EQ(p.started[0].first, kUserApplet);
        EXPECT_EQ(p.started[0].second, c.userArgs);
        EXPECT_EQ(p.app()->menuState, ELK_MS_USERMODE);
        EXPECT_EQ(p.posts(EVT_ELK_RUN_OVER), 0);
        /* The user-mode run is over: the kernel-mode applet is resumed and leaves. */
        p.send(EVT_APP_RESUME);
        p.run();
    } else {
        EXPECT_TRUE(p.started.empty());
        EXPECT_EQ(p.posts(EVT_ELK_RUN_OVER, XRTCLSID_TESTAGENT), 1);
    }
    EXPECT_FALSE(p.appletAlive());
}

INSTANTIATE_TEST_SUITE_P(
    Run, HandOverTest,
    ::testing::Values(HandOverCase{"-ra -du", ELKConfig{}, "-ra -du -al"},
                      HandOverCase{"-ra", ELKConfig{}, nullptr}, /* options reset the mode to kernel */
                      HandOverCase{nullptr, ELKConfig{1, 2, 0, 3, 5, 0}, "-sm -lf -ru  -al"},
                      HandOverCase{nullptr, ELKConfig{0, 0, 0, 3, 4, 0}, "-ss -la -ra  -al"},
                      HandOverCase{nullptr, ELKConfig{0, 1, 0, 0, 0, 1}, "-rc  -al"},
                      HandOverCase{nullptr, ELKConfig{0, 0, 1, 0, 4, 0}, nullptr}));

TEST_F(ElkTest, UserModeApplicationThatCannotStartIsAFatalError)
{
    script({{"a", ELK_KIND_AUTO}});
    p.startAppletResult = XRT_EFAILED;
    ASSERT_TRUE(p.start(kKernelApplet, "-ra -du"));
    p.run();
    ASSERT_EQ(p.started.size(), 1u);
    EXPECT_NE(std::find(p.shownTexts.begin(), p.shownTexts.end(), "Unable to start ELK in user mode."),
              p.shownTexts.end());
}

TEST_F(ElkTest, UserModeAppletPassesOverModulesWithoutTheFlag)
{
    ELKApp *app = bareApplet({"Beta", "Delta", "Gamma"}, kUserApplet);
    script({{"x", ELK_KIND_AUTO}}, 1, 0x0B000001, "Beta");
    script({{"x", ELK_KIND_AUTO}}, 1, 0x0B000002, "Delta");
    script({{"x", ELK_KIND_AUTO}}, 1, 0x0B000003, "Gamma");
    app->modules->entries[1].userMode = 0;
    ASSERT_TRUE(ELKApp_ParseArgs(app, "-ra"));
    app->cfg.mode = ELK_MODE_BOTH;
    app->continueNext = 1;
    ELKUI_CreateObjects(app);
    app->menuState = ELK_MS_RUNNING;
    ELKTest_StartRun(app, ELK_MS_TESTS, 0);
    p.run();
    EXPECT_EQ(p.ranCases, (std::vector<std::string>{"Beta:x", "abort:Beta", "Gamma:x", "abort:Gamma"}));
    EXPECT_EQ(p.posts(EVT_ELK_RUN_OVER, XRTCLSID_USERTESTAGENT), 1);
    EXPECT_FALSE(p.appletAlive());
}

TEST_F(ElkTest, ModulesThatCannotRunAreSkipped)
{
    ELKApp *app = bareApplet({"Beta", "Delta", "Gamma"});
    p.refuseClasses.insert(0x0B000001);
    script({{"x", ELK_KIND_AUTO}}, 1, 0x0B000002, "Delta");
    p.scripts[0x0B000002].noList = true;
    script({{"x", ELK_KIND_AUTO}}, 1, 0x0B000003, "Gamma");
    ASSERT_TRUE(ELKApp_ParseArgs(app, "-ra"));
    app->continueNext = 1;
    ELKUI_CreateObjects(app);
    app->menuState = ELK_MS_RUNNING;
    ELKTest_StartRun(app, ELK_MS_TESTS, 0);
    p.run();
    EXPECT_TRUE(statusSeen("Load failed Beta (0x00000003)"));
    EXPECT_TRUE(statusSeen("Delta StartTest failed"));
    EXPECT_EQ(p.ranCases, (std::vector<std::string>{"abort:Delta", "Gamma:x", "abort:Gamma"}));
    ASSERT_FALSE(p.diags.empty());
    EXPECT_TRUE(std::find(p.diags.begin(), p.diags.end(), std::make_tuple(9u, 0x0B000001u, 3u)) != p.diags.end());
}

struct ClrCase {
    int32_t kind;
    int runOverPosts;
    int abortedPosts;
};

void PrintTo(const ClrCase &c, std::ostream *os) { *os << "kind " << c.kind; }

class ClrTest : public ElkTest, public ::testing::WithParamInterface<ClrCase> {};

TEST_P(ClrTest, ClrAbortsTheWholeRun)
{
    script({{"c", GetParam().kind}, {"never", ELK_KIND_AUTO}});
    ASSERT_TRUE(p.start(kKernelApplet, "-ra"));
    p.run();
    ASSERT_TRUE(p.appletAlive());
    EXPECT_TRUE(p.send(EVT_KEY, ELK_KEY_CLR));
    EXPECT_EQ(p.ranCases, (std::vector<std::string>{"Alpha:c", "abort:Alpha"}));
    EXPECT_EQ(p.app()->testModule, nullptr);
    EXPECT_EQ(p.pendingTimers(), 0u);
    p.run();
    EXPECT_FALSE(p.appletAlive());
    EXPECT_EQ(p.posts(EVT_ELK_RUN_OVER, XRTCLSID_TESTAGENT), GetParam().runOverPosts);
    EXPECT_EQ(p.posts(EVT_ELK_RUN_ABORTED, XRTCLSID_TESTAGENT), GetParam().abortedPosts);
}

INSTANTIATE_TEST_SUITE_P(Run, ClrTest,
                         ::testing::Values(ClrCase{ELK_KIND_SAVE_WAIT, 1, 1}, ClrCase{ELK_KIND_VERDICT, 1, 0},
                                           ClrCase{ELK_KIND_AUTO_WAIT, 1, 0}));

TEST_F(ElkTest, FullFileSystemEndsTheRunWithAFatalError)
{
    script({{"a", ELK_KIND_AUTO}});
    p.logFsFull = true;
    ASSERT_TRUE(p.start(kKernelApplet, "-ra"));
    ASSERT_NE(p.app()->prompt, nullptr);
    EXPECT_EQ(N(p.texts[3]->text), "MOSS File System Full");
    p.send(EVT_COMMAND, 0); /* "Exit" */
    p.run();
    EXPECT_FALSE(p.appletAlive());
    EXPECT_TRUE(p.ranCases.empty() || p.ranCases.back() == "abort:Alpha");
}

struct PercentCase {
    int32_t done, total, percent;
};

void PrintTo(const PercentCase &c, std::ostream *os) { *os << c.done << "/" << c.total; }

class PercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTest, NeverDividesByZero)
{
    EXPECT_EQ(ELKTest_Percent(GetParam().done, GetParam().total), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Run, PercentTest,
                         ::testing::Values(PercentCase{0, 0, 0}, PercentCase{3, 0, 0}, PercentCase{3, 4, 75},
                                           PercentCase{9, 4, 100}, PercentCase{-1, 4, 0}));

TEST_F(ElkTest, ModuleWithNoCasesToRunFinishesAtOnce)
{
    script({});
    ASSERT_TRUE(p.start(kKernelApplet, "-ra"));
    p.send(EVT_ELK_REFRESH);
    p.run();
    EXPECT_EQ(p.ranCases, std::vector<std::string>{"abort:Alpha"});
    EXPECT_FALSE(p.appletAlive());
}

} // namespace
} // namespace elk_testing
