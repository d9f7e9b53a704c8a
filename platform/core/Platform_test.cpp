// The platform with real fixture modules: loading and its failures, leak reports, applet
// lifecycle, resources, restart, and the allocation-failure sweep.
#include "core/Platform.h"

#include "testing/RecordingApplet.h"
#include "testing/TestDevice.h"

#include <xrt/IAppletList.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace moss {
namespace {

// These are fixture class IDs: kHello belongs to the hello module and kLeaky to the leaky module.
constexpr XRTClsId kHello = 0x0F000001, kLeaky = 0x0F000002;

// Each test gets a fresh fixture device, and options() points the test options at that device's
// root.
class PlatformTest : public ::testing::Test {
protected:
    std::unique_ptr<testing::BootedPlatform> bootDevice(PlatformOptions o) { return testing::boot(std::move(o)); }
    PlatformOptions options() { return testing::testOptions(device.root()); }
    testing::FixtureDevice device;
};

// The hello applet draws its greeting and the start arguments, then closes itself when its timer
// fires. The loop goes idle with the clock at 1000 ms, and shutdown finds no leaks and no
// diagnostics.
TEST_F(PlatformTest, HelloAppletDrawsItsTextAndClosesItselfAfterItsTimer) {
    auto b = bootDevice(options());
    Platform &p = *b->platform;
    std::string error;
    ASSERT_TRUE(p.startApplet(kHello, "world", error)) << error;
    EXPECT_EQ(p.runUntilIdle(), EventLoop::RunEnd::Idle);
    EXPECT_TRUE(p.screen().showsText("Hello from mossim"));
    EXPECT_TRUE(p.screen().showsText("world"));
    EXPECT_FALSE(p.applets().isRunning(kHello));
    EXPECT_EQ(p.loop().now(), 1000u);
    EXPECT_TRUE(p.trace().contains("hello.c:")); // traces carry the module's source and line
    EXPECT_TRUE(p.trace().contains("hello started with world"));
    p.shutdown();
    EXPECT_TRUE(p.leakReports().empty());
    // The streamed message is evaluated only when the expectation fails, so front() is only read
    // when diagnostics is non-empty.
    EXPECT_TRUE(b->diagnostics.empty()) << b->diagnostics.front();
}

// The leaky applet leaves two blocks, of 24 and 5 bytes. They are reported only when the module
// unloads, grouped by source origin, and the heap takes the memory back.
TEST_F(PlatformTest, LeaksAreReportedByOriginWhenTheModuleUnloads) {
    auto b = bootDevice(options());
    Platform &p = *b->platform;
    std::string error;
    ASSERT_TRUE(p.startApplet(kLeaky, nullptr, error)) << error;
    p.runUntilIdle();
    EXPECT_TRUE(p.leakReports().empty()); // nothing is reported while the module is loaded
    p.shutdown();
    ASSERT_EQ(p.leakReports().size(), 1u);
    const LeakReport &r = p.leakReports()[0];
    EXPECT_EQ(r.module, "leaky");
    ASSERT_EQ(r.origins.size(), 2u);
    // rfind with position 0 serves as a starts-with check on the origin.
    EXPECT_EQ(r.origins[0].origin.rfind("leaky.c:", 0), 0u);
    EXPECT_EQ(r.origins[0].bytes + r.origins[1].bytes, 24u + 5u);
    EXPECT_EQ(p.heap().liveBytes(), 0u); // and the memory went back
}

// The "double-free" argument makes the applet free a block twice. The heap's problem sink reports
// this as a diagnostic prefixed with the module name.
TEST_F(PlatformTest, DoubleFreeByAModuleIsReportedAndHarmless) {
    auto b = bootDevice(options());
    std::string error;
    ASSERT_TRUE(b->platform->startApplet(kLeaky, "double-free", error));
    b->platform->runUntilIdle();
    ASSERT_FALSE(b->diagnostics.empty());
    EXPECT_NE(b->diagnostics[0].find("leaky: free of"), std::string::npos) << b->diagnostics[0];
}

// The five cases are: an unknown ID, a declared class that is not an applet, an entry function
// that returns an error, a library without the entry export, and a missing library. Each fails
// with a one-line reason.
TEST_F(PlatformTest, StartRefusesUnknownClassesAndModulesThatCannotLoad) {
    struct Case {
        XRTClsId cls;
        const char *message;
    } cases[] = {
        {0x12345678, "unknown class ID 0x12345678"},
        {0x0F000003, "class 0x0F000003 is not an applet"},
        {0x0F000010, "module failentry cannot be loaded: XRTMod_Load answered 2"},
        {0x0F000011, "does not export XRTMod_Load"},
        {0x0F000012, "module missinglib cannot be loaded: "},
    };
    // All five cases share one booted platform, so the single leak report below comes from the
    // failentry case only.
    auto b = bootDevice(options());
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(b->platform->startApplet(c.cls, nullptr, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The failed entry's allocation was reported as that module's leak.
    ASSERT_EQ(b->platform->leakReports().size(), 1u);
    EXPECT_EQ(b->platform->leakReports()[0].module, "failentry");
}

TEST_F(PlatformTest, BrokenModuleInformationFilesStopTheBootWithFileAndLine) {
    testing::writeFile(device.root() / "broken" / "broken.mif", "module broken\nclass 0x0F000001 applet\n");
    testing::writeFile(device.root() / "bad" / "bad.mif", "class 1 applet\nnonsense\n");
    testing::writeFile(device.root() / "other" / "other.mif", "module notother\n");
    Platform p(options());
    // Silences diagnostics.
    p.setDiagnosticSink([](const std::string &) {});
    std::vector<std::string> errors;
    EXPECT_FALSE(p.boot(errors));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("bad.mif:2: unknown statement 'nonsense'"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("module 'notother' does not match its folder 'other'"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[2], "class 0x0F000001 is declared by both broken and hello");
}

// LoadResString returns the character count. Both a null file and the module's own .mif read its
// own resources, and a class-named folder reaches hello's files. A 10-byte buffer holds 4
// characters plus the terminator; an unknown ID gives 0; a missing file or a ".." path gives -1.
TEST_F(PlatformTest, LoadResStringFromOwnModuleAndFromResourceFiles) {
    auto b = bootDevice(options());
    IShell *shell = b->platform->module("hello")->shell();
    struct Case {
        const char *file;
        uint16_t id;
        int bufBytes;
        int expectCount;
        std::u16string expectText;
    } cases[] = {
        {nullptr, 8, 64, 5, u"1.0.0"},
        {"hello.mif", 8, 64, 5, u"1.0.0"},
        {"greetings.mar", 1000, 64, 10, u"Platform:*"},
        {"fs:/~0x0F000001/greetings.mar", 1001, 64, 5, u"Grüße"},
        {"fs:/~/greetings.mar", 1000, 10, 4, u"Plat"}, // cut to the buffer, terminated
        {"greetings.mar", 4242, 64, 0, u""},
        {"missing.mar", 1, 64, -1, u""},
        {"../hello/greetings.mar", 1000, 64, -1, u""},
    };
    for (const Case &c : cases) {
        XRTWChar buf[32];
        // Prefilling with '#' exposes any text that was left unterminated.
        std::fill(std::begin(buf), std::end(buf), u'#');
        int n = ISHELL_LoadResString(shell, c.file, c.id, buf, c.bufBytes);
        EXPECT_EQ(n, c.expectCount) << (c.file ? c.file : "(own)") << " " << c.id;
        // Text is compared only when characters were written.
        if (n > 0) {
            EXPECT_EQ(std::u16string(buf), c.expectText);
        }
    }
}

// LookupClass answers only for applets. GetHandler maps the "HELLO" entry to kHello and an unknown
// one to 0. The screen size is the default 176×220.
TEST_F(PlatformTest, ShellAnswersClassesHandlersAndDeviceInfo) {
    auto b = bootDevice(options());
    IShell *shell = b->platform->module("hello")->shell();
    XRTClassInfo info{};
    EXPECT_TRUE(ISHELL_LookupClass(shell, kHello, &info));
    EXPECT_STREQ(info.moduleName, "hello");
    EXPECT_FALSE(ISHELL_LookupClass(shell, 0x0F000003, &info)); // an exported class, not an applet
    EXPECT_FALSE(ISHELL_LookupClass(shell, 0x7777, &info));
    EXPECT_EQ(ISHELL_GetHandler(shell, 0x01010100, "HELLO"), kHello);
    EXPECT_EQ(ISHELL_GetHandler(shell, 0x01010100, "nothing"), 0u);
    XRTDeviceInfo dev{};
    ISHELL_GetDeviceInfo(shell, &dev);
    EXPECT_EQ(dev.cxScreen, 176);
    EXPECT_EQ(dev.cyScreen, 220);
    // Starting object at a non-null value shows that a failed CreateInstance clears it.
    void *object = reinterpret_cast<void *>(1);
    EXPECT_EQ(ISHELL_CreateInstance(shell, 0x7777, &object), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(object, nullptr);
}

// Applet lifecycle with built-in recording applets.
class LifecycleTest : public PlatformTest {
protected:
    // A copy of the global registry carries the two recording applets, so their registrations stay
    // out of other tests. Both applets live in the testapps module, which supplies the shell.
    void SetUp() override {
        components = ComponentRegistry::global();
        journal = std::make_shared<testing::EventJournal>();
        a = testing::registerRecordingApplet(components, kA, "testapps", journal);
        bScript = testing::registerRecordingApplet(components, kB, "testapps", journal);
        auto o = options();
        o.components = &components;
        booted = bootDevice(std::move(o));
        p = booted->platform.get();
        shell = p->module("testapps")->shell();
    }
    // Reduces the journal to (applet, event) pairs for whole-sequence comparison.
    std::vector<std::pair<XRTClsId, uint16_t>> events() const {
        std::vector<std::pair<XRTClsId, uint16_t>> out;
        for (const auto &e : journal->events) out.emplace_back(e.applet, e.evt);
        return out;
    }
    static constexpr XRTClsId kA = 0x0E000001, kB = 0x0E000002;
    ComponentRegistry components;
    std::shared_ptr<testing::EventJournal> journal;
    std::shared_ptr<testing::AppletScript> a, bScript;
    std::unique_ptr<testing::BootedPlatform> booted;
    Platform *p = nullptr;
    IShell *shell = nullptr;
};

// Starting B over A suspends A. The applet list gives newest first, and index 2 is out of range.
// Closing with 0 stops B and resumes A, and only B's instance is released.
TEST_F(LifecycleTest, StartingOverAnAppletSuspendsItAndClosingResumesIt) {
    EXPECT_EQ(ISHELL_StartApplet(shell, kA, "-ra Platform"), XRT_SUCCESS);
    p->runUntilIdle();
    EXPECT_EQ(journal->events[0].args, "-ra Platform");
    EXPECT_EQ(ISHELL_StartApplet(shell, kB, nullptr), XRT_SUCCESS);
    p->runUntilIdle();
    EXPECT_EQ(ISHELL_ActiveApplet(shell), kB);
    EXPECT_EQ(journal->events.back().args, "<null>");

    IAppletList *list = nullptr;
    ASSERT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_APPLETLIST, &list), XRT_SUCCESS);
    ASSERT_EQ(IAPPLETLIST_Count(list), 2u);
    XRTClsId first = 0, second = 0;
    IAPPLETLIST_GetAt(list, 0, &first);
    IAPPLETLIST_GetAt(list, 1, &second);
    EXPECT_EQ(first, kB);
    EXPECT_EQ(second, kA);
    EXPECT_EQ(IAPPLETLIST_GetAt(list, 2, &first), XRT_EBADPARM);
    IAPPLETLIST_Release(list);

    // B is the caller's foreground applet nearest the top: "this applet".
    EXPECT_EQ(ISHELL_CloseApplet(shell, 0), XRT_SUCCESS);
    p->runUntilIdle();
    std::vector<std::pair<XRTClsId, uint16_t>> expected{
        {kA, EVT_APP_START}, {kA, EVT_APP_SUSPEND}, {kB, EVT_APP_START}, {kB, EVT_APP_STOP}, {kA, EVT_APP_RESUME}};
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(ISHELL_ActiveApplet(shell), kA);
    EXPECT_EQ(journal->released, 1);
}

// When B declines to start, its start is undone: A resumes, B is released, and the failure is
// recorded as one line.
TEST_F(LifecycleTest, DeclinedStartIsUndoneAndReported) {
    bScript->declineStart = true;
    ISHELL_StartApplet(shell, kA, nullptr);
    p->runUntilIdle();
    ISHELL_StartApplet(shell, kB, nullptr);
    p->runUntilIdle();
    EXPECT_EQ(ISHELL_ActiveApplet(shell), kA);
    EXPECT_EQ(journal->released, 1);
    ASSERT_EQ(p->applets().startFailures().size(), 1u);
    EXPECT_EQ(p->applets().startFailures()[0], "applet 0x0E000002 declined to start");
    EXPECT_EQ(journal->events.back().evt, EVT_APP_RESUME);
}

// A refuses to stop, so it keeps running with no active applet and is not released. Starting it
// again sends a fresh start with the new arguments. Shutdown releases it regardless.
TEST_F(LifecycleTest, RefusedStopKeepsTheAppletInTheBackgroundUntilStartedAgain) {
    a->refuseStop = true;
    ISHELL_StartApplet(shell, kA, "first");
    p->runUntilIdle();
    ISHELL_CloseApplet(shell, 0);
    p->runUntilIdle();
    EXPECT_TRUE(p->applets().isRunning(kA));
    EXPECT_EQ(ISHELL_ActiveApplet(shell), 0u);
    EXPECT_EQ(journal->released, 0);
    ISHELL_StartApplet(shell, kA, "again");
    p->runUntilIdle();
    EXPECT_EQ(ISHELL_ActiveApplet(shell), kA);
    EXPECT_EQ(journal->events.back().evt, EVT_APP_START);
    EXPECT_EQ(journal->events.back().args, "again");
    // Shutdown does not take no for an answer.
    p->shutdown();
    EXPECT_EQ(journal->released, 1);
}

// Events posted with the to-front flag are delivered before earlier asynchronous ones, which keep
// their order. Posting to an applet that is not running fails.
TEST_F(LifecycleTest, PostedEventsQueueInOrderAndFlag3JumpsTheQueue) {
    ISHELL_StartApplet(shell, kA, nullptr);
    p->runUntilIdle();
    EXPECT_TRUE(ISHELL_PostEvent(shell, XRT_POST_ASYNC, kA, EVT_COMMAND, 1, 0));
    EXPECT_TRUE(ISHELL_PostEvent(shell, XRT_POST_ASYNC, kA, EVT_COMMAND, 2, 0));
    EXPECT_TRUE(ISHELL_PostEvent(shell, XRT_POST_TOFRONT, kA, EVT_COMMAND, 3, 0));
    EXPECT_FALSE(ISHELL_PostEvent(shell, XRT_POST_ASYNC, kB, EVT_COMMAND, 4, 0)); // not running
    size_t before = journal->events.size();
    p->runUntilIdle();
    ASSERT_EQ(journal->events.size(), before + 3);
    EXPECT_EQ(journal->events[before].wParam, 3);
    EXPECT_EQ(journal->events[before + 1].wParam, 1);
    EXPECT_EQ(journal->events[before + 2].wParam, 2);
}

// The depth counter shows that handlers never nest: a start requested inside A's start handler
// runs afterwards from the loop. CloseApplet with 1 then stops both applets and releases both.
TEST_F(LifecycleTest, CloseAllStopsEveryAppletAndNothingRunsInsideAHandler) {
    int depth = 0, deepest = 0;
    a->onEvent = [&](XRTClsId, uint16_t evt, uint16_t, XRTDWord) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (evt == EVT_APP_START) ISHELL_StartApplet(shell, kB, nullptr); // runs later, not nested
        --depth;
    };
    ISHELL_StartApplet(shell, kA, nullptr);
    p->runUntilIdle();
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(ISHELL_ActiveApplet(shell), kB);
    ISHELL_CloseApplet(shell, 1);
    p->runUntilIdle();
    EXPECT_TRUE(p->applets().running().empty());
    EXPECT_EQ(journal->released, 2);
}

// Restart reports leaky's blocks, leaves leaky unloaded and keeps files written to the device.
// Applets still start afterwards.
TEST_F(PlatformTest, RestartUnloadsEverythingAndKeepsFiles) {
    auto b = bootDevice(options());
    Platform &p = *b->platform;
    std::string error;
    ASSERT_TRUE(p.startApplet(kLeaky, nullptr, error));
    p.runUntilIdle();
    testing::writeFile(device.root() / "hello" / "kept.dat", "data");
    std::vector<std::string> errors;
    ASSERT_TRUE(p.restart(errors));
    EXPECT_EQ(p.leakReports().size(), 1u); // leaky's blocks were reported at the restart
    EXPECT_FALSE(p.module("leaky")->loaded());
    EXPECT_EQ(testing::readFile(device.root() / "hello" / "kept.dat"), "data");
    ASSERT_TRUE(p.startApplet(kHello, nullptr, error)) << error;
    p.runUntilIdle();
    EXPECT_TRUE(p.screen().showsText("Hello from mossim"));
}

// Fail each allocation of a hello run in turn: the applet may decline to start, but nothing
// crashes and nothing leaks. Stops at the first N at which no allocation failed any more.
TEST_F(PlatformTest, AllocationFailureSweepOfTheHelloApplet) {
    // Each n boots a fresh platform that fails allocation n. Every run must unload leak-free with
    // no live bytes, whether or not the applet started.
    for (uint64_t n = 1; n < 100; ++n) {
        auto o = options();
        o.failAllocation = n;
        auto b = bootDevice(std::move(o));
        Platform &p = *b->platform;
        std::string error;
        bool started = p.startApplet(kHello, "sweep", error);
        if (started) p.runUntilIdle();
        bool failedOne = p.heap().failedCount() > 0;
        p.shutdown();
        EXPECT_TRUE(p.leakReports().empty()) << "n=" << n;
        EXPECT_EQ(p.heap().liveBytes(), 0u) << "n=" << n;
        // The first n with no failed allocation is a full run, which must draw the arguments.
        // Reaching it only after n = 2 means allocations 1 and 2 both failed in earlier runs.
        if (!failedOne) {
            EXPECT_TRUE(p.screen().showsText("sweep"));
            EXPECT_GT(n, 2u); // the run allocates more than twice
            return;
        }
    }
    // This is reached only when every n below 100 still hit a failed allocation.
    FAIL() << "the sweep never got past the allocations";
}

} // namespace
} // namespace moss
