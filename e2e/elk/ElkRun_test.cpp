/* Whole ELK runs through mossim: each scenario copies a device tree, starts an ELK applet with an
 * argument string, lets the device run until it is idle, and reads what the run left behind (the
 * result log, the resume record, the debug file). */
#include "ElkFixture.h"
#include "ShellCommand.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; if the file cannot be opened, nothing is extracted and the result
// is an empty string, which callers then see as empty output.
std::string Slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/* The first file of that name anywhere below root. */
fs::path Find(const fs::path &root, const std::string &name)
{
    // The error_code overload makes a missing root end the loop without throwing, so the result is
    // an empty path, the same value returned when no file matches.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == name) {
            return it->path();
        }
    }
    return {};
}

// Wraps the text in single quotes for the shell. Each embedded quote closes the quoting, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quote(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// One row of the parameter table: which device tree to copy, which applet to start with which
// arguments, and what its log must and must not contain.
struct Scenario {
    const char *name;
    const char *device; /* MOSS_DEVICE_DIR or MOSS_ELK_FIXTURE_DEVICE_DIR */
    const char *clsId;
    const char *args;       /* null: no argument string */
    const char *moduleDir;  /* the ELK deliverable's folder in the device */
    // A std::string rather than a C string because Head fills most of the record with zero bytes,
    // and a NUL-terminated pointer would cut it at the first one.
    std::string prefBefore; /* a resume record placed before the start, or empty */
    const char *logName;
    std::vector<std::string> inOrder; /* patterns the log must match, in this order */
    std::vector<std::string> absent;  /* patterns the log must not match */
};

// Lets googletest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const Scenario &s, std::ostream *os)
{
    *os << s.name;
}

class ElkRun : public ::testing::TestWithParam<Scenario> {
  protected:
    moss::support::TempFolder folder{"elk-e2e"};
    fs::path device;

    void SetUp() override
    {
        device = folder.path() / "device";
        // Each test runs on its own copy, so logs and resume records the run writes never reach
        // the staged tree and one scenario cannot see another's leftovers.
        fs::copy(GetParam().device, device, fs::copy_options::recursive);
    }
    int mossim(const Scenario &s)
    {
        // Both output streams go to out.txt beside the device copy; only the exit code is
        // returned, and the test reads the file afterwards.
        std::string cmd = std::string(MOSSIM_PATH) + " --device " + Quote(device.string()) + " start " + s.clsId;
        if (s.args) {
            cmd += " " + Quote(s.args);
        }
        cmd += " > " + Quote((device.parent_path() / "out.txt").string()) + " 2>&1";
        return e2e::runShellCommand(cmd).exitCode;
    }
};

// Builds a 40-byte resume record: module at offset 0, index at 4, the value 1 at 12, the flags
// byte at 30 and applet at 32, with every other byte zero. The integers are copied in host byte
// order.
std::string Head(uint32_t module, uint32_t index, uint32_t applet, uint8_t flags)
{
    std::string h(40, '\0');
    std::memcpy(&h[0], &module, 4);
    std::memcpy(&h[4], &index, 4);
    uint32_t one = 1;
    std::memcpy(&h[12], &one, 4);
    h[30] = (char)flags;
    std::memcpy(&h[32], &applet, 4);
    return h;
}

TEST_P(ElkRun, LeavesTheExpectedLog)
{
    const Scenario &s = GetParam();
    // The record is written as elk.pref into the module's folder before the start, so the applet
    // finds it on its first run.
    if (!s.prefBefore.empty()) {
        std::ofstream(device / s.moduleDir / "elk.pref", std::ios::binary) << s.prefBefore;
    }
    const int rc = mossim(s);
    const std::string out = Slurp(device.parent_path() / "out.txt");
    ASSERT_EQ(rc, 0) << out;
    const fs::path logPath = Find(device, s.logName);
    ASSERT_FALSE(logPath.empty()) << "no " << s.logName << "\n" << out;
    const std::string log = Slurp(logPath);
    // at marks where the previous match ended. Each pattern is searched only in the text after it,
    // which enforces the order: if one pattern matches bytes 10 to 20, the next search starts at
    // byte 20.
    size_t at = 0;
    for (const auto &pattern : s.inOrder) {
        std::smatch m;
        std::string rest = log.substr(at);
        ASSERT_TRUE(std::regex_search(rest, m, std::regex(pattern))) << pattern << " after offset " << at << "\n"
                                                                     << log;
        at += (size_t)m.position(0) + (size_t)m.length(0);
    }
    for (const auto &pattern : s.absent) {
        EXPECT_FALSE(std::regex_search(log, std::regex(pattern))) << pattern << "\n" << log;
    }
    /* Every case that wrote a resume record has ended: none is left behind. */
    EXPECT_TRUE(Find(device, "elk.pref").empty());
    // Any mention of a leak in mossim's output fails the scenario, even when the log itself is
    // right.
    EXPECT_EQ(out.find("leak"), std::string::npos) << out;
}

// The name generator uses each Scenario's name, so every name must be unique and valid as a
// googletest identifier.
INSTANTIATE_TEST_SUITE_P(
    E2E, ElkRun,
    ::testing::Values(
        Scenario{"PlatformInventory",
                 MOSS_DEVICE_DIR,
                 "0x01075561",
                 "-ra",
                 "elkplatformtests",
                 "",
                 "platform.elk",
                 {"RUN kernel .* Platform", "CASE 1 .*ApplicationsOnDevice", "VALUE DEVICE_APP_CLASSID = .*0x1075561",
                  "RESULT POSTPROGRESS 1", "CASE 2 .*ExtensionsOnDevice", "VALUE DEVICE_EXT_CLASSID = .*0x105e8fe",
                  "RESULT POSTPROGRESS 0", "END cases=2"},
                 {"FAILED"}},
        Scenario{"WaitingKindsInOrder",
                 MOSS_ELK_FIXTURE_DEVICE_DIR,
                 "0x0F0E1010",
                 "-ru",
                 "elkfixture",
                 "",
                 "fixture.elk",
                 {"CASE 4 .*Process", "CASE 2 .*Auto", "CASE 3 .*Later", "RESULT SUCCESS 1 finished later",
                  "CASE 5 .*Saved", "CASE 6 .*Failing", "RESULT FAILED 1 expected failure 42", "END cases="},
                 {"CASE 1 .*Ask"}},
        Scenario{"UserModeHandOver",
                 MOSS_ELK_FIXTURE_DEVICE_DIR,
                 "0x0F0E1010",
                 "-ru -du",
                 "elkfixture",
                 "",
                 "fixture.elk",
                 {"RUN user .* Fixture", "CASE 4 .*Process", "CASE 6 .*Failing"},
                 {"RUN kernel"}},
        Scenario{"ResumeAfterRestart",
                 MOSS_ELK_FIXTURE_DEVICE_DIR,
                 "0x0F0E1010",
                 nullptr,
                 "elkfixture",
                 Head(XRTCLSID_ELKFIXTURE_TESTMODULE, 4, XRTCLSID_ELKFIXTURE_KERNELAPPLET, 2),
                 "fixture.elk",
                 {"CASE 5 .*Saved", "RESULT SUCCESS 1 finished later", "CASE 6 .*Failing"},
                 {"CASE 2 .*Auto"}}),
    [](const ::testing::TestParamInfo<Scenario> &info) { return std::string(info.param.name); });

} // namespace
