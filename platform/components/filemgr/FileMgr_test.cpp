// The file manager over the device's file system, as a module sees it.
#include "testing/TestDevice.h"

#include <xrt/IFileMgr.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace moss {
namespace {

class FileMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A test platform is booted over the fixture device. The manager is created through module
        // "hello", so bare paths land in hello's folder.
        booted = testing::boot(testing::testOptions(device.root()));
        IShell *shell = booted->platform->module("hello")->shell();
        ASSERT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_FILEMGR, &mgr), XRT_SUCCESS);
        helloDir = device.root() / "hello";
    }
    void TearDown() override {
        if (mgr) IFILEMGR_Release(mgr);
    }
    std::string readAll(const char *path) {
        IFile *f = IFILEMGR_OpenFile(mgr, path, XRT_OFM_READ);
        if (!f) return "<missing>";
        std::string out;
        // The 7-byte buffer makes longer files take several reads.
        char buf[7];
        int32_t n;
        while ((n = IFILE_Read(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        IFILE_Release(f);
        return out;
    }
    void write(const char *path, uint32_t mode, const std::string &text) {
        IFile *f = IFILEMGR_OpenFile(mgr, path, mode);
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(IFILE_Write(f, text.data(), static_cast<uint32_t>(text.size())), static_cast<int32_t>(text.size()));
        IFILE_Release(f);
    }

    testing::FixtureDevice device;
    std::unique_ptr<testing::BootedPlatform> booted;
    IFileMgr *mgr = nullptr;
    fs::path helloDir;
};

TEST_F(FileMgrTest, OpenModesCreateTruncateAppendAndRequireExistence) {
    EXPECT_EQ(IFILEMGR_OpenFile(mgr, "elk.cfg", XRT_OFM_READ), nullptr);      // missing
    EXPECT_EQ(IFILEMGR_OpenFile(mgr, "elk.cfg", XRT_OFM_READWRITE), nullptr); // missing
    EXPECT_EQ(IFILEMGR_OpenFile(mgr, "elk.cfg", 0), nullptr);                 // no mode
    write("elk.cfg", XRT_OFM_CREATE, "abcdef");
    write("elk.cfg", XRT_OFM_APPEND, "gh");
    EXPECT_EQ(readAll("elk.cfg"), "abcdefgh");
    // READWRITE opens at the start without truncating, so "XY" replaces only the first two bytes.
    write("elk.cfg", XRT_OFM_READWRITE, "XY"); // overwrites in place
    EXPECT_EQ(readAll("elk.cfg"), "XYcdefgh");
    write("elk.cfg", XRT_OFM_CREATE, "new"); // create truncates
    EXPECT_EQ(readAll("elk.cfg"), "new");
    write("log.txt", XRT_OFM_APPEND, "first"); // append creates when missing
    // "fs:/~/" names the same folder as a bare name does.
    EXPECT_EQ(readAll("fs:/~/log.txt"), "first");
    EXPECT_EQ(testing::readFile(helloDir / "log.txt"), "first");
}

TEST_F(FileMgrTest, SeekTruncateAndSizeQueries) {
    IFile *f = IFILEMGR_OpenFile(mgr, "rec.bin", XRT_OFM_CREATE);
    ASSERT_NE(f, nullptr);
    IFILE_Write(f, "0123456789", 10);
    // The position is 10 and is pulled back to 4, so the reads below start from the beginning only
    // after SeekStart.
    EXPECT_EQ(IFILE_Truncate(f, 4), XRT_SUCCESS);
    XRTFileInfo info{};
    EXPECT_EQ(IFILE_GetInfo(f, &info), XRT_SUCCESS);
    EXPECT_EQ(info.size, 4u);
    EXPECT_STREQ(info.name, "rec.bin");
    EXPECT_EQ(IFILE_SeekStart(f), XRT_SUCCESS);
    char buf[16] = {};
    EXPECT_EQ(IFILE_Read(f, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "0123");
    EXPECT_EQ(IFILE_Read(f, buf, sizeof buf), 0); // at the end
    IFILE_Release(f);
    EXPECT_EQ(IFILEMGR_GetInfo(mgr, "rec.bin", &info), XRT_SUCCESS);
    EXPECT_EQ(info.size, 4u);
}

TEST_F(FileMgrTest, RemoveTestAndRenameWithoutReplacing) {
    write("a.txt", XRT_OFM_CREATE, "A");
    write("b.txt", XRT_OFM_CREATE, "B");
    EXPECT_EQ(IFILEMGR_Test(mgr, "a.txt"), XRT_SUCCESS);
    EXPECT_NE(IFILEMGR_Rename(mgr, "a.txt", "b.txt"), XRT_SUCCESS); // target exists
    EXPECT_EQ(readAll("b.txt"), "B");
    EXPECT_EQ(IFILEMGR_Rename(mgr, "a.txt", "c.txt"), XRT_SUCCESS);
    EXPECT_NE(IFILEMGR_Test(mgr, "a.txt"), XRT_SUCCESS);
    EXPECT_EQ(readAll("c.txt"), "A");
    EXPECT_EQ(IFILEMGR_Remove(mgr, "c.txt"), XRT_SUCCESS);
    EXPECT_NE(IFILEMGR_Remove(mgr, "c.txt"), XRT_SUCCESS);
    EXPECT_NE(IFILEMGR_Rename(mgr, "missing", "d.txt"), XRT_SUCCESS);
}

TEST_F(FileMgrTest, SubfolderNamesAndSharedAndOtherModulesFolders) {
    // The folders on the way are created by the open.
    write("Shared/tvk/elk.dbg", XRT_OFM_CREATE, "dbg"); // folders on the way are made
    EXPECT_EQ(testing::readFile(helloDir / "Shared" / "tvk" / "elk.dbg"), "dbg");
    write("fs:/shared/timestamp.tmp", XRT_OFM_CREATE, "ts");
    EXPECT_EQ(testing::readFile(device.root() / "shared" / "timestamp.tmp"), "ts");
    EXPECT_EQ(readAll("fs:/~0x0F000002/leaky.mif").rfind("# An applet", 0), 0u);
}

TEST_F(FileMgrTest, EscapingPathsAreRefusedAndNothingOutsideIsTouched) {
    fs::create_directories(device.outside());
    testing::writeFile(device.outside() / "victim.txt", "safe");
    // Four spellings of an escape: relative, from the device root, absolute, and from the module's
    // folder.
    const char *paths[] = {"../../outside/victim.txt", "fs:/../outside/victim.txt", "/tmp/moss-escape.txt",
                           "fs:/~/../../outside/victim.txt"};
    for (const char *path : paths) {
        EXPECT_EQ(IFILEMGR_OpenFile(mgr, path, XRT_OFM_CREATE), nullptr) << path;
        EXPECT_EQ(IFILEMGR_OpenFile(mgr, path, XRT_OFM_READ), nullptr) << path;
        EXPECT_NE(IFILEMGR_Remove(mgr, path), XRT_SUCCESS) << path;
        EXPECT_NE(IFILEMGR_Rename(mgr, "hello.mif", path), XRT_SUCCESS) << path;
        EXPECT_NE(IFILEMGR_MkDir(mgr, path), XRT_SUCCESS) << path;
        // Every refusal above leaves XRT_EBADPARM as the last error.
        EXPECT_EQ(IFILEMGR_GetLastError(mgr), XRT_EBADPARM);
    }
    EXPECT_EQ(testing::readFile(device.outside() / "victim.txt"), "safe");
    EXPECT_FALSE(fs::exists("/tmp/moss-escape.txt"));
    EXPECT_TRUE(fs::exists(helloDir / "hello.mif"));
}

TEST_F(FileMgrTest, FullDeviceGivesShortWritesAndReportsFsFull) {
    booted->platform->files().setFreeSpace(5);
    IFile *f = IFILEMGR_OpenFile(mgr, "big.dat", XRT_OFM_CREATE);
    ASSERT_NE(f, nullptr);
    // With 5 bytes free, only "01234" is stored, and the short count signals the full device.
    EXPECT_EQ(IFILE_Write(f, "0123456789", 10), 5);
    EXPECT_EQ(IFILEMGR_GetLastError(mgr), XRT_EFSFULL);
    EXPECT_EQ(IFILE_Write(f, "x", 1), 0);
    IFILE_Release(f);
    EXPECT_EQ(testing::readFile(helloDir / "big.dat"), "01234");
    // A full device makes no new file and no new folder; an existing file still opens.
    booted->platform->files().setFreeSpace(0);
    EXPECT_EQ(IFILEMGR_OpenFile(mgr, "new.dat", XRT_OFM_CREATE), nullptr);
    EXPECT_EQ(IFILEMGR_GetLastError(mgr), XRT_EFSFULL);
    // This file does not exist yet, so it counts as a new one and is refused, and its folders are
    // never created.
    EXPECT_EQ(IFILEMGR_OpenFile(mgr, "Shared/tvk/elk.dbg", XRT_OFM_APPEND), nullptr);
    EXPECT_NE(IFILEMGR_MkDir(mgr, "newfolder"), XRT_SUCCESS);
    EXPECT_FALSE(fs::exists(helloDir / "new.dat"));
    EXPECT_FALSE(fs::exists(helloDir / "Shared"));
    EXPECT_FALSE(fs::exists(helloDir / "newfolder"));
    f = IFILEMGR_OpenFile(mgr, "big.dat", XRT_OFM_APPEND);
    ASSERT_NE(f, nullptr);
    // An existing file opens, but nothing more fits.
    EXPECT_EQ(IFILE_Write(f, "x", 1), 0);
    IFILE_Release(f);
}

// The platform's own stores live in the device (the Java manager's install and trust stores, the
// PIM databases): a module may read them but never plant or change a file there, by any way the
// file manager offers, nor through a link that leads there.
TEST_F(FileMgrTest, ModulesCannotWriteThePlatformsOwnFolders) {
    testing::writeFile(device.root() / "jams" / "suites.db", "store");
    testing::writeFile(device.root() / "jams" / "apps" / "Demo.jar", "jar");
    testing::writeFile(device.root() / "shared" / "pim" / "contacts.db", "contacts");
    // The link sits inside hello's own folder and leads into the trust store, which does not exist
    // yet.
    fs::create_directory_symlink(device.root() / "jams" / "trust", helloDir / "trustlink");
    const char *paths[] = {"fs:/jams/trust/operator/planted.pem",
                           "fs:/jams/suites.db",
                           "fs:/jams/apps/Demo.jar",
                           "fs:/shared/pim/contacts.db",
                           "trustlink/operator/planted.pem",
                           "fs:/jams/newfolder"};
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(IFILEMGR_OpenFile(mgr, path, XRT_OFM_CREATE), nullptr);
        EXPECT_EQ(IFILEMGR_OpenFile(mgr, path, XRT_OFM_APPEND), nullptr);
        EXPECT_EQ(IFILEMGR_OpenFile(mgr, path, XRT_OFM_READWRITE), nullptr);
        EXPECT_NE(IFILEMGR_Remove(mgr, path), XRT_SUCCESS);
        EXPECT_NE(IFILEMGR_MkDir(mgr, path), XRT_SUCCESS);
        EXPECT_NE(IFILEMGR_Rename(mgr, "hello.mif", path), XRT_SUCCESS);
        EXPECT_NE(IFILEMGR_Rename(mgr, path, "stolen"), XRT_SUCCESS);
        EXPECT_EQ(IFILEMGR_GetLastError(mgr), XRT_EBADPARM);
    }
    // The trust folder still does not exist, so nothing was planted through the link.
    EXPECT_FALSE(fs::exists(device.root() / "jams" / "trust"));
    EXPECT_EQ(testing::readFile(device.root() / "jams" / "suites.db"), "store");
    EXPECT_EQ(testing::readFile(device.root() / "jams" / "apps" / "Demo.jar"), "jar");
    EXPECT_EQ(testing::readFile(device.root() / "shared" / "pim" / "contacts.db"), "contacts");
    EXPECT_TRUE(fs::exists(helloDir / "hello.mif"));
    // Reading stays: an installer copies an installed suite's JAR from its "jar_filename".
    EXPECT_EQ(readAll("fs:/jams/apps/Demo.jar"), "jar");
}

} // namespace
} // namespace moss

namespace moss {
namespace {

class FileMgrListing : public FileMgrTest {
protected:
    std::vector<std::string> list(const char *dir, XRTBool dirsOnly) {
        std::vector<std::string> out;
        EXPECT_EQ(IFILEMGR_EnumInit(mgr, dir, dirsOnly), XRT_SUCCESS) << dir;
        XRTFileInfo info;
        while (IFILEMGR_EnumNext(mgr, &info)) out.push_back(std::string(info.name) + "=" + std::to_string(info.size));
        return out;
    }
};

TEST_F(FileMgrListing, ListsFilesOrFoldersInNameOrderWithThePathToOpenThem) {
    write("fs:/~/data/b.txt", XRT_OFM_CREATE, "bb");
    write("fs:/~/data/a.txt", XRT_OFM_CREATE, "a");
    write("fs:/~/data/sub/c.txt", XRT_OFM_CREATE, "ccc");
    // Names come back as full paths in the caller's spelling, sorted, with files only and the
    // subfolder left out.
    EXPECT_EQ(list("fs:/~/data", 0), (std::vector<std::string>{"fs:/~/data/a.txt=1", "fs:/~/data/b.txt=2"}));
    // The trailing slash is dropped from the reported names.
    EXPECT_EQ(list("fs:/~/data/", 1), (std::vector<std::string>{"fs:/~/data/sub=0"}));
    // What a listing reports opens.
    XRTFileInfo info;
    ASSERT_EQ(IFILEMGR_EnumInit(mgr, "fs:/~/data", 0), XRT_SUCCESS);
    ASSERT_TRUE(IFILEMGR_EnumNext(mgr, &info));
    // Because of the sort, the first entry is a.txt, and its reported name opens directly.
    EXPECT_EQ(readAll(info.name), "a");
}

TEST_F(FileMgrListing, AFolderThatCannotBeListedAnswersAnErrorAndNothing) {
    write("fs:/~/file.txt", XRT_OFM_CREATE, "x");
    // Both a missing folder and a file fail to list, and EnumNext then reports nothing.
    for (const char *dir : {"fs:/~/missing", "fs:/~/file.txt"}) {
        SCOPED_TRACE(dir);
        EXPECT_NE(IFILEMGR_EnumInit(mgr, dir, 0), XRT_SUCCESS);
        XRTFileInfo info;
        EXPECT_FALSE(IFILEMGR_EnumNext(mgr, &info));
    }
    EXPECT_NE(IFILEMGR_EnumInit(mgr, nullptr, 0), XRT_SUCCESS);
}

} // namespace
} // namespace moss
