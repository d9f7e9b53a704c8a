// `mossim gpio` as a person runs it: commands from standard input or from the arguments, printed
// answers and "error N" lines, the exit status, in this process and with --remote.
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// status stays -1 until a run sets it.
struct GpioOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Single-quotes a word for the shell, turning each embedded quote into '\''.
std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class GpioRun : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override
    {
        // The folder is named by process id and cleared first, so files left by an earlier crashed
        // run are discarded. Only the two pin modules are copied into the device.
        dir_ = fs::temp_directory_path() / ("e2e_gpio_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "device");
        for (const char *module : {"pinplugin", "pinpluginproxy"})
            fs::copy(fs::path(MOSS_DEVICE_DIR) / module, dir_ / "device" / module, fs::copy_options::recursive);
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
    }

    // Input goes through a file on standard input. Standard output and error go to separate files,
    // so the answers can be compared exactly, while the error text is used only for messages. Each
    // argument is quoted as one word, and the true parameter adds --remote.
    GpioOutcome gpio(const std::string &input, const std::vector<std::string> &args = {})
    {
        std::ofstream(dir_ / "in.txt", std::ios::binary) << input;
        std::string command = quote(MOSSIM_PATH) + " gpio --device " + quote((dir_ / "device").string());
        if (GetParam()) command += " --remote";
        for (const auto &a : args)
            command += " " + quote(a);
        command += " < " + quote((dir_ / "in.txt").string()) + " > " + quote((dir_ / "out.txt").string()) + " 2> " +
                   quote((dir_ / "err.txt").string());
        GpioOutcome run;
        run.status = e2e::runShellCommand(command).exitCode;
        run.out = slurp(dir_ / "out.txt");
        run.err = slurp(dir_ / "err.txt");
        return run;
    }

    fs::path dir_;
};

TEST_P(GpioRun, CommandsFromStandardInput)
{
    // Each case gives the input, the exact standard output expected and the exit status. The NUL
    // case uses the length constructor (14 characters) so the string keeps the NUL and the text
    // after it.
    struct {
        std::string input;
        const char *out;
        int status;
    } cases[] = {
        {"0\n1 1=false\n3 1\n4\n", "PinTypes=010;PinStates=101\n0\n001\n", 0},
        {"0\r\n\r\n   \n4\r\n", "PinTypes=010;PinStates=101\n101\n", 0}, // CRLF and blank lines
        {"1  3 = true \n3 3\n2 3=TRUE\n3 3\n", "1\n0\n", 0},
        {"5\n1 2=true\n3\n4\n", "error 14\nerror 14\nerror 14\n101\n", 1},
        // A NUL inside the text is refused, not cut at ("1 1" would set pin 1).
        {std::string("1 1\0 3=true\n4\n", 14), "error 14\n101\n", 1},
        {"", "", 1}, // no command: a run without a case is no green run
    };
    // Every case reuses the same folder, and in.txt and the output files are overwritten on each
    // call.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.c_str());
        const GpioOutcome run = gpio(c.input);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, c.status) << run.err;
    }
}

TEST_P(GpioRun, CommandsFromArgumentsIgnoreStandardInput)
{
    // Commands come from the arguments, so the "4" on standard input is not run. The set commands
    // print nothing, "4" prints 000, and "pin 3" gives error 14 and exit status 1.
    const GpioOutcome run = gpio("4\n", {"1 1=false", "1 3=false", "4", "pin 3"});
    EXPECT_EQ(run.out, "000\nerror 14\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("'pin 3' does not start with a command kind"), std::string::npos) << run.err;
}

TEST_P(GpioRun, MissingSettingsStopWithAReason)
{
    // Without the settings file nothing is answered: the status is 2, standard output is empty,
    // and standard error names the file and error 39.
    fs::remove(dir_ / "device" / "pinplugin" / "pinSettings.ini");
    const GpioOutcome run = gpio("0\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("pinSettings.ini"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("error 39"), std::string::npos) << run.err;
}

// Runs every test twice, with false named InProcess and true named Remote.
INSTANTIATE_TEST_SUITE_P(Placements, GpioRun, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Remote" : "InProcess"; });

} // namespace
