// The Java application manager as testers meet it, with mossim on copies of the staged device: an
// install killed at each of its steps, a device the Java suites ran on put back by `mossim java
// reset`, host files brought in and cleaned up, links that lead out of the device, a full device,
// and messages that name the real cause.
#include "ShellCommand.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string quote(const std::string &s)
{
    return e2e::shellQuoted(s);
}

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool emptyFolder(const fs::path &p)
{
    return !fs::exists(p) || fs::is_empty(p);
}

// A process that sent itself SIGKILL: the shell reports 128 + 9.
bool killed(const e2e::CommandOutcome &o)
{
    return o.exitCode == 137 || o.exitCode == -1;
}

class JavaDevice : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fs::copy(MOSS_DEVICE_DIR, device(), fs::copy_options::recursive);
        fs::create_directories(outside());
        fs::create_directories(host());
        for (const char *ending : {".jad", ".jar"})
            fs::copy_file(staged("MyIInstallMidlet") += ending, host() / (std::string("MyIInstallMidlet") + ending));
    }
    // Runs mossim on this test's device; `environment` goes before the command ("MOSS_CRASH_AT=...").
    e2e::CommandOutcome mossim(const std::string &args, const std::string &environment = "")
    {
        return e2e::runShellCommand(environment + " " + quote(MOSSIM_PATH) + " --device " + quote(device().string()) +
                                    " " + args + " 2>&1");
    }
    fs::path device() const
    {
        return folder_.path() / "device";
    }
    fs::path outside() const
    {
        return folder_.path() / "outside";
    }
    fs::path host() const
    {
        return folder_.path() / "host";
    }
    fs::path suiteFolder() const
    {
        return device() / "elkinstalltests";
    }
    // A deliverable's suite as the build staged it.
    static fs::path staged(const std::string &name)
    {
        return fs::path(MOSS_DEVICE_DIR) / "elkinstalltests" / name;
    }
    std::string hostPair() const
    {
        return quote((host() / "MyIInstallMidlet.jad").string()) + " " +
               quote((host() / "MyIInstallMidlet.jar").string());
    }
    // The install suite as its suite file runs it: every case passes (verifyjad.6, which fails on
    // purpose, is its suite file's known failure).
    void expectInstallSuitePasses(const std::string &context)
    {
        const auto run = mossim("run elkinstalltests -ra");
        EXPECT_EQ(run.exitCode, 0) << context << "\n" << run.out;
        EXPECT_NE(run.out.find("81 passed, 0 failed"), std::string::npos) << context << "\n" << run.out;
    }

    moss::support::TempFolder folder_{"e2e-java"};
};

// Each point is a place of the install where a kill may fall (support/CrashPoint.h). Killed before
// the install is final, the device is as before it: the deliverable's JAR is back in its folder and
// no record names it. Killed after, the install is whole (the suite had no time to put its JAR
// back), and `mossim java reset` gives the suite its files again.
TEST_F(JavaDevice, AnInstallKilledAtAnyStepLeavesADeviceTheInstallSuitePassesOn)
{
    const std::string pristine = slurp(staged("CreateApp1.jar"));
    const struct {
        const char *point;
        bool final;
    } steps[] = {
        {"jams.install.begin", false},
        {"jams.install.recorded", false},
        {"jams.install.moved", false},
        {"jams.install.finished", true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.point);
        fs::remove_all(device());
        fs::copy(MOSS_DEVICE_DIR, device(), fs::copy_options::recursive);
        const auto run =
            mossim("run elkinstalltests -rs jams_IInstall,CreateApp.1", std::string("MOSS_CRASH_AT=") + step.point);
        ASSERT_TRUE(killed(run)) << run.exitCode << "\n" << run.out;
        const auto list = mossim("java list");
        if (!step.final) {
            EXPECT_NE(list.out.find("no suites installed"), std::string::npos) << list.out;
            EXPECT_EQ(slurp(suiteFolder() / "CreateApp1.jar"), pristine);
            EXPECT_TRUE(emptyFolder(device() / "jams" / "apps"));
        } else {
            EXPECT_NE(list.out.find("CreateApp1"), std::string::npos) << list.out;
            EXPECT_FALSE(fs::exists(suiteFolder() / "CreateApp1.jar"));
            const auto reset = mossim("java reset");
            EXPECT_EQ(reset.exitCode, 0) << reset.out;
            EXPECT_EQ(slurp(suiteFolder() / "CreateApp1.jar"), pristine);
        }
        expectInstallSuitePasses(step.point);
    }
}

// An uninstall killed between its record and its files leaves no JAR behind once the manager
// opens the store again.
TEST_F(JavaDevice, AnUninstallKilledAfterItsRecordLeavesNoJarBehind)
{
    ASSERT_EQ(mossim("java install " + hostPair()).exitCode, 0);
    ASSERT_FALSE(emptyFolder(device() / "jams" / "apps"));
    const auto run = mossim("java uninstall Unknown MyIInstallMidlet", "MOSS_CRASH_AT=jams.uninstall.recorded");
    ASSERT_TRUE(killed(run)) << run.out;
    EXPECT_NE(mossim("java list").out.find("no suites installed"), std::string::npos);
    EXPECT_TRUE(emptyFolder(device() / "jams" / "apps"));
}

// The Java suites consume their JARs; a tester who then uninstalls a suite by hand breaks its case
// on every later run, until `mossim java reset` puts the device back.
TEST_F(JavaDevice, ResetPutsBackWhatTheJavaSuitesConsumed)
{
    const auto session = mossim("run elksessiontests -ra");
    EXPECT_EQ(session.exitCode, 0) << session.out;
    expectInstallSuitePasses("first run");
    EXPECT_TRUE(fs::exists(suiteFolder() / "GetPreviousApp_1.jardup"));
    EXPECT_FALSE(fs::exists(suiteFolder() / "GetPreviousApp_1.jar"));

    ASSERT_EQ(mossim("java uninstall Unknown GetPreviousApp_1").exitCode, 0);
    const auto broken = mossim("run elkinstalltests -rs jams_IInstall,GetPreviousApp.1");
    EXPECT_NE(broken.exitCode, 0) << broken.out;

    const auto reset = mossim("java reset");
    EXPECT_EQ(reset.exitCode, 0) << reset.out;
    EXPECT_NE(reset.out.find("uninstalled Unknown/CreateApp1"), std::string::npos) << reset.out;
    EXPECT_NE(mossim("java list").out.find("no suites installed"), std::string::npos);
    EXPECT_EQ(slurp(suiteFolder() / "GetPreviousApp_1.jar"), slurp(staged("GetPreviousApp_1.jar")));
    EXPECT_FALSE(fs::exists(suiteFolder() / "GetPreviousApp_1.jardup"));

    expectInstallSuitePasses("after the reset");
    const auto again = mossim("run elksessiontests -ra");
    EXPECT_EQ(again.exitCode, 0) << again.out;
}

// Host files are copied into jams/incoming/ for the install and removed when it is done with them,
// whatever the outcome; each failure says its own cause.
TEST_F(JavaDevice, InstallingHostFilesLeavesNoCopiesAndNamesTheCause)
{
    const fs::path incoming = device() / "jams" / "incoming";
    auto ok = mossim("java install " + hostPair());
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_NE(ok.out.find("900 Success"), std::string::npos) << ok.out;
    EXPECT_TRUE(emptyFolder(incoming));

    std::string big = "MIDlet-Name: Big\nMIDlet-Vendor: Unknown\nMIDlet-Version: 1.0\n";
    while (big.size() <= 64 * 1024)
        big += "X-Filler-" + std::to_string(big.size()) + ": " + std::string(60, 'x') + "\n";
    std::ofstream(host() / "Big.jad") << big;
    const std::string missing = (host() / "Missing.jad").string();
    fs::remove_all(device() / "jams" / "apps");
    std::ofstream(device() / "jams" / "apps") << "a file where the content folder should be";
    const struct {
        std::string args;
        const char *headline;
        std::string reason;
    } cases[] = {
        {"java install " + quote((host() / "Big.jad").string()) + " " +
             quote((host() / "MyIInstallMidlet.jar").string()),
         "906 Invalid descriptor", "is larger than a JAD may be (65536 bytes)"},
        {"java install " + quote(missing) + " " + quote((host() / "MyIInstallMidlet.jar").string()),
         "901 Cannot copy into the device", "cannot read " + missing},
        {"java install " + hostPair() + " --fs-full", "901 Cannot copy into the device", "the device is full"},
        {"java install " + hostPair(), "901 Content folder refused", "the content folder fs:/jams/apps cannot be used"},
    };
    for (const auto &c : cases) {
        const auto run = mossim(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.headline), std::string::npos) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.reason), std::string::npos) << c.args << "\n" << run.out;
        EXPECT_EQ(run.out.find("Insufficient memory"), std::string::npos) << c.args << "\n" << run.out;
        EXPECT_TRUE(emptyFolder(incoming)) << c.args;
    }
}

// Every file the simulator writes for a device passes the device's path check: a store's database,
// its journal, the incoming copies, the content folder, each made a link that leads out of the
// device (to a file that does not exist yet, or to a folder), is refused, and nothing is written
// outside.
TEST_F(JavaDevice, NoWriteFollowsALinkOutOfTheDevice)
{
    const std::string fromDevice = "fs:/elkinstalltests/MyIInstallMidlet.jad fs:/elkinstalltests/MyIInstallMidlet.jar";
    const struct {
        const char *name;
        bool folder;
        std::string args;
    } links[] = {
        {"jams/suites.db", false, "java list"},
        {"jams/suites.db-journal", false, "java install " + hostPair()},
        {"jams/incoming", true, "java install " + hostPair()},
        {"jams/apps", true, "java install " + fromDevice},
        {"jams/trust/operator/test-root.pem", false, "java make-test-roots"},
        {"shared/pim/contacts.db", false, "rdx contacttests"},
        {"shared/pim/messages.db", false, "rdx msgfoldertests"},
    };
    for (const auto &link : links) {
        SCOPED_TRACE(link.name);
        fs::remove_all(device());
        fs::copy(MOSS_DEVICE_DIR, device(), fs::copy_options::recursive);
        fs::remove_all(outside());
        fs::create_directories(outside());
        const fs::path inDevice = device() / link.name;
        fs::remove_all(inDevice);
        fs::create_directories(inDevice.parent_path());
        if (link.folder)
            fs::create_directory_symlink(outside(), inDevice);
        else
            fs::create_symlink(outside() / "target", inDevice);
        const auto run = mossim(link.args);
        EXPECT_NE(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find("outside the device"), std::string::npos) << run.out;
        EXPECT_TRUE(emptyFolder(outside())) << run.out;
    }
}

// --fs-full stops the simulator's own writes as it stops a module's: no store database, no
// incoming copy, no ELK debug file or time stamp is made, and the writer says the device is full.
TEST_F(JavaDevice, AFullDeviceRefusesTheSimulatorsOwnWrites)
{
    fs::remove_all(device() / "shared");
    const auto list = mossim("java list --fs-full");
    EXPECT_NE(list.exitCode, 0) << list.out;
    EXPECT_NE(list.out.find("the device is full"), std::string::npos) << list.out;
    EXPECT_FALSE(fs::exists(device() / "jams" / "suites.db"));

    const auto contacts = mossim("rdx contacttests --fs-full");
    EXPECT_NE(contacts.exitCode, 0) << contacts.out;
    EXPECT_NE(contacts.out.find("the device is full"), std::string::npos) << contacts.out;
    EXPECT_FALSE(fs::exists(device() / "shared" / "pim" / "contacts.db"));

    const auto elk = mossim("run elkplatformtests -ra --fs-full");
    EXPECT_NE(elk.exitCode, 0) << elk.out;
    EXPECT_FALSE(fs::exists(device() / "elkplatformtests" / "Shared" / "tvk" / "elk.dbg"));
    EXPECT_FALSE(fs::exists(device() / "shared" / "timestamp.tmp"));
}

// Test roots carry a name of their device: a suite signed with another device's root is refused
// as signed by a root this device does not know, not as a damaged signature.
TEST_F(JavaDevice, ASuiteSignedForAnotherDeviceNamesItsRootAsUnknown)
{
    const fs::path other = folder_.path() / "other";
    fs::copy(MOSS_DEVICE_DIR, other, fs::copy_options::recursive);
    ASSERT_EQ(mossim("java make-test-roots").exitCode, 0);
    const auto otherRoots =
        e2e::runShellCommand(quote(MOSSIM_PATH) + " --device " + quote(other.string()) + " java make-test-roots 2>&1");
    ASSERT_EQ(otherRoots.exitCode, 0) << otherRoots.out;
    const auto sign = e2e::runShellCommand(quote(MOSSIM_PATH) + " --device " + quote(other.string()) + " java sign " +
                                           hostPair() + " operator 2>&1");
    ASSERT_EQ(sign.exitCode, 0) << sign.out;
    const auto run = mossim("java install " + hostPair());
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("909 Application authentication failure"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("is unknown to the device"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("signature failure"), std::string::npos) << run.out;

    const auto home = e2e::runShellCommand(quote(MOSSIM_PATH) + " --device " + quote(other.string()) +
                                           " java install " + hostPair() + " 2>&1");
    EXPECT_EQ(home.exitCode, 0) << home.out;
    EXPECT_NE(home.out.find("domain operator"), std::string::npos) << home.out;
}

// A MIDlet that runs until it is stopped is stopped when --for runs out, and the output says so at
// that time, not when the device went idle.
TEST_F(JavaDevice, ALaunchPrintsWhatHappenedWhenItHappened)
{
    ASSERT_EQ(mossim("java install " + hostPair()).exitCode, 0);
    const auto run = mossim("java launch Unknown MyIInstallMidlet --for 3000");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.rfind("t=0 session=1 launched ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(" app_started "), std::string::npos) << run.out;
    const size_t stopped = run.out.find(" app_stopped ");
    ASSERT_NE(stopped, std::string::npos) << run.out;
    EXPECT_EQ(run.out.rfind("t=3000 session=1", stopped), run.out.rfind('\n', stopped) + 1) << run.out;
    EXPECT_NE(run.out.find("(stopped: its time ran out)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("t=3000 still running after --for; stopped"), std::string::npos) << run.out;
}

// A device on a read-only file system is not full: ELK's log says what the host said, and ELK does
// not end the run with "MOSS File System Full". The device is mounted read-only in a mount
// namespace of its own; a host that cannot do that skips with the reason.
TEST_F(JavaDevice, AReadOnlyDeviceIsNotCalledFull)
{
    const std::string d = quote(device().string());
    const std::string readOnly = "mount --bind " + d + " " + d + " && mount -o remount,bind,ro " + d + " " + d;
    const auto probe = e2e::runShellCommand("unshare -m sh -c \"" + readOnly + "\" 2>&1");
    if (probe.exitCode != 0) GTEST_SKIP() << "this host cannot mount a folder read-only: " << probe.out;
    const auto run = e2e::runShellCommand("unshare -m sh -c \"" + readOnly + " && " + quote(MOSSIM_PATH) +
                                          " --device " + d + " run elkplatformtests -ra\" 2>&1");
    EXPECT_NE(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.find("File System Full"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Read-only file system"), std::string::npos) << run.out;
}

} // namespace
