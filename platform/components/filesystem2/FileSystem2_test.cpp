// The file system component: listings ("Dn"), reading with stat, writing on a full device.
#include "testing/TestDevice.h"

#include <svc/IFileSystem2.h>

#include <gtest/gtest.h>

namespace moss {
namespace {

// Reads until Read returns 0 or an error; a small chunk makes the listing arrive across several
// reads.
std::string readAll(IFilePort1 *port, int32_t chunk) {
    std::string out;
    std::vector<char> buffer(static_cast<size_t>(chunk));
    for (int32_t n; (n = IFilePort1_Read(port, buffer.data(), chunk)) > 0;)
        out.append(buffer.data(), static_cast<size_t>(n));
    return out;
}

class FileSystem2Test : public ::testing::Test {
protected:
    void SetUp() override {
        // Written out of order and with NUL bytes, so the listing test sees sorting and the read
        // test sees binary data kept.
        testing::writeFile(device.root() / "shared" / "fs2" / "b.txt", "bee");
        testing::writeFile(device.root() / "shared" / "fs2" / "a.pdu", std::string("\0\1\2", 3));
        booted = testing::boot(testing::testOptions(device.root()));
        ASSERT_EQ(booted->platform->createInstance(XRTCLSID_FileSystem2, nullptr, reinterpret_cast<void **>(&fs)),
                  XRT_SUCCESS);
    }
    void TearDown() override {
        // fs stays null if SetUp failed before creating it.
        if (fs) IFileSystem2_Release(fs);
    }
    testing::FixtureDevice device;
    std::unique_ptr<testing::BootedPlatform> booted;
    IFileSystem2 *fs = nullptr;
};

TEST_F(FileSystem2Test, ListingNamesEntriesSortedEachEndedByNul) {
    IFilePort1 *port = nullptr;
    ASSERT_EQ(IFileSystem2_Open(fs, "fs:/shared/fs2", "Dn", &port), XRT_SUCCESS);
    // Twelve bytes: two five-character names, each with its NUL.
    EXPECT_EQ(readAll(port, 3), std::string("a.pdu\0b.txt\0", 12));
    IFilePort1_Release(port);
    // A missing directory fails and leaves the port null.
    EXPECT_EQ(IFileSystem2_Open(fs, "fs:/shared/nothing", "Dn", &port), FS2_E_NOTFOUND);
    EXPECT_EQ(port, nullptr);
}

TEST_F(FileSystem2Test, FilesReadWholeWithTheirSizeAndWritesStopWhenFull) {
    IFilePort1 *port = nullptr;
    ASSERT_EQ(IFileSystem2_Open(fs, "fs:/shared/fs2/a.pdu", "r", &port), XRT_SUCCESS);
    FilePortStat st{};
    ASSERT_EQ(IFilePort1_Stat(port, &st), XRT_SUCCESS);
    EXPECT_EQ(st.size, 3);
    EXPECT_EQ(readAll(port, 64), std::string("\0\1\2", 3));
    IFilePort1_Release(port);
    EXPECT_EQ(IFileSystem2_Open(fs, "fs:/shared/fs2/missing", "r", &port), FS2_E_NOTFOUND);
    // An unknown mode on an existing file is a bad parameter.
    EXPECT_EQ(IFileSystem2_Open(fs, "fs:/shared/fs2/a.pdu", "x", &port), XRT_EBADPARM);
    // A path that climbs above the device root is not found.
    EXPECT_EQ(IFileSystem2_Open(fs, "fs:/../outside", "r", &port), FS2_E_NOTFOUND);
    // With no free space, opening for writing fails before any file is created.
    booted->platform->files().setFreeSpace(0);
    EXPECT_EQ(IFileSystem2_Open(fs, "fs:/shared/fs2/new", "w", &port), FS2_E_FULL);
}

} // namespace
} // namespace moss
