// Newer-kind modules in the simulator: the fixture module is loaded from a device, its classes are
// created by class ID, its imports bound (or deliberately not), and its leaks reported by tag.
#include "newkind/DebugLog.h"
#include "newkind/ElfExports.h"
#include "newkind/NewKindHost.h"

#include "core/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace moss;
using namespace moss::newkind;

namespace {

// Class IDs the tests request through platform->createInstance; each test boots a new platform, so
// every ID is served by a freshly loaded module.
constexpr XRTClsId kCounter = 0x0A0B0001;
constexpr XRTClsId kLeaky = 0x0A0B0002;
constexpr XRTClsId kSingleton = 0x0A0B0003;
constexpr XRTClsId kForward = 0x0A0B0004;
constexpr XRTClsId kEnvInit = 0x0A0B0005;

// Must match the layout of the objects the module hands out, since next() reads their pvt through
// it: the base operations first, then Next.
struct CounterVtbl {
    XRT_BASE_OPS(IBase);
    int32_t (*Next)(IBase *self);
};
// Calls Next through the object's own table, so it works for the counter, the singleton and the
// forwarded class alike.
int32_t next(void *counter) {
    auto *o = static_cast<IBase *>(counter);
    return reinterpret_cast<const CounterVtbl *>(o->pvt)->Next(o);
}

// Each test gets its own booted platform, so module images and singletons never carry over from
// one test to the next.
class NewKindHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformOptions options;
        options.deviceDir = MOSS_NEWKIND_TEST_DEVICE;
        platform = std::make_unique<Platform>(options);
        // Kept so a test can check the last diagnostic, as the required-import test does.
        platform->setDiagnosticSink([this](const std::string &m) { diagnostics.push_back(m); });
        std::vector<std::string> errors;
        ASSERT_TRUE(platform->boot(errors)) << (errors.empty() ? "" : errors[0]);
    }
    // The unbound-import list is static and applies to every image loaded later, so it is emptied
    // after each test.
    void TearDown() override { NewKindHost::setUnboundImports({}); }

    std::unique_ptr<Platform> platform;
    std::vector<std::string> diagnostics;
};

TEST_F(NewKindHostTest, ClassesAreCreatedByClassIdThroughTheModuleObject) {
    void *counter = nullptr;
    // A new counter starts at 1 and each Next adds one, so 1 then 2 shows both calls reached the
    // same object.
    ASSERT_EQ(platform->createInstance(kCounter, nullptr, &counter), XRT_SUCCESS);
    EXPECT_EQ(next(counter), 1);
    EXPECT_EQ(next(counter), 2);
    IBASE_Release(counter);

    // The forwarded class reaches the counter through the local creator and the class record.
    void *forwarded = nullptr;
    ASSERT_EQ(platform->createInstance(kForward, nullptr, &forwarded), XRT_SUCCESS);
    EXPECT_EQ(next(forwarded), 1);
    IBASE_Release(forwarded);

    void *none = nullptr;
    EXPECT_EQ(platform->createInstance(0x0A0B00FF, nullptr, &none), XRT_ECLASSNOTSUPPORT);
    // Leaks are reported only when the environment ends, so shutdown must come before leakReports
    // is read.
    platform->shutdown();
    EXPECT_TRUE(platform->leakReports().empty());
}

TEST_F(NewKindHostTest, SingletonKeepsOnlyAWeakReference) {
    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(platform->createInstance(kSingleton, nullptr, &a), XRT_SUCCESS);
    ASSERT_EQ(platform->createInstance(kSingleton, nullptr, &b), XRT_SUCCESS);
    // While the first reference is held, the second request returns the very same object.
    EXPECT_EQ(a, b);
    EXPECT_EQ(next(a), 1);
    EXPECT_EQ(next(b), 2);
    IBASE_Release(a);
    IBASE_Release(b);
    // Every user let go: the next request makes a new counter.
    ASSERT_EQ(platform->createInstance(kSingleton, nullptr, &a), XRT_SUCCESS);
    EXPECT_EQ(next(a), 1);
    IBASE_Release(a);
    platform->shutdown();
    EXPECT_TRUE(platform->leakReports().empty()); // the entry went with the environment's clean-ups
}

// The leaky class frees its object on release but leaves one 24-byte allocation, reported under
// the fixture's source-file tag.
TEST_F(NewKindHostTest, LeaksAreReportedByTagWhenTheEnvironmentEnds) {
    void *leaky = nullptr;
    ASSERT_EQ(platform->createInstance(kLeaky, nullptr, &leaky), XRT_SUCCESS);
    IBASE_Release(leaky);
    platform->shutdown();
    ASSERT_EQ(platform->leakReports().size(), 1u);
    const auto &report = platform->leakReports()[0];
    EXPECT_EQ(report.module, "newer-kind environment");
    ASSERT_EQ(report.origins.size(), 1u);
    // rfind from position 0 tests for a prefix: the origin starts with the file name, followed by
    // the line number.
    EXPECT_EQ(report.origins[0].origin.rfind("ModFixture.cpp:", 0), 0u) << report.origins[0].origin;
    EXPECT_EQ(report.origins[0].bytes, 24u);
}

TEST_F(NewKindHostTest, UnboundOptionalImportTakesTheNotFixedUpPath) {
    // Must be set before the first createInstance, because the list is applied when the image is
    // loaded.
    NewKindHost::setUnboundImports({"env_env_Init"});
    // Cleared so the count covers only this test's messages.
    DebugLog::global().clear();
    void *out = nullptr;
    EXPECT_EQ(platform->createInstance(kEnvInit, nullptr, &out), XRT_ENOTBOUND);
    EXPECT_EQ(DebugLog::global().count("env_Init() not fixed-up"), 1u);
    // With the import bound (a fresh device start), the same class works.
    platform->shutdown();
    NewKindHost::setUnboundImports({});
    PlatformOptions options;
    options.deviceDir = MOSS_NEWKIND_TEST_DEVICE;
    // A new platform gets a new host, so the image is loaded again, this time with the import
    // bound.
    Platform second(options);
    std::vector<std::string> errors;
    ASSERT_TRUE(second.boot(errors));
    ASSERT_EQ(second.createInstance(kEnvInit, nullptr, &out), XRT_SUCCESS);
    IBASE_Release(out);
}

TEST_F(NewKindHostTest, UnboundRequiredImportRefusesTheModule) {
    NewKindHost::setUnboundImports({"tls_tls_SetContext"});
    void *out = nullptr;
    // Leaving a required import unbound refuses the whole module, so the call fails with
    // XRT_EFAILED rather than reaching the class's not-fixed-up path.
    EXPECT_EQ(platform->createInstance(kCounter, nullptr, &out), XRT_EFAILED);
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_NE(diagnostics.back().find("required import tls_tls_SetContext is not bound"), std::string::npos)
        << diagnostics.back();
}

TEST(ElfExports, TheFixtureExportsOnlyItsTwoEntries) {
    std::string error;
    auto names =
        exportedSymbols(std::filesystem::path(MOSS_NEWKIND_TEST_DEVICE) / "modfixture" / "modfixture.so", error);
    ASSERT_TRUE(names) << error;
    std::vector<std::string> own;
    for (const auto &n : *names)
        if (!isLinkerDefinedSymbol(n)) own.push_back(n);
    // Sorted so that the comparison does not depend on the order of the symbol table.
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, (std::vector<std::string>{"IMod_New", "ModImage_SymbolFixup"}));
}

TEST(ElfExports, DamagedFilesGiveAnError) {
    auto dir = std::filesystem::temp_directory_path() / "moss-elf-test";
    std::filesystem::create_directories(dir);
    struct Case {
        std::string bytes;
        const char *error;
    };
    const Case cases[] = {{"", "is not an ELF file"},
                          {"\x7f"
                           "ELF",
                           "is not an ELF file"}, // shorter than an identification
                          {std::string("\x7f"
                                       "ELF\x01\x02",
                                       6) +
                               std::string(10, '\0'),
                           "is not little-endian"},
                          {std::string("\x7f"
                                       "ELF\x02\x01",
                                       6) +
                               std::string(58, '\xff'),
                           "has damaged section headers"}};
    for (const auto &c : cases) {
        auto path = dir / "bad.so";
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before exportedSymbols reads them.
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::string error;
        EXPECT_FALSE(exportedSymbols(path, error));
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // A missing file must fail as well; its message is not checked.
    EXPECT_FALSE(exportedSymbols(dir / "missing.so", error));
    std::filesystem::remove_all(dir);
}

} // namespace
