// Path mapping of the device file system, and refusal of every way out of the device root.
#include "core/DeviceFiles.h"

#include "testing/TestDevice.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace moss {
namespace {

class DeviceFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root() / "app");
        fs::create_directories(root() / "agent");
        files = std::make_unique<DeviceFiles>(root());
        files->setClassDirectoryLookup([this](XRTClsId cls) -> std::optional<fs::path> {
            if (cls == 0x01010001) return files->root() / "agent";
            return std::nullopt;
        });
    }
    fs::path root() const { return dir.path() / "device"; }
    fs::path caller() const { return files->root() / "app"; }

    testing::TempDir dir;
    std::unique_ptr<DeviceFiles> files;
};

TEST_F(DeviceFilesTest, MapsDevicePathsIntoTheRoot) {
    struct Case {
        const char *path;
        const char *expected; // relative to the root
    } cases[] = {
        {"fs:/~/elk.cfg", "app/elk.cfg"},
        {"fs:/~", "app"},
        {"elk.pref", "app/elk.pref"},
        {"Shared/tvk/elk.dbg", "app/Shared/tvk/elk.dbg"},
        {"./a//b", "app/a/b"},
        {"fs:/~0x01010001/testconfig.mar", "agent/testconfig.mar"},
        {"FS:/~0X01010001/testconfig.mar", "agent/testconfig.mar"},
        {"fs:/~0x01010001", "agent"},
        {"fs:/shared/timestamp.tmp", "shared/timestamp.tmp"},
        {"fs:/other/x.dat", "other/x.dat"},
        {"sub\\file.txt", "app/sub/file.txt"},
    };
    for (const Case &c : cases) {
        fs::path callerDir = caller();
        auto mapped = files->resolve(c.path, &callerDir);
        ASSERT_TRUE(mapped) << c.path;
        EXPECT_EQ(*mapped, files->root() / c.expected) << c.path;
    }
}

TEST_F(DeviceFilesTest, RefusesPathsThatLeaveTheRootOrCannotBeMapped) {
    fs::create_directories(dir.path() / "outside");
    fs::create_directory_symlink(dir.path() / "outside", root() / "app" / "link");
    fs::create_symlink(dir.path() / "outside" / "not-yet.db", root() / "app" / "dangling");
    fs::create_directory_symlink(root() / "app" / "link", root() / "app" / "chain");
    const char *cases[] = {
        "../outside/x",
        "fs:/~/../../outside/x",
        "fs:/../outside",
        "fs:/shared/../../outside",
        "a/../b", // ".." is refused even when it would stay inside
        "fs:/~0x01010001/../app/x",
        "/etc/passwd",
        "\\etc\\passwd",
        "link/x",            // a symbolic link inside the tree that leads out of it
        "dangling",          // a link out whose target does not exist yet
        "chain/x",           // a link to a link out
        "fs:/~0x0BADC1A5/x", // no module declares it
        "fs:/~0x0101/x",     // not eight digits
        "fs:/~0x0101000100/x",
        "",
    };
    for (const char *path : cases) {
        fs::path callerDir = caller();
        std::string why;
        EXPECT_FALSE(files->resolve(path, &callerDir, &why)) << path;
        EXPECT_FALSE(why.empty()) << path;
    }
}

TEST_F(DeviceFilesTest, CallerDirectoryIsNeededForTheOwnFolder) {
    EXPECT_FALSE(files->resolve("fs:/~/x", nullptr));
    // Without a caller, relative names lie in the root.
    EXPECT_EQ(files->resolve("x", nullptr), files->root() / "x");
}

TEST_F(DeviceFilesTest, FreeSpaceIsChargedAndRunsOut) {
    EXPECT_EQ(files->grantWrite(1000), 1000u); // unlimited by default
    files->setFreeSpace(10);
    EXPECT_EQ(files->grantWrite(6), 6u);
    EXPECT_EQ(files->grantWrite(6), 4u);
    EXPECT_TRUE(files->full());
    EXPECT_EQ(files->grantWrite(1), 0u);
}

// What a module may write and what only the platform writes, and the platform's own writes: the
// same path check, refusal on a full device, and the host's reason when the host fails them.
TEST_F(DeviceFilesTest, WritesByModulesAndByThePlatform) {
    fs::path callerDir = caller();
    using Writer = DeviceFiles::Writer;
    fs::create_directory_symlink(root() / "jams", root() / "app" / "jamslink");
    for (const char *path : {"fs:/jams/suites.db", "fs:/jams/trust/operator/x.pem", "fs:/shared/pim/contacts.db",
                             "jamslink/trust/x.pem"}) {
        std::string why;
        EXPECT_FALSE(files->resolveForWrite(path, &callerDir, Writer::Module, &why)) << path;
        EXPECT_NE(why.find("kept by the platform"), std::string::npos) << why;
        EXPECT_TRUE(files->resolveForWrite(path, &callerDir, Writer::Platform)) << path;
        EXPECT_TRUE(files->resolve(path, &callerDir)) << path; // reading stays
    }
    EXPECT_TRUE(files->resolveForWrite("fs:/shared/pimmy/x", &callerDir, Writer::Module));

    std::string why;
    ASSERT_TRUE(files->writeFile("fs:/jams/incoming/a.jad", "JAD", why)) << why;
    EXPECT_EQ(testing::readFile(root() / "jams" / "incoming" / "a.jad"), "JAD");
    ASSERT_TRUE(files->move("fs:/jams/incoming/a.jad", "fs:/jams/apps/a.jad", why)) << why;
    EXPECT_FALSE(files->copyIn(dir.path() / "no-such-file", "fs:/x", why));
    EXPECT_NE(why.find("cannot read " + (dir.path() / "no-such-file").string()), std::string::npos) << why;
    testing::writeFile(dir.path() / "source", "bytes");
    fs::create_directories(dir.path() / "outside");
    fs::create_directory_symlink(dir.path() / "outside", root() / "out");
    EXPECT_FALSE(files->copyIn(dir.path() / "source", "fs:/out/x", why));
    EXPECT_NE(why.find("outside the device"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(dir.path() / "outside" / "x"));
    testing::writeFile(root() / "blocker", "a file where a folder should be");
    EXPECT_FALSE(files->writeFile("fs:/blocker/x", "y", why));
    EXPECT_NE(why.find("blocker"), std::string::npos) << why;
    EXPECT_EQ(why.find("full"), std::string::npos) << why;

    files->setFreeSpace(0);
    EXPECT_FALSE(files->copyIn(dir.path() / "source", "fs:/jams/incoming/b.jar", why));
    EXPECT_EQ(why, "the device is full");
    EXPECT_FALSE(files->makeFolders("fs:/newfolder", why));
    EXPECT_FALSE(fs::exists(root() / "jams" / "incoming" / "b.jar"));
    EXPECT_FALSE(fs::exists(root() / "newfolder"));
    EXPECT_TRUE(files->remove("fs:/jams/apps/a.jad", why)) << why; // removing frees room
}

} // namespace
} // namespace moss
