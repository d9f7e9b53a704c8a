// `mossim rdx` as a person runs it: the suites on a fresh device and again on the same one, one
// case by name, the JUnit report, missing or odd data files, a corrupt database and a full device.
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Wraps the text in single quotes so the shell reads it as one word, with each embedded quote
// turned into '\'' (close, escaped quote, reopen); for example it's becomes 'it'\''s'.
std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Reads the whole file in binary mode; a file that is missing or cannot be opened gives an empty
// string.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts overlapping matches, because each search restarts one character after the last hit; for
// example "aa" occurs twice in "aaa".
size_t occurrences(const std::string &text, const std::string &what)
{
    // Starts at zero, so an absent pattern gives 0.
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Each test gets its own directory under the temp directory, holding a device folder and the
// err.txt that receives the last run's standard error.
class RdxRun : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The process ID and the test name together keep parallel test processes, and the tests of
        // one process, out of each other's directories.
        dir_ = fs::temp_directory_path() / ("e2e_rdx_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left under the same name by an earlier process, so every test starts on
        // a device with no database.
        fs::remove_all(dir_);
        fs::create_directories(device());
        // Only the two suites' data folders are copied from the staged device, and a folder that
        // the staged device lacks is skipped without error.
        for (const char *module : {"msgfoldertests", "contacttests"})
            if (fs::exists(fs::path(MOSS_DEVICE_DIR) / module))
                fs::copy(fs::path(MOSS_DEVICE_DIR) / module, device() / module, fs::copy_options::recursive);
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
    }
    fs::path device() const
    {
        return dir_ / "device";
    }

    // The arguments go in unquoted, so one string can carry several words; --device is appended
    // after them, and standard error overwrites err.txt on each call, so err() only shows the
    // latest run.
    e2e::CommandOutcome rdx(const std::string &args)
    {
        return e2e::runShellCommand(quote(MOSSIM_PATH) + " rdx " + args + " --device " + quote(device().string()) +
                                    " 2>" + quote((dir_ / "err.txt").string()));
    }
    // Gives an empty string if no run has written err.txt yet.
    std::string err() const
    {
        return slurp(dir_ / "err.txt");
    }

    fs::path dir_;
};

TEST_F(RdxRun, MessageFolderSuitePassesOnAFreshDeviceAndAgain)
{
    const std::string junit = (dir_ / "r.xml").string();
    // The second round runs on the device the first one left, so it checks that an existing
    // database and an overwritten JUnit file still give the same seven passes.
    for (int round = 0; round < 2; ++round) {
        auto run = rdx("msgfoldertests --junit " + quote(junit));
        EXPECT_EQ(run.exitCode, 0) << run.out << err();
        EXPECT_NE(run.out.find("7 passed, 0 failed"), std::string::npos) << run.out;
        for (const char *name : {"GetChangesSince", "OnChange", "AddDeleteFolder", "UpdateFolder", "AddGetRecord",
                                 "GetRecordfromFolder", "FolderHierarchy"})
            EXPECT_NE(run.out.find(std::string("PASS msgfoldertests ") + name + "\n"), std::string::npos) << name;
        EXPECT_EQ(err().find("leak"), std::string::npos) << err();
        const std::string report = slurp(junit);
        // Seven testcase elements, one for each case name listed above.
        EXPECT_EQ(occurrences(report, "<testcase "), 7u) << report;
        EXPECT_NE(report.find("failures=\"0\""), std::string::npos);
    }
    // The database is created under shared/pim by the first run and is still there after both
    // rounds.
    EXPECT_TRUE(fs::exists(device() / "shared" / "pim" / "messages.db"));
}

TEST_F(RdxRun, OneCaseByNameAndUsageErrors)
{
    auto run = rdx("msgfoldertests -c FolderHierarchy");
    EXPECT_EQ(run.exitCode, 0) << run.out << err();
    EXPECT_NE(run.out.find("1 passed, 0 failed"), std::string::npos) << run.out;
    // The absence of another case's name shows that -c ran FolderHierarchy alone.
    EXPECT_EQ(run.out.find("OnChange"), std::string::npos);

    struct Usage {
        const char *args;
        const char *message;
    } usage[] = {
        {"msgfoldertests -c NoSuchCase", "no case named NoSuchCase"},
        {"nosuchmodule", "no deliverable named 'nosuchmodule'"},
        {"", "rdx needs a deliverable"},
        {"msgfoldertests -c", "-c needs a case name"},
    };
    // Every usage error exits 2 and prints its reason on standard error; the empty entry leaves
    // rdx with only --device, so no deliverable is named.
    for (const Usage &u : usage) {
        run = rdx(u.args);
        EXPECT_EQ(run.exitCode, 2) << u.args;
        EXPECT_NE(err().find(u.message), std::string::npos) << u.args << ": " << err();
    }
}

TEST_F(RdxRun, NineteenSmsFilesLeaveFolderHierarchyWithoutData)
{
    // Removing SMS20 to SMS22 leaves the setup counting 19 data files, which is too few for
    // FolderHierarchy but enough for the other six cases.
    const fs::path data = device() / "msgfoldertests";
    for (int n = 20; n <= 22; ++n)
        fs::remove(data / ("SMS" + std::to_string(n) + ".pdu"));
    // Neither of these counts: "pdu" is matched case-sensitively at the end, and abc is no kind.
    std::ofstream(data / "SMS20.PDU") << "x";
    std::ofstream(data / "abc.pdu") << "x";
    auto run = rdx("msgfoldertests");
    // Exit 1 because one case failed, even though six passed.
    EXPECT_EQ(run.exitCode, 1) << run.out << err();
    // The expected setup line keeps the space before the newline that the suite prints.
    EXPECT_NE(run.out.find("setup | Insufficient test data files 19 \n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FAIL msgfoldertests FolderHierarchy\n  |  Insufficient Data Files for the Test"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("6 passed, 1 failed"), std::string::npos) << run.out;
}

TEST_F(RdxRun, OddFileNamesAreSkippedWithoutReadingTheirAttributes)
{
    // If either odd file were read, the attribute file it needs would be missing and
    // FolderHierarchy would fail, so exit 0 shows that they were skipped.
    const fs::path data = device() / "msgfoldertests";
    // Without an attribute file: reading SMS50.PDU or storing abc.pdu would fail the data read.
    std::ofstream(data / "SMS50.PDU") << "x";
    std::ofstream(data / "abc.pdu") << "x";
    std::ofstream(data / "notes.txt") << "x";
    auto run = rdx("msgfoldertests -c FolderHierarchy");
    EXPECT_EQ(run.exitCode, 0) << run.out << err();
}

TEST_F(RdxRun, MissingAttributeFileStopsTheDataRead)
{
    // With one attribute file gone, the data read stops and the failure names that file under the
    // suite's folder.
    fs::remove(device() / "msgfoldertests" / "SMS05.att");
    auto run = rdx("msgfoldertests -c FolderHierarchy");
    EXPECT_EQ(run.exitCode, 1) << run.out << err();
    EXPECT_NE(run.out.find("ReadDataFile() fs:/~0x010912ca/SMS05.att failed"), std::string::npos) << run.out;
}

TEST_F(RdxRun, CorruptDatabaseFailsTheSetupWithoutCrashing)
{
    fs::create_directories(device() / "shared" / "pim");
    // 8192 bytes of one repeated value: a file with no database structure at all.
    std::ofstream(device() / "shared" / "pim" / "messages.db", std::ios::binary) << std::string(8192, '\x5a');
    auto run = rdx("msgfoldertests");
    EXPECT_EQ(run.exitCode, 1) << run.out << err(); // the deliverable's setup failed: the run failed
    // The suite prints the error code in decimal, so the constant is converted with to_string
    // before the search.
    EXPECT_NE(run.out.find("pim_XRTCLSID_CMessageStore CI Failed with Err : " + std::to_string(0x21165704)),
              std::string::npos)
        << run.out;
    EXPECT_NE(err().find("setup failed"), std::string::npos) << err();
    EXPECT_EQ(slurp(device() / "shared" / "pim" / "messages.db"), std::string(8192, '\x5a')); // left as it was
}

TEST_F(RdxRun, FullDeviceFailsTheWritingCasesCleanly)
{
    // ASSERT rather than EXPECT, because the full-device run below only makes sense once a
    // database exists.
    ASSERT_EQ(rdx("msgfoldertests -c OnChange").exitCode, 0) << err(); // the database exists now
    // Built by hand so that --fs-full comes before --device; the same err.txt is reused, so err()
    // reads this run's standard error.
    auto run = e2e::runShellCommand(quote(MOSSIM_PATH) + " rdx msgfoldertests --fs-full --device " +
                                    quote(device().string()) + " 2>" + quote((dir_ / "err.txt").string()));
    EXPECT_EQ(run.exitCode, 1) << run.out << err();
    EXPECT_NE(run.out.find("FAIL msgfoldertests AddDeleteFolder"), std::string::npos) << run.out;
    EXPECT_EQ(err().find("leak"), std::string::npos) << err();
}

// The fourteen cases of the contact suite, in the order they are listed; the pass count and the
// JUnit count below both rely on there being fourteen.
const char *const kContactCases[] = {"AddAndGetRecordTest", "UpdateRecordTest", "RemoveRecordTest", "SearchTest",
                                     "OnChangeAdd",         "OnChangeUpdate",   "OnChangeDelete",   "OnChangeReadable",
                                     "GetChangesSinceTest", "AddGroupTest",     "GetGroupTest",     "DeleteGroupTest",
                                     "SearchGroupTest",     "UpdateGroupTest"};

TEST_F(RdxRun, ContactSuitePassesOnAFreshDeviceAndAgain)
{
    const std::string junit = (dir_ / "c.xml").string();
    for (int round = 0; round < 2; ++round) {
        auto run = rdx("contacttests --junit " + quote(junit));
        EXPECT_EQ(run.exitCode, 0) << run.out << err();
        EXPECT_NE(run.out.find("14 passed, 0 failed"), std::string::npos) << run.out;
        for (const char *name : kContactCases)
            EXPECT_NE(run.out.find(std::string("PASS RDXContactStoreTest ") + name + "\n"), std::string::npos) << name;
        EXPECT_EQ(err().find("leak"), std::string::npos) << err();
        EXPECT_EQ(occurrences(slurp(junit), "<testcase "), 14u);
    }
    // The verdict of a change-signal case comes from the 10-second timer on the device clock.
    EXPECT_NE(slurp(junit).find("name=\"OnChangeAdd\" time=\"10.000\""), std::string::npos) << slurp(junit);
}

TEST_F(RdxRun, OneContactFileFailsTheSetup)
{
    // Removing two vCard files leaves fewer than the two records the setup requires, so it fails
    // before any case runs.
    fs::remove(device() / "contacttests" / "contact2.vcf");
    fs::remove(device() / "contacttests" / "contact3.vcf");
    auto run = rdx("contacttests");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("setup | Insufficient test data, need atleast 2 records"), std::string::npos) << run.out;
    EXPECT_NE(err().find("setup failed with error 1"), std::string::npos) << err();
}

TEST_F(RdxRun, BrokenContactFilesFailTheirCasesAndNothingElse)
{
    const fs::path data = device() / "contacttests";
    // Constructing the stream creates an empty file.
    std::ofstream(data / "x1_empty.vcf");
    // The length-3 constructor keeps the leading NUL, which a plain C string would cut off.
    std::ofstream(data / "x2_binary.vcf", std::ios::binary)
        << (std::string("\x00\xff\x10", 3) + "BEGIN:VCARD" + std::string(1, '\0'));
    std::ofstream(data / "x3_truncated.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half";
    auto run = rdx("contacttests -c AddAndGetRecordTest");
    EXPECT_EQ(run.exitCode, 1) << run.out << err();
    // One AddRecordTest failure for each of the three broken files, and none for the well-formed
    // ones.
    EXPECT_EQ(occurrences(run.out, "AddRecordTest failed for TestData: "), 3u) << run.out;
    EXPECT_NE(run.out.find("AddRecord failed: 17 (ContactStoreTest:"), std::string::npos) << run.out;
    EXPECT_EQ(err().find("leak"), std::string::npos) << err();
    // The well-formed pair still works.
    EXPECT_EQ(rdx("contacttests -c OnChangeUpdate").exitCode, 0) << err();
}

// Failing one allocation of the modules at a time: every run ends with a verdict or a setup error,
// never a crash, and leaves nothing allocated.
TEST_F(RdxRun, FailedAllocationsNeverCrashOrLeak)
{
    for (const char *suite : {"msgfoldertests", "contacttests"}) {
        // A spread of allocation numbers, from the first allocation to one well into the run.
        for (int n : {1, 2, 3, 5, 9, 21, 50, 110}) {
            auto run = rdx(std::string(suite) + " --fail-alloc " + std::to_string(n));
            // runShellCommand gives -1 when mossim dies from a signal, so a crash falls outside 0
            // to 2 and fails this check.
            EXPECT_TRUE(run.exitCode >= 0 && run.exitCode <= 2) << suite << " " << n << ": " << run.out << err();
            EXPECT_EQ(err().find("leaked"), std::string::npos) << suite << " " << n << ": " << err();
            EXPECT_EQ(err().find("Sanitizer"), std::string::npos) << suite << " " << n << ": " << err();
            EXPECT_EQ(err().find("runtime error"), std::string::npos) << suite << " " << n << ": " << err();
        }
    }
}

} // namespace
