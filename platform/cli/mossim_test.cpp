// mossim as a user runs it: exit status, the one line naming a problem, leak reports.
#include "testing/JavaSuites.h"
#include "testing/MossimRun.h"
#include "testing/TestDevice.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace moss {
namespace {

using Outcome = testing::MossimOutcome;
using testing::runMossim;

// Runs mossim once per case, checking the exit status and that the output contains the fragment.
// An empty fragment always matches, since find("") returns 0.
TEST(Mossim, ExitStatusAndMessages) {
    testing::FixtureDevice device;
    testing::TempDir shots;
    // A second device, beside the fixture, whose only class file has a bad kind on its first line,
    // so listing it fails there.
    testing::writeFile(device.root() / "../broken/broken/broken.mif", "class 1 widget\n");
    std::string dev = "--device " + device.root().string();
    std::string broken = "--device " + (device.root() / "../broken").string();
    // Each case is the argument text, the exit status expected and a piece of text the output must
    // contain.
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
        {"list --device /nonexistent/moss", 2, "no device at /nonexistent/moss"},
        {"", 2, "usage: mossim"},
        {"--version", 0, "mossim 0.9.0"},
        {"run --help", 0, "usage: mossim run <deliverable> [ELK argument string]"},
        {"-h ut", 0, "--update-references DIR"},
        {"help rdx", 0, "options of rdx:"},
        {"help frob", 2, "unknown command 'frob'"},
        {"rnu x", 2, "unknown command 'rnu' (did you mean 'run'?)"},
        {"list --devcie x", 2, "unknown option --devcie of mossim list (did you mean '--device'?)"},
        {"--device /nonexistent/moss list", 2, "no device at /nonexistent/moss"}, // options before the command
    };
    for (const Case &c : cases) {
        Outcome o = runMossim(c.args);
        // The arguments and the whole output are streamed into the failure message to show which
        // case failed.
        EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.output;
        EXPECT_NE(o.output.find(c.fragment), std::string::npos) << c.args << "\n" << o.output;
    }
    // Shows that the case with --screenshot wrote its PNG when the run ended.
    EXPECT_TRUE(std::filesystem::exists(shots.path() / "s.png"));
}

// mossim java by hand: installs report their status code and meaning; signed suites land in the
// domain of their root.
namespace javacmd {

// Binary mode writes the bytes unchanged; the temporary stream closes at the end of the statement,
// so the file is complete on return.
void writeBytes(const std::filesystem::path &file, const std::vector<unsigned char> &bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A suite whose JAR carries `classBytes`; its JAD states the JAR's size plus `sizeDelta`.
void writePair(const std::filesystem::path &dir, const std::string &base, const std::string &version,
               const std::string &classBytes, long sizeDelta = 0) {
    jams::testing::SuiteDraft draft;
    draft.version = version;
    // The JAR holds one entry whose contents are `classBytes`, so suites with equal-length bytes
    // have JARs of equal size.
    auto jar = jams::buildJar(jams::testing::manifestText(draft), {{"DemoMidlet.class", classBytes}});
    writeBytes(dir / (base + ".jar"), jar);
    // MIDlet-Jar-Size is the real size plus sizeDelta: a delta of -1 states one byte less than the
    // JAR holds.
    std::ofstream(dir / (base + ".jad")) << "MIDlet-Name: Demo\nMIDlet-Vendor: Unknown\nMIDlet-Version: " << version
                                         << "\nMIDlet-Jar-URL: " << base
                                         << ".jar\nMIDlet-Jar-Size: " << static_cast<long>(jar.size()) + sizeDelta
                                         << "\n";
}

} // namespace javacmd

// Each runMossim call is a separate run on the same device directory, so installed suites and test
// roots carry over from one step to the next, in order.
TEST(Mossim, JavaInstallsByHand) {
    testing::TempDir dir;
    auto device = dir.path() / "device";
    auto files = dir.path() / "files";
    std::filesystem::create_directories(device / "shared");
    std::filesystem::create_directories(files);
    std::string dev = " --device " + device.string();
    auto path = [&](const std::string &name) { return (files / name).string(); };

    // An unsigned suite installs into unidentified_thirdparty, shown by the tab-separated list
    // line.
    javacmd::writePair(files, "Good", "1.0", "AAAA1");
    Outcome o = runMossim("java install " + path("Good.jad") + " " + path("Good.jar") + dev);
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("900 Success"), std::string::npos) << o.output;
    o = runMossim("java list" + dev);
    EXPECT_NE(o.output.find("Unknown\tDemo\t1.0\tunidentified_thirdparty"), std::string::npos) << o.output;

    // The JAD understates the JAR by one byte, so the install must fail with 904.
    javacmd::writePair(files, "Long", "1.1", "AAAA1", -1);
    o = runMossim("java install " + path("Long.jad") + " " + path("Long.jar") + dev);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("904 JAR size mismatch"), std::string::npos) << o.output;

    // The signing below runs only after the test roots exist, hence ASSERT rather than EXPECT.
    ASSERT_EQ(runMossim("java make-test-roots" + dev).status, 0);
    javacmd::writePair(files, "Op", "2.0", "AAAA1");
    ASSERT_EQ(runMossim("java sign " + path("Op.jad") + " " + path("Op.jar") + " operator" + dev).status, 0);
    o = runMossim("java install " + path("Op.jad") + " " + path("Op.jar") + dev);
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("domain operator"), std::string::npos) << o.output;

    // Signed over one JAR, installed with another of the same size.
    javacmd::writePair(files, "Other", "3.0", "AAAA2");
    javacmd::writePair(files, "Signed", "3.0", "AAAA1");
    // Equal sizes keep the size check from failing, so the failure expected below must come from
    // the signature.
    ASSERT_EQ(std::filesystem::file_size(files / "Other.jar"), std::filesystem::file_size(files / "Signed.jar"));
    ASSERT_EQ(runMossim("java sign " + path("Signed.jad") + " " + path("Signed.jar") + " operator" + dev).status, 0);
    o = runMossim("java install " + path("Signed.jad") + " " + path("Other.jar") + dev);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("909 Application authentication failure"), std::string::npos) << o.output;

    // Every suite here is Demo by Unknown, so this one uninstall should leave the list empty.
    o = runMossim("java uninstall Unknown Demo" + dev);
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(runMossim("java list" + dev).output.find("no suites installed"), std::string::npos);
    // An unknown java subcommand is a usage error, status 2.
    EXPECT_EQ(runMossim("java frob" + dev).status, 2);
}

} // namespace
} // namespace moss
