/* The serial I/O suite end to end: mossim makes the pseudo-terminals, starts echohost on them (or
 * a misbehaving echohost, or none) and runs elkseriotests; the summary, the result log and the
 * partner's own log show what happened on the line. */
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    // Both streams, because mossim runs with 2>&1.
    std::string out; // mossim's and the partner's output, both streams
    // Empty when the suite wrote no sio.elk.
    std::string log; // the suite's result log
};

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    // Counts non-overlapping matches, because each search resumes after the end of the last one.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The summary line of one case: "SIO     <case> <status> <text>".
bool caseLine(const std::string &out, const std::string &name, const std::string &status, const std::string &text)
{
    // The first line whose first word is SIO and whose second word is the case decides; for "SIO
    // DetectPort FAIL No ports detected", the status is FAIL and the text is "No ports detected".
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string module, c, s;
        words >> module >> c >> s;
        std::string rest;
        std::getline(words, rest);
        // When nothing follows the status, find_first_not_of returns npos and erase clears the
        // whole rest, so such a line matches an empty text.
        rest.erase(0, rest.find_first_not_of(' '));
        if (module == "SIO" && c == name) return s == status && rest == text;
    }
    return false;
}

// Runs mossim on a private copy of the staged device; `serialConfig` (if any) replaces the lines.
Outcome mossim(const std::string &args, const std::string &serialConfig = "")
{
    // The counter gives each call in this process its own device folder.
    static int counter = 0;
    const fs::path device = fs::temp_directory_path() /
                            ("mossim-serial-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(device);
    fs::copy(MOSS_DEVICE_DIR, device, fs::copy_options::recursive);
    // The partner lines in serial.cfg are replaced only when a configuration is given; otherwise
    // the staged file is used.
    if (!serialConfig.empty()) std::ofstream(device / "elkseriotests" / "serial.cfg") << serialConfig;
    const std::string cmd = std::string(MOSSIM_PATH) + " --device " + device.string() + " " + args + " 2>&1";
    const e2e::CommandOutcome ran = e2e::runShellCommand(cmd);
    // The result log is read before the device copy is deleted.
    std::ifstream in(device / "elkseriotests" / "sio.elk");
    std::stringstream log;
    log << in.rdbuf();
    fs::remove_all(device);
    return {ran.exitCode, ran.out, log.str()};
}

// The eight cases of the suite; the test below expects each of them in the JUnit report.
const char *const kAllCases[] = {"ApiReturnVals",          "DetectPort",      "NOpenNClose",
                                 "EchoTestNoFlow",         "EchoTestHWFlow",  "EchoTestSWFlow",
                                 "EchoTestHWFlowTriggers", "OpenIncomingPort"};

TEST(SerialRun, WithThePartnerEveryCasePasses)
{
    const fs::path junit = fs::temp_directory_path() / ("mossim-serial-junit-" + std::to_string(getpid()) + ".xml");
    const Outcome o = mossim("run --junit " + junit.string() + " elkseriotests -ra");
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_NE(o.out.find("8 passed, 0 failed"), std::string::npos) << o.out;
    EXPECT_TRUE(caseLine(o.out, "NOpenNClose", "PASS", "Success")) << o.out;
    EXPECT_TRUE(caseLine(o.out, "OpenIncomingPort", "PASS", "Inc established")) << o.out;
    EXPECT_NE(o.log.find("START 1 EchoHWFlow.PORT1"), std::string::npos) << o.log;
    // The run prints its random seed, and this checks that it is 1.
    EXPECT_NE(o.out.find("mossim: random seed 1"), std::string::npos) << o.out;
    std::ifstream in(junit);
    std::stringstream xml;
    xml << in.rdbuf();
    for (const char *name : kAllCases)
        EXPECT_NE(xml.str().find(name), std::string::npos) << name;
    // No failure element anywhere in the report.
    EXPECT_EQ(xml.str().find("<failure"), std::string::npos) << xml.str();
    fs::remove(junit);
}

TEST(SerialRun, WithoutAPartnerNoPortIsDetectedAndLaterCasesGiveUpAtOnce)
{
    // Without a partner, nothing answers on the pseudo-terminals.
    const Outcome o = mossim("run elkseriotests -ra --no-partner");
    EXPECT_EQ(o.exitCode, 1) << o.out;
    EXPECT_TRUE(caseLine(o.out, "ApiReturnVals", "PASS", "")) << o.out;
    EXPECT_TRUE(caseLine(o.out, "DetectPort", "FAIL", "No ports detected")) << o.out;
    for (const char *name : {"NOpenNClose", "EchoTestNoFlow", "EchoTestHWFlow", "EchoTestSWFlow",
                             "EchoTestHWFlowTriggers", "OpenIncomingPort"})
        EXPECT_TRUE(caseLine(o.out, name, "FAIL", "No resp - No EchoHosts?")) << name << "\n" << o.out;
    // Only PORT1 exists: it is tried five times, every other name is skipped at once.
    EXPECT_EQ(count(o.log, "LOG Detecting on: PORT1\n"), 5u) << o.log;
    EXPECT_EQ(count(o.log, "LOG Detecting on: IR2\n"), 5u) << o.log;
    EXPECT_NE(o.log.find("LOG Elapsed time: 75000ms"), std::string::npos) << o.log; // 5 x (10 s + 5 s)
}

TEST(SerialRun, DetectionTriesEveryPortFivePassesOverOnTheVirtualClock)
{
    std::string config;
    // 32 PORT lines plus 4 USB and 2 IR lines make 38 ports.
    for (int i = 1; i <= 32; ++i)
        config += "PORT" + std::to_string(i) + " pty\n";
    for (const char *name : {"USB1", "USB2", "USB3", "USB4", "IR1", "IR2"})
        config += std::string(name) + " pty\n";
    const Outcome o = mossim("run elkseriotests -rs SIO,DetectPort --no-partner", config);
    EXPECT_EQ(o.exitCode, 1) << o.out;
    EXPECT_TRUE(caseLine(o.out, "DetectPort", "FAIL", "No ports detected")) << o.out;
    // 38 ports times 5 passes gives 190 detection lines, and 190 times 15 000 ms gives the 2 850
    // 000 ms below.
    EXPECT_EQ(count(o.log, "LOG Detecting on: "), 190u);
    EXPECT_EQ(count(o.log, "LOG Detecting on: USB3\n"), 5u);
    // 38 ports, five passes, each port 10 s waiting for an answer and 5 s before the next one.
    EXPECT_NE(o.log.find("LOG Elapsed time: 2850000ms"), std::string::npos) << o.log;
}

TEST(SerialRun, AnEchoOneByteShortIsRetriedUntilTheTwentiethMismatch)
{
    const Outcome o =
        mossim("run elkseriotests -rs SIO,DetectPort,EchoTestNoFlow --partner-args='--misbehave short-echo'",
               "PORT1 pty\nInc pty\noption answer-wait 100\n");
    EXPECT_EQ(o.exitCode, 1) << o.out;
    EXPECT_TRUE(caseLine(o.out, "DetectPort", "PASS", "")) << o.out;
    // An echo one byte short is a mismatch every time, so the case runs out of retries.
    EXPECT_TRUE(caseLine(o.out, "EchoTestNoFlow", "FAIL", "Exceedes # of retries")) << o.out;
    EXPECT_NE(o.log.find("LOG Too many errors"), std::string::npos) << o.log;
}

TEST(SerialRun, APartnerThatNeverAcceptsGetsTwentyOneAttempts)
{
    const Outcome o = mossim("run elkseriotests -rs SIO,DetectPort,EchoTestSWFlow,OpenIncomingPort "
                             "--partner-args='--misbehave ignore-config --verbose'",
                             "PORT1 pty\nInc pty\noption answer-wait 100\n");
    EXPECT_EQ(o.exitCode, 1) << o.out;
    EXPECT_TRUE(caseLine(o.out, "EchoTestSWFlow", "FAIL", "No resp - No EchoHosts?")) << o.out;
    EXPECT_TRUE(caseLine(o.out, "OpenIncomingPort", "FAIL", "Could not set config!")) << o.out;
    // The configuration request is sent 21 times before the case gives up, and so is the
    // open-incoming request below.
    EXPECT_EQ(count(o.out, "echohost: received SIO:CONFIG:FLOW_SOFTWARE:115200:"), 21u) << o.out;
    EXPECT_EQ(count(o.out, "echohost: received SIO:OPENINCOMING:"), 21u) << o.out;
    // One "No EchoHost.." line for each of the two cases that got no answer.
    EXPECT_EQ(count(o.log, "LOG No EchoHost..\n"), 2u) << o.log;
}

TEST(SerialRun, GarbageAndADyingPartnerEndTheRunWithFailuresNotAHang)
{
    const std::string lines = "PORT1 pty\nInc pty\noption answer-wait 100\n";
    // The garbage partner lets DetectPort through, but its answers make both later cases fail.
    const Outcome garbage = mossim("run elkseriotests -rs SIO,DetectPort,EchoTestNoFlow,OpenIncomingPort "
                                   "--partner-args='--misbehave garbage'",
                                   lines);
    EXPECT_EQ(garbage.exitCode, 1) << garbage.out;
    EXPECT_TRUE(caseLine(garbage.out, "EchoTestNoFlow", "FAIL", "No resp - No EchoHosts?")) << garbage.out;
    EXPECT_TRUE(caseLine(garbage.out, "OpenIncomingPort", "FAIL", "Could not set config!")) << garbage.out;

    // The partner leaves after three echoes: the second echo case loses it in mid-exchange.
    const Outcome dying = mossim("run elkseriotests -rs SIO,DetectPort,EchoTestNoFlow,EchoTestHWFlow "
                                 "--partner-args='--misbehave die-after-echo:3'",
                                 lines);
    EXPECT_EQ(dying.exitCode, 1) << dying.out;
    EXPECT_TRUE(caseLine(dying.out, "EchoTestNoFlow", "PASS", "")) << dying.out;
    // Only checks that EchoTestHWFlow did not pass; its status and text may vary with where the
    // partner stopped.
    EXPECT_FALSE(caseLine(dying.out, "EchoTestHWFlow", "PASS", "")) << dying.out;
}

TEST(SerialRun, ABadSerialConfigurationStopsTheRunWithOneLine)
{
    const Outcome missing = mossim("run elkseriotests -ra", "PORT1 device /dev/no-such-serial-adapter\n");
    // A configuration error exits 2 before any case runs, with one line that names the port and
    // the path.
    EXPECT_EQ(missing.exitCode, 2) << missing.out;
    EXPECT_NE(missing.out.find("serial port PORT1: cannot open /dev/no-such-serial-adapter"), std::string::npos)
        << missing.out;
    const Outcome malformed = mossim("run elkseriotests -ra", "PORT1 modem\n");
    EXPECT_EQ(malformed.exitCode, 2) << malformed.out;
    // A line that is neither 'NAME pty' nor 'NAME device PATH' is reported with its line number in
    // serial.cfg.
    EXPECT_NE(malformed.out.find("serial.cfg: line 1: expected 'NAME pty' or 'NAME device PATH'"), std::string::npos)
        << malformed.out;
}

} // namespace
