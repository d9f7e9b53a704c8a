// The settings service as a module sees it: open a store by configuration text, read keys through
// the binary table, and the codes for every way that can go wrong.
#include "SettingsService.h"

#include "core/DeviceFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace moss::settings {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh root under the temp directory with one module directory, "pinplugin", and
// a factory whose diagnostics are collected in diagnostics_ so that a test can check how many were
// reported and what they say.
class SettingsServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID in the name keeps test processes that run at the same time from sharing a
        // root; TearDown removes the whole tree.
        root_ = fs::temp_directory_path() / ("settings_test_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "pinplugin");
        // Only this one class maps to a directory, so any other owner (0x01234567 below) must fail
        // with MOSS_ENOSUCH.
        auto lookup = [this](XRTClsId cls) -> std::optional<fs::path> {
            if (cls == 0x010A45DA) return root_ / "pinplugin";
            return std::nullopt;
        };
        // No FileResolver is given here, yet the failure cases below still expect a path that
        // climbs out with ".." to be refused with XRT_EBADPARM.
        ASSERT_EQ(SettingsService::create(
                      lookup, [this](const std::string &m) { diagnostics_.push_back(m); }, &factory_),
                  XRT_SUCCESS);
    }
    void TearDown() override {
        // factory_ stays null when the ASSERT in SetUp failed, so it is released only if it was
        // created.
        if (factory_) ISettingsFactory_Release(factory_);
        fs::remove_all(root_);
    }
    void write(const std::string &name, const std::string &text) {
        // Each call truncates and rewrites the file; binary mode writes "\n" as it stands.
        std::ofstream(root_ / "pinplugin" / name, std::ios::binary) << text;
    }
    // Goes through the binary table, as a module would, not through SettingsService::open.
    XRTResult open(const char *config, ISettingsStore **store) {
        return ISettingsFactory_Open(factory_, config, store);
    }

    fs::path root_;
    ISettingsFactory *factory_ = nullptr;
    std::vector<std::string> diagnostics_;
};

// Keys are "Section/Name". needed counts the terminating NUL, so "010" gives 4. A missing key
// gives MOSS_ENOSUCH and a null key gives XRT_EBADPARM.
TEST_F(SettingsServiceTest, ReadsKeysOfTheOwnersFile) {
    write("pinSettings.ini", "[Configuration]\nNum=3\nPinType=010\nPinState=101\n");
    ISettingsStore *store = nullptr;
    ASSERT_EQ(open("owner=0x010a45da;path=pinSettings.ini", &store), XRT_SUCCESS);

    char buf[256] = {};
    int32_t needed = 0;
    EXPECT_EQ(ISettingsStore_Read(store, "Configuration/PinType", buf, 255, &needed), XRT_SUCCESS);
    EXPECT_STREQ(buf, "010");
    EXPECT_EQ(needed, 4);
    EXPECT_EQ(ISettingsStore_Read(store, "Configuration/Missing", buf, 255, &needed), MOSS_ENOSUCH);
    EXPECT_EQ(ISettingsStore_Read(store, nullptr, buf, 255, &needed), XRT_EBADPARM);
    ISettingsStore_Release(store);
}

// "abcd" needs 5 bytes. With no buffer, or a capacity of -1, 0 or 4, the call fails with needed
// set to 5 and buf[0] still 'x'. An exact capacity of 5 succeeds even with a null needed.
TEST_F(SettingsServiceTest, ShortCapacityReportsNeededAndLeavesBuffer) {
    write("s.ini", "[C]\nk=abcd\n");
    ISettingsStore *store = nullptr;
    ASSERT_EQ(open("owner=0x010a45da;path=s.ini", &store), XRT_SUCCESS);
    struct {
        bool giveBuffer;
        int32_t capacity;
    } cases[] = {{false, 100}, {true, -1}, {true, 0}, {true, 4}};
    for (auto &c : cases) {
        int32_t needed = 0;
        char buf[8];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(ISettingsStore_Read(store, "C/k", c.giveBuffer ? buf : nullptr, c.capacity, &needed),
                  XRT_EBUFFERTOOSMALL);
        EXPECT_EQ(needed, 5);
        EXPECT_EQ(buf[0], 'x');
    }
    char buf[8];
    EXPECT_EQ(ISettingsStore_Read(store, "C/k", buf, 5, nullptr), XRT_SUCCESS);
    EXPECT_STREQ(buf, "abcd");
    ISettingsStore_Release(store);
}

// The store keeps the document parsed at open, so rewriting k=2 afterwards still reads "1".
TEST_F(SettingsServiceTest, StoreKeepsWhatWasReadAtOpen) {
    write("s.ini", "[C]\nk=1\n");
    ISettingsStore *store = nullptr;
    ASSERT_EQ(open("owner=0x010a45da;path=s.ini", &store), XRT_SUCCESS);
    write("s.ini", "[C]\nk=2\n");
    char buf[4] = {};
    EXPECT_EQ(ISettingsStore_Read(store, "C/k", buf, sizeof buf, nullptr), XRT_SUCCESS);
    EXPECT_STREQ(buf, "1");
    ISettingsStore_Release(store);
}

// Every way open can fail must leave *store null and report exactly one diagnostic.
TEST_F(SettingsServiceTest, OpenFailuresAnswerCodesAndExplain) {
    write("bad.ini", "[C]\nnot a setting\n");
    fs::create_directories(root_ / "pinplugin" / "dir.ini");
    fs::create_directories(root_ / "secret");
    std::ofstream(root_ / "secret" / "s.ini") << "[C]\nk=1\n";
    struct {
        const char *config;
        XRTResult result;
    } cases[] = {
        {nullptr, XRT_EBADPARM},
        {"owner=0x010a45da", XRT_EBADPARM},
        {"owner=0x010a45da;path=../secret/s.ini", XRT_EBADPARM},
        {"owner=0x01234567;path=s.ini", MOSS_ENOSUCH},
        {"owner=0x010a45da;path=missing.ini", MOSS_ENOSUCH},
        {"owner=0x010a45da;path=dir.ini", MOSS_ENOSUCH},
        {"owner=0x010a45da;path=bad.ini", XRT_EBADRECORD},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.config ? c.config : "(null)");
        diagnostics_.clear();
        // A non-null start value proves that open clears *store itself.
        ISettingsStore *store = reinterpret_cast<ISettingsStore *>(1);
        EXPECT_EQ(open(c.config, &store), c.result);
        EXPECT_EQ(store, nullptr);
        ASSERT_EQ(diagnostics_.size(), 1u);
    }
    // The last case is bad.ini, whose second line has no '='; its diagnostic must name the file
    // and that line.
    EXPECT_NE(diagnostics_.back().find("bad.ini:2"), std::string::npos) << diagnostics_.back();
    // A null store pointer is refused even when the configuration text is valid.
    EXPECT_EQ(ISettingsFactory_Open(factory_, "owner=0x010a45da;path=s.ini", nullptr), XRT_EBADPARM);
}

// A link inside the module directory that points outside the device root is refused with
// XRT_EBADPARM once opening goes through the DeviceFiles path check.
TEST_F(SettingsServiceTest, ASettingsFileLinkingOutOfTheDeviceIsNotRead) {
    // The file sits beside root_ in the temp directory, outside the device, and is unique to this
    // process.
    const fs::path outside = root_.parent_path() / (root_.filename().string() + "-outside.ini");
    std::ofstream(outside, std::ios::binary) << "[Configuration]\nNum=3\n";
    fs::create_symlink(outside, root_ / "pinplugin" / "pinSettings.ini");
    const DeviceFiles files(root_);
    ISettingsFactory *checked = nullptr;
    // The lookup answers every class with the module directory, so the only refusal left is the
    // check on the link; the diagnostic sink is left empty.
    ASSERT_EQ(SettingsService::create(
                  [this](XRTClsId) -> std::optional<fs::path> { return root_ / "pinplugin"; }, {}, &checked,
                  [&files](const fs::path &dir, const std::string &name) { return files.resolve(name, &dir); }),
              XRT_SUCCESS);
    ISettingsStore *store = nullptr;
    EXPECT_EQ(ISettingsFactory_Open(checked, "owner=0x010a45da;path=pinSettings.ini", &store), XRT_EBADPARM);
    EXPECT_EQ(store, nullptr);
    ISettingsFactory_Release(checked);
    // The file is outside root_, so TearDown's remove_all would not delete it.
    fs::remove(outside);
}

} // namespace
} // namespace moss::settings
