/* mossim start and mossim run driven by input scripts: ELK's options menus walked by commands and
 * keys (with the main menu checked against its golden picture), the fixture's interactive case
 * answered Pass, Fail and Retry, a test module's prompt (golden picture) answered by button, the
 * CLR and END gestures drawn with the pointer, and the script errors a tester can make. */
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A private copy of a device tree and a place for scripts and screenshots, removed afterwards.
class Workspace {
  public:
    explicit Workspace(const char *deviceDir)
    {
        static int counter = 0;
        root_ = fs::temp_directory_path() /
                ("mossim-input-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::copy(deviceDir, device(), fs::copy_options::recursive);
    }
    ~Workspace()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path device() const
    {
        return root_ / "device";
    }
    fs::path file(const std::string &name) const
    {
        return root_ / name;
    }

    struct Outcome {
        int exitCode = -1;
        std::string out; // stdout
        std::string err; // stderr
    };
    // Runs mossim with `script` as its input script.
    Outcome mossim(const std::string &args, const std::string &script) const
    {
        std::ofstream(file("script.txt")) << script;
        const std::string cmd = std::string(MOSSIM_PATH) + " --device " + device().string() + " " + args + " --input " +
                                file("script.txt").string() + " 2>" + file("stderr.txt").string();
        const e2e::CommandOutcome ran = e2e::runShellCommand(cmd);
        Outcome o{ran.exitCode, ran.out, slurp(file("stderr.txt"))};
        return o;
    }

  private:
    fs::path root_;
};

const char *const kElkApplet = "0x01075561";

TEST(ScriptedInput, WalksToTheRunOptionChangesItAndComesBack)
{
    Workspace w(MOSS_DEVICE_DIR);
    const std::string shot = w.file("run-option.png").string();
    const auto o = w.mossim(std::string("start ") + kElkApplet,
                            "# the main menu, then Options > Local > Run Option\n"
                            "command 3001\n"
                            "show\n"
                            "command 6\n"
                            "expect-text Config Options\n"
                            "# Configured needs the test agent's file: a status, and the menu stays\n"
                            "key DOWN\n"
                            "key SELECT\n"
                            "expect-text Config Options\n"
                            "key UP\n"
                            "key SELECT\n"
                            "expect-text Local Options\n"
                            "command 8\n"
                            "expect-text Run Option\n"
                            "key DOWN\n"
                            "key SELECT\n"
                            "expect-text Local Options\n"
                            "command 8\n"
                            "screenshot " +
                                shot +
                                "\n"
                                "expect-text Automated\n"
                                "key CLR\n"
                                "expect-text Log Options\n");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, slurp(fs::path(GOLDEN_DIR) / "main-menu.txt"));
    EXPECT_EQ(slurp(shot).substr(0, 4), "\x89PNG");
    // The status line went by (the menu is drawn again over it); ELK's debug file keeps it.
    const std::string debug = slurp(w.device() / "elkplatformtests" / "Shared" / "tvk" / "elk.dbg");
    EXPECT_NE(debug.find("Missing fs:/~0x01010001/testconfig.mar"), std::string::npos) << debug;
    // "elk.cfg": the run option (second word) is now 2, Automated.
    const std::string cfg = slurp(w.device() / "elkplatformtests" / "elk.cfg");
    ASSERT_GE(cfg.size(), 8u);
    EXPECT_EQ(cfg[4], 2);
}

struct VerdictCase {
    const char *name;
    const char *script;
    const char *askStatus; // how the summary lists the interactive case
    int exitCode;
    const char *logged; // what the result log holds for it
};

void PrintTo(const VerdictCase &c, std::ostream *os)
{
    *os << c.name;
}

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, TheTestersAnswerIsLogged)
{
    Workspace w(MOSS_ELK_FIXTURE_DEVICE_DIR);
    // -ri: the interactive case "Ask" first; it waits for the verdict menu after the 300 ms step.
    const auto o = w.mossim("run elkfixture -ri", GetParam().script);
    EXPECT_EQ(o.exitCode, GetParam().exitCode) << o.out << o.err;
    EXPECT_NE(o.out.find(std::string("Fixture  Ask      ") + GetParam().askStatus), std::string::npos) << o.out;
    const std::string log = slurp(w.device() / "elkfixture" / "fixture.elk");
    EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
    EXPECT_NE(log.find("END cases=2 "), std::string::npos) << log; // a retry is not counted twice
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, Verdicts,
    ::testing::Values(VerdictCase{"PassByCommand", "wait 1000\nexpect-text Does the screen show\ncommand 201\n", "PASS",
                                  0, "CASE 1 t=1.000 Ask\nRESULT SUCCESS 0"},
                      VerdictCase{"FailByKeys", "wait 1000\nkey RIGHT\nkey SELECT\n", "FAIL", 1,
                                  "CASE 1 t=1.000 Ask\nRESULT FAILED 0"},
                      VerdictCase{"RetryRunsTheCaseAgain",
                                  "wait 1000\ncommand 207\nwait 1000\nexpect-text Ask.1\ncommand 201\n", "PASS", 0,
                                  "CASE 1 t=2.000 Ask\nRESULT SUCCESS 0"}),
    [](const auto &info) { return std::string(info.param.name); });

struct SuspendCase {
    const char *name;
    const char *args;
    const char *script;
    const char *summary;
};

void PrintTo(const SuspendCase &c, std::ostream *os)
{
    *os << c.name;
}

class SuspendWhileRunning : public ::testing::TestWithParam<SuspendCase> {};

// A suspend stops the run's timer and hides the verdict menu; the resume picks the run up again.
TEST_P(SuspendWhileRunning, TheRunGoesOnAfterTheResume)
{
    Workspace w(MOSS_ELK_FIXTURE_DEVICE_DIR);
    const auto o = w.mossim(std::string("run elkfixture ") + GetParam().args, GetParam().script);
    EXPECT_NE(o.out.find(GetParam().summary), std::string::npos) << o.out << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, SuspendWhileRunning,
    ::testing::Values(
        SuspendCase{"AtTheVerdictMenu", "-ri", "wait 1000\nsuspend\nwait 500\nresume\nexpect-text Pass\ncommand 201\n",
                    "2 passed, 0 failed"},
        SuspendCase{"BetweenCases", "-ru", "wait 100\nsuspend\nwait 60000\nresume\n", "4 passed, 1 failed"},
        // The run never goes on: every case it selected is reported as not run.
        SuspendCase{"NeverResumed", "-ru", "wait 100\nsuspend\nwait 60000\n", "0 passed, 5 failed (5 not run)"}),
    [](const auto &info) { return std::string(info.param.name); });

struct PromptCase {
    const char *name;
    const char *answer;
    const char *summaryLine;
    int exitCode;
};

void PrintTo(const PromptCase &c, std::ostream *os)
{
    *os << c.name;
}

class Prompts : public ::testing::TestWithParam<PromptCase> {};

// The prompt fixture's case asks "Is this prompt readable?" with the buttons Yes and No.
TEST_P(Prompts, TheChosenButtonReachesTheCase)
{
    Workspace w(MOSS_ELK_FIXTURE_DEVICE_DIR);
    const auto o = w.mossim("run elkpromptfixture -ri", std::string("wait 1000\nshow\n") + GetParam().answer);
    EXPECT_EQ(o.exitCode, GetParam().exitCode) << o.out << o.err;
    EXPECT_EQ(o.out.substr(0, o.out.find("MODULE")), slurp(fs::path(GOLDEN_DIR) / "prompt.txt"));
    EXPECT_NE(o.out.find(GetParam().summaryLine), std::string::npos) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, Prompts,
    ::testing::Values(PromptCase{"Yes", "key SELECT\n", "Prompt  Confirm  PASS         answered Yes", 0},
                      PromptCase{"NoByKeys", "key RIGHT\nkey SELECT\n", "Prompt  Confirm  FAIL         answered No", 1},
                      PromptCase{"NoByCommand", "command 1\n", "Prompt  Confirm  FAIL         answered No", 1}),
    [](const auto &info) { return std::string(info.param.name); });

struct GestureCase {
    const char *name;
    const char *strokes;
    bool closesElk;
};

void PrintTo(const GestureCase &c, std::ostream *os)
{
    *os << c.name;
}

class Gestures : public ::testing::TestWithParam<GestureCase> {};

// On the 176 x 220 screen: top-right (150,30), top-left (20,30), bottom-left (20,180), bottom-right
// (150,180). CLR: top-right to top-left. END: top-right to bottom-left, then top-left to
// bottom-right within 2000 ms.
TEST_P(Gestures, StrokesOverTheVerdictMenu)
{
    Workspace w(MOSS_ELK_FIXTURE_DEVICE_DIR);
    const auto o = w.mossim("run elkfixture -ri", std::string("wait 1000\n") + GetParam().strokes + "command 201\n");
    if (GetParam().closesElk) {
        EXPECT_NE(o.err.find("no applet is active to take command 201"), std::string::npos) << o.err;
        // The aborted run reached no verdict: its selected cases count as not run.
        EXPECT_NE(o.out.find("0 passed, 2 failed (2 not run)"), std::string::npos) << o.out;
        EXPECT_NE(o.exitCode, 0);
    } else {
        EXPECT_EQ(o.err, "");
        EXPECT_NE(o.out.find("Fixture  Ask      PASS"), std::string::npos) << o.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Elk, Gestures,
    ::testing::Values(GestureCase{"ClrAbortsTheRun", "pointer down 150 30\npointer move 90 30\npointer up 20 30\n",
                                  true},
                      GestureCase{"EndClosesEverything",
                                  "pointer down 150 30\npointer move 90 100\npointer up 20 180\nwait 1500\n"
                                  "pointer down 20 30\npointer move 90 100\npointer up 150 180\n",
                                  true},
                      GestureCase{"EndFailsAfter2000ms",
                                  "pointer down 150 30\npointer move 90 100\npointer up 20 180\nwait 2001\n"
                                  "pointer down 20 30\npointer move 90 100\npointer up 150 180\n",
                                  false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ScriptedInput, ScriptErrorsAndFailedExpectations)
{
    struct Case {
        const char *script;
        int exitCode;
        const char *message;
    } cases[] = {
        {"wait 10\npress SELECT\n", 2, "script.txt:2: unknown action 'press'"},
        {"key HOME\n", 2, "script.txt:1: 'HOME' is not a key"},
        {"command 3001\nexpect-text Nothing like this\nexpect-text ELK\n", 1,
         "input line 2: the screen does not show \"Nothing like this\""},
        {"screenshot /nonexistent/dir/x.png\n", 2, "input line 1: /nonexistent/dir/x.png: cannot be written"},
    };
    for (const Case &c : cases) {
        Workspace w(MOSS_DEVICE_DIR);
        const auto o = w.mossim(std::string("start ") + kElkApplet, c.script);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.script << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.script << o.err;
    }
}

} // namespace

namespace {

// A script whose last action is a pointer event: the event is delivered after the player that
// made its text is gone, so the event must carry its own copy (the sanitizer build catches a
// text read after it was freed).
TEST(ScriptedInput, PointerEventAsTheLastActionOutlivesThePlayer)
{
    for (const char *script : {"command 3001\npointer move 1 1\n", "command 3001\npointer down 150 30\n"}) {
        Workspace w(MOSS_DEVICE_DIR);
        const auto o = w.mossim(std::string("start ") + kElkApplet, script);
        EXPECT_EQ(o.exitCode, 0) << script << o.err;
        EXPECT_EQ(o.err.find("ERROR"), std::string::npos) << o.err;
    }
}

} // namespace
