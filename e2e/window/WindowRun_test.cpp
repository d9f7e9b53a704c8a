/* mossim runs of elkwindowtests on a device that holds only that deliverable: the shipped automated
 * module unattended (summary, JUnit, result log), the tester's module reached through ELK's tests
 * menu and answered by an input script, and a tester's session at the terminal recorded with
 * --record and replayed with --input on a fresh device. */
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WindowDevice {
  public:
    WindowDevice()
    {
        static int counter = 0;
        root =
            fs::temp_directory_path() / ("mossim-window-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root);
        fs::create_directories(root / "device");
        fs::copy(fs::path(MOSS_DEVICE_DIR) / "elkwindowtests", root / "device" / "elkwindowtests",
                 fs::copy_options::recursive);
    }
    ~WindowDevice()
    {
        fs::remove_all(root);
    }
    e2e::CommandOutcome mossim(const std::string &args, const std::string &input = "")
    {
        std::string cmd = std::string(MOSSIM_PATH) + " --device " + (root / "device").string() + " " + args;
        if (!input.empty()) {
            std::ofstream(root / "input.txt") << input;
            cmd += " --input " + (root / "input.txt").string();
        }
        return e2e::runShellCommand(cmd + " 2>&1");
    }
    std::string log(const char *name)
    {
        return Slurp(root / "device" / "elkwindowtests" / name);
    }
    fs::path root;
};

TEST(WindowSuite, ShippedAutomatedCasesRunUnattended)
{
    WindowDevice device;
    const fs::path junit = device.root / "r.xml";
    const auto o = device.mossim("run elkwindowtests -ra --junit " + junit.string());
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_NE(o.out.find("5 passed, 0 failed"), std::string::npos) << o.out;
    const std::string xml = Slurp(junit);
    for (const char *name : {"MessageBox", "StatusLine", "HandlerLookup", "UrlRoundTrip", "LogOptions"})
        EXPECT_NE(xml.find(std::string("name=\"") + name + "\""), std::string::npos) << name << "\n" << xml;
    EXPECT_NE(device.log("window.elk").find("RESULT SUCCESS 0 URL came back: elkwin:"), std::string::npos);
}

// The tester's module is picked in ELK's tests menu by its name ("choose"): the menu lists every ELK
// module of the device in name order, so its place changes as modules are added.
struct Answer {
    const char *name;
    const char *verdict; // input lines answering the interactive case
    const char *summaryLine;
    bool moreModules = false; // the device registers more ELK modules, listed before it
};
void PrintTo(const Answer &a, std::ostream *os)
{
    *os << a.name;
}

class TesterAnswers : public ::testing::TestWithParam<Answer> {};

TEST_P(TesterAnswers, RecordTheVerdict)
{
    WindowDevice device;
    if (GetParam().moreModules) {
        // Two more modules that sort before it move it down the tests menu.
        std::ofstream(device.root / "device" / "elkwindowtests" / "elkwindowtests.mif", std::ios::app)
            << "registry \"elk:Aardvark\" 0x0F00BEE1\nregistry \"elk:Beetle\" 0x0F00BEE2\n";
    }
    const std::string input = std::string("command 3001\ncommand 2\nchoose WindowTester\n"
                                          "wait 1000\nexpect-text Is this message readable\n") +
                              GetParam().verdict +
                              "wait 1000\nexpect-text Choose Yes\nkey SELECT\n"
                              "wait 1000\nexpect-text Press SELECT\nkey SELECT\nwait 1000\n";
    const auto o = device.mossim("run elkwindowtests", input);
    // Opening the menu abandons the run ELK starts on its own: its cases never ran, and the run
    // says so (exit 1) whatever the tester answered here.
    EXPECT_EQ(o.exitCode, 1) << o.out;
    EXPECT_NE(o.out.find("Window        MessageBox       NOT RUN"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(GetParam().summaryLine), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("WindowTester  PromptAnswer     PASS"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("WindowTester  SelectKey        PASS"), std::string::npos) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, TesterAnswers,
    ::testing::Values(
        Answer{"Pass", "command 201\n", "WindowTester  ReadableMessage  PASS"},
        Answer{"Fail", "command 202\n", "WindowTester  ReadableMessage  FAIL"},
        Answer{"RetryThenPass", "command 207\nwait 1000\nexpect-text Is this message readable\ncommand 201\n",
               "WindowTester  ReadableMessage  PASS"},
        Answer{"PassWithMoreModulesListed", "command 201\n", "WindowTester  ReadableMessage  PASS", true}),
    [](const ::testing::TestParamInfo<Answer> &info) { return std::string(info.param.name); });

// What a result log says of its cases (names, verdicts, texts), without the times and the date.
std::string CasesOf(const std::string &log)
{
    static const std::regex times(R"( t=[0-9.]+|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
    return std::regex_replace(log, times, "");
}

// The summary table a run prints: one line per case with its status and text.
std::string SummaryOf(const std::string &out)
{
    const size_t table = out.find("MODULE ");
    return table == std::string::npos ? "" : out.substr(table);
}

// A tester at the terminal (its line mode, fed from a file as from a pipe): opens ELK's tests menu,
// runs everything, answers the tester's cases (a retry among them) and marks checkpoints.
const char *const kTesterSession = "command 3001\n"
                                   "command 2\n"
                                   "select\n"      // Run All
                                   "checkpoint\n"  // ReadableMessage asks
                                   "command 207\n" // Retry: the same question again
                                   "checkpoint\n"
                                   "command 201\n" // Pass
                                   "checkpoint\n"  // PromptAnswer asks
                                   "select\n"      // Yes
                                   "select\n"      // SelectKey's key
                                   "quit\n";

class RecordedSession : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::ofstream(recorder.root / "session.txt") << kTesterSession;
        recording = recorder.root / "t.in";
        recorded = recorder.mossim("run elkwindowtests --interactive --record " + recording.string() + " < " +
                                   (recorder.root / "session.txt").string());
        ASSERT_EQ(recorded.exitCode, 0) << recorded.out;
        script = Slurp(recording);
    }
    WindowDevice recorder;
    fs::path recording;
    e2e::CommandOutcome recorded;
    std::string script;
};

TEST_F(RecordedSession, ReplayOnAFreshDeviceGivesTheSameResults)
{
    EXPECT_NE(recorded.out.find("8 passed, 0 failed"), std::string::npos) << recorded.out;
    // The waits are the device's: what the tester saw, never how long they took.
    EXPECT_NE(script.find("wait-text "), std::string::npos) << script;
    EXPECT_NE(script.find("expect-text Is this message readable?"), std::string::npos) << script;

    WindowDevice replay;
    const auto o = replay.mossim("run elkwindowtests --input " + recording.string());
    EXPECT_EQ(o.exitCode, 0) << o.out << script;
    EXPECT_EQ(SummaryOf(o.out), SummaryOf(recorded.out)) << script;
    for (const char *log : {"window.elk", "windowtester.elk"}) {
        EXPECT_NE(CasesOf(recorder.log(log)), "") << log;
        EXPECT_EQ(CasesOf(replay.log(log)), CasesOf(recorder.log(log))) << log;
    }
}

TEST_F(RecordedSession, ReplayFailsAtTheCheckpointWhenTheScreenChanged)
{
    WindowDevice changed;
    const fs::path lua = changed.root / "device" / "elkwindowtests" / "01077e13.lua";
    std::string text = Slurp(lua);
    const size_t at = text.find("Is this message readable?");
    ASSERT_NE(at, std::string::npos);
    std::ofstream(lua) << text.replace(at, 25, "Is this message legible?");

    // The first checkpoint's line that expects the question.
    std::istringstream lines(script);
    int number = 0, expected = 0;
    for (std::string line; !expected && std::getline(lines, line);)
        if (++number && line == "expect-text Is this message readable?") expected = number;
    ASSERT_NE(expected, 0) << script;

    const auto o = changed.mossim("run elkwindowtests --input " + recording.string());
    EXPECT_EQ(o.exitCode, 1) << o.out;
    EXPECT_NE(o.out.find("input line " + std::to_string(expected) +
                         ": the screen does not show \"Is this message readable?\"; it shows:"),
              std::string::npos)
        << o.out << script;
    EXPECT_NE(o.out.find("Is this message legible?"), std::string::npos) << o.out;
}

TEST(WindowSuite, EndlessScriptFailsItsCaseInsteadOfHanging)
{
    WindowDevice device;
    std::ofstream(device.root / "device" / "elkwindowtests" / "01077e11.lua")
        << "elk.setTestCaseList({ { name = 'Forever', func = function() while true do end end },\n"
           "  { name = 'After', func = function() elkLog.logStatus('SUCCESS', 'ran') end } })\n";
    const auto o = device.mossim("run elkwindowtests -ra");
    EXPECT_EQ(o.exitCode, 1) << o.out;
    EXPECT_NE(o.out.find("instruction limit of 50000000 exceeded"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("After"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("1 passed, 1 failed"), std::string::npos) << o.out;
}

} // namespace
