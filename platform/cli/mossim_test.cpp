// mossim as a user runs it: exit status, the one line naming a problem, leak reports.
#include "testing/TestDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace moss {
namespace {

struct Outcome {
    int status = -1;
    std::string output; // stdout and stderr together
};

Outcome runMossim(const std::string &args) {
    std::string command = std::string(MOSSIM_PATH) + " " + args + " 2>&1";
    Outcome out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.output.append(buf, n);
    int raw = pclose(pipe);
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(Mossim, ExitStatusAndMessages) {
    testing::FixtureDevice device;
    testing::TempDir shots;
    testing::writeFile(device.root() / "../broken/broken/broken.mif", "class 1 widget\n");
    std::string dev = "--device " + device.root().string();
    std::string broken = "--device " + (device.root() / "../broken").string();
    struct Case {
        std::string args;
        int status;
        std::string fragment;
    } cases[] = {
        {"--help", 0, "start <class-id> [argument string]"},
        {"list " + dev, 0, "0x0F000001 applet Hello"},
        {"start 0x0F000001 'from a test' " + dev + " --screenshot " + (shots.path() / "s.png").string(), 0, ""},
        {"start 0x12345678 " + dev, 2, "mossim: unknown class ID 0x12345678\n"},
        {"start 0x0F000003 " + dev, 2, "mossim: class 0x0F000003 is not an applet\n"},
        {"start 0x0F000011 " + dev, 2, "does not export XRTMod_Load"},
        {"start 0x0F000002 " + dev, 0, "mossim:   leaky.c:"},
        {"start 0x0F000001 x --fail-alloc-from 3 " + dev, 1, "applet 0x0F000001 declined to start"},
        {"start 0x0F000001 " + dev + " -- --args-after-the-options", 0, ""},
        {"list " + broken, 2, "broken.mif:1: class kind must be applet or class, not 'widget'"},
        {"start nonsense " + dev, 2, "'nonsense' is not a class ID"},
        {"start", 2, "start needs a class ID"},
        {"frob", 2, "unknown command 'frob'"},
        {"list --fail-alloc 0", 2, "--fail-alloc needs a positive number"},
        {"list --bogus", 2, "unknown option --bogus"},
        {"list --device", 2, "--device needs a value"},
        {"list --device /nonexistent/moss", 2, "device directory /nonexistent/moss does not exist"},
        {"", 2, "usage: mossim"},
    };
    for (const Case &c : cases) {
        Outcome o = runMossim(c.args);
        EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.output;
        EXPECT_NE(o.output.find(c.fragment), std::string::npos) << c.args << "\n" << o.output;
    }
    EXPECT_TRUE(std::filesystem::exists(shots.path() / "s.png"));
}

} // namespace
} // namespace moss
