// javasetup's two objects on the real simulator, against the real Java application manager.
#include "testing/JavaSuites.h"
#include "testing/TestDevice.h"

#include <jams/IAppControl.h>
#include <jams/IInstall.h>
#include <jams/IProperty.h>
#include <javasetup/IJavaSetup.h>
#include <javasetup/IMultipleJavaInstall.h>
#include <xrt/ISignal.h>

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace moss;
namespace mt = moss::testing;
using namespace moss::jams::testing;

namespace {

// A client signal: counts raises as they happen and runs the client's reaction from the loop, as a
// real signal's handler would run.
struct ClientSignal {
    // Must sit at the start of the struct, because self() turns the ISignal pointer given to each
    // table function straight back into its ClientSignal.
    ISignal face;
    // Starts at 1 for the test's own hold. Tests expect 1 again after the object under test is
    // released, which shows each AddRef it made was matched by a Release.
    int refs = 1;
    // Counted when Set is called, not when the loop runs, so a test can see a raise that happened
    // before Start or Resume returned.
    int raised = 0;
    Platform *platform = nullptr;
    std::function<void()> onRaise;

    explicit ClientSignal(Platform &p) : platform(&p)
    {
        face.pvt = &kTable;
    }
    ISignal *get()
    {
        return &face;
    }

    static ClientSignal *self(ISignal *s)
    {
        return reinterpret_cast<ClientSignal *>(s);
    }
    static uint32_t addRef(ISignal *s)
    {
        return static_cast<uint32_t>(++self(s)->refs);
    }
    static uint32_t release(ISignal *s)
    {
        return static_cast<uint32_t>(--self(s)->refs);
    }
    static XRTResult query(ISignal *, XRTIid, void **out)
    {
        *out = nullptr;
        return XRT_ECLASSNOTSUPPORT;
    }
    // Counts the raise at once but posts the reaction to the loop. The object under test is
    // therefore never called back from inside its own Set call, and the reaction runs on the next
    // runUntilIdle.
    static XRTResult set(ISignal *s)
    {
        ClientSignal *c = self(s);
        ++c->raised;
        if (c->onRaise) c->platform->loop().post(c->onRaise);
        return XRT_SUCCESS;
    }
    static const ISignalVtbl kTable;
};
const ISignalVtbl ClientSignal::kTable = {addRef, release, query, set};

class JavaSetupTest : public ::testing::Test {
  protected:
    // Each test gets its own device directory: the javasetup files are copied into a temp
    // directory, and the platform boots on that copy.
    void SetUp() override
    {
        device_ = dir_.path() / "device";
        fs::create_directories(device_);
        fs::copy(fs::path(MOSS_DEVICE_DIR) / "javasetup", device_ / "javasetup", fs::copy_options::recursive);
        booted_ = mt::boot(mt::testOptions(device_));
    }
    void TearDown() override
    {
        // Unloading the module reports every block it left allocated.
        booted_->platform->shutdown();
        // Any diagnostic that mentions a leak fails the test, so every test must release each
        // object it created before it ends.
        for (const std::string &d : booted_->diagnostics)
            EXPECT_EQ(d.find("leaked"), std::string::npos) << d;
        booted_.reset();
    }

    Platform &platform()
    {
        return *booted_->platform;
    }
    fs::path shared() const
    {
        return device_ / "shared";
    }

    // Goes through the platform's createInstance, which reaches XRTMod_ClassFactory. A failure is
    // recorded, but the test carries on with a null pointer.
    IJavaSetup *newSetup()
    {
        void *out = nullptr;
        EXPECT_EQ(platform().createInstance(XRTCLSID_JAVASETUP, nullptr, &out), XRT_SUCCESS);
        return static_cast<IJavaSetup *>(out);
    }
    IMultipleJavaInstall *newBatch()
    {
        void *out = nullptr;
        EXPECT_EQ(platform().createInstance(XRTCLSID_MULTIPLEJAVAINSTALL, nullptr, &out), XRT_SUCCESS);
        return static_cast<IMultipleJavaInstall *>(out);
    }
    // True when the application manager finds a suite under this vendor and name. The found app
    // and the manager object are both released, so no reference reaches TearDown's check.
    bool installed(const std::string &vendor, const std::string &name)
    {
        void *out = nullptr;
        platform().createInstance(jams_XRTCLSID_AppControl, nullptr, &out);
        auto *control = static_cast<jams_IAppControl *>(out);
        jams_IApp *app = nullptr;
        bool found = jams_IAppControl_FindApp(control, vendor.c_str(), name.c_str(), &app) == XRT_SUCCESS;
        if (app) jams_IApp_Release(app);
        jams_IAppControl_Release(control);
        return found;
    }
    // Returns -1 when GetState fails, and the EXPECT records the failure.
    int32_t state(IJavaSetup *s)
    {
        int32_t v = -1;
        EXPECT_EQ(IJavaSetup_GetState(s, &v), XRT_SUCCESS);
        return v;
    }
    int32_t error(IJavaSetup *s)
    {
        int32_t v = -1;
        EXPECT_EQ(IJavaSetup_GetError(s, &v), XRT_SUCCESS);
        return v;
    }
    // Drives an install the way every client does: resumes at each verified state and records the
    // state seen at each raise.
    std::vector<int32_t> runToEnd(IJavaSetup *s, ClientSignal &signal)
    {
        std::vector<int32_t> seen;
        // On every raise this records the state, then resumes unless the install has finished, so
        // one runUntilIdle drives the whole install. For example, a JAD and JAR pair gives
        // JAD_VERIFIED, JAR_VERIFIED, FINISHED with two Resume calls.
        signal.onRaise = [&] {
            seen.push_back(state(s));
            if (seen.back() != IJAVASETUP_STATE_FINISHED) IJavaSetup_Resume(s);
        };
        EXPECT_EQ(IJavaSetup_Start(s, signal.get()), XRT_SUCCESS);
        // Start only begins the first step; every later step and every posted reaction runs here.
        platform().runUntilIdle();
        return seen;
    }

    mt::TempDir dir_;
    fs::path device_;
    std::unique_ptr<mt::BootedPlatform> booted_;
};

TEST_F(JavaSetupTest, InstallsAJadAndJarPairStepByStepAndCopiesTheJarBack)
{
    writeSuite(shared(), "Good", SuiteDraft{});
    std::string jarBefore = mt::readFile(shared() / "Good.jar");
    IJavaSetup *s = newSetup();
    ClientSignal signal(platform());
    ASSERT_EQ(IJavaSetup_SetJad(s, "fs:/shared/Good.jad"), XRT_SUCCESS);
    ASSERT_EQ(IJavaSetup_SetJar(s, "fs:/shared/Good.jar"), XRT_SUCCESS);
    auto seen = runToEnd(s, signal);
    EXPECT_EQ(seen, (std::vector<int32_t>{IJAVASETUP_STATE_JAD_VERIFIED, IJAVASETUP_STATE_JAR_VERIFIED,
                                          IJAVASETUP_STATE_FINISHED}));
    EXPECT_EQ(error(s), 0);
    jams_IApp *app = nullptr;
    // A successful install exposes the installed app, and QueryInterface hands over a reference
    // that must be released.
    ASSERT_EQ(IJavaSetup_QueryInterface(s, jams_XRTIID_IApp, &app), XRT_SUCCESS);
    ASSERT_NE(app, nullptr);
    jams_IApp_Release(app);
    EXPECT_TRUE(installed("Unknown", "Demo"));
    // The manager took the JAR into its store; the copy puts the same bytes back at the path given.
    EXPECT_EQ(mt::readFile(shared() / "Good.jar"), jarBefore);
    // A Release result of 0 shows the setup held no other reference to itself.
    EXPECT_EQ(IJavaSetup_Release(s), 0u);
    EXPECT_EQ(signal.refs, 1);
}

TEST_F(JavaSetupTest, AJarAloneSkipsTheJadStep)
{
    writeSuite(shared(), "JarOnly", SuiteDraft{});
    IJavaSetup *s = newSetup();
    ClientSignal signal(platform());
    IJavaSetup_SetJar(s, "fs:/shared/JarOnly.jar");
    auto seen = runToEnd(s, signal);
    // With no JAD path there is no JAD_VERIFIED stop, so the first raise is already at
    // JAR_VERIFIED.
    EXPECT_EQ(seen, (std::vector<int32_t>{IJAVASETUP_STATE_JAR_VERIFIED, IJAVASETUP_STATE_FINISHED}));
    EXPECT_EQ(error(s), 0);
    IJavaSetup_Release(s);
}

TEST_F(JavaSetupTest, FailedInstallsEndFinishedWithTheStatusAndInstallNothing)
{
    struct Case {
        const char *label;
        SuiteDraft draft;
        std::vector<int32_t> seen;
        int32_t error;
    };
    // Each draft changes one thing in an otherwise good suite. The expected states show where the
    // install stopped: the vendor-less JAD never reaches JAD_VERIFIED, while the other two end
    // after it.
    SuiteDraft longer;
    longer.jarSizeDelta = -1; // the JAR is one byte longer than the JAD says
    SuiteDraft noVendor;
    noVendor.dropFromJad = {"MIDlet-Vendor"};
    SuiteDraft otherName;
    otherName.manifest = {{"MIDlet-Name", "Other"}};
    const Case cases[] = {
        {"JAR size mismatch", longer, {IJAVASETUP_STATE_JAD_VERIFIED, IJAVASETUP_STATE_FINISHED}, 904},
        {"JAD without vendor", noVendor, {IJAVASETUP_STATE_FINISHED}, 906},
        {"manifest names another suite", otherName, {IJAVASETUP_STATE_JAD_VERIFIED, IJAVASETUP_STATE_FINISHED}, 905},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Every case rewrites the same Bad files, and jarBefore is read after the rewrite.
        writeSuite(shared(), "Bad", c.draft);
        std::string jarBefore = mt::readFile(shared() / "Bad.jar");
        IJavaSetup *s = newSetup();
        ClientSignal signal(platform());
        IJavaSetup_SetJad(s, "fs:/shared/Bad.jad");
        IJavaSetup_SetJar(s, "fs:/shared/Bad.jar");
        EXPECT_EQ(runToEnd(s, signal), c.seen);
        EXPECT_EQ(error(s), c.error);
        // Preset to non-null so the test can see QueryInterface write null: the call succeeds but
        // has no app to give after a failed install.
        jams_IApp *app = reinterpret_cast<jams_IApp *>(1);
        EXPECT_EQ(IJavaSetup_QueryInterface(s, jams_XRTIID_IApp, &app), XRT_SUCCESS);
        EXPECT_EQ(app, nullptr);
        EXPECT_FALSE(installed("Unknown", "Demo"));
        EXPECT_EQ(mt::readFile(shared() / "Bad.jar"), jarBefore); // untouched, no copy
        IJavaSetup_Release(s);
    }
}

TEST_F(JavaSetupTest, AStepThatCannotStartRaisesTheSignalBeforeTheCallReturns)
{
    writeSuite(shared(), "Good", SuiteDraft{});
    // At Start: an empty JAD path is refused by the manager (14).
    IJavaSetup *s = newSetup();
    ClientSignal signal(platform());
    IJavaSetup_SetJad(s, "");
    EXPECT_EQ(IJavaSetup_Start(s, signal.get()), XRT_SUCCESS);
    // Raised inside Start itself: no onRaise is set and the loop has not run, yet the count is
    // already 1.
    EXPECT_EQ(signal.raised, 1);
    EXPECT_EQ(state(s), IJAVASETUP_STATE_FINISHED);
    EXPECT_EQ(error(s), XRT_EBADPARM);
    // At Resume: the JAR step is refused the same way.
    IJavaSetup_Reset(s);
    IJavaSetup_SetJad(s, "fs:/shared/Good.jad");
    IJavaSetup_SetJar(s, "");
    EXPECT_EQ(IJavaSetup_Start(s, signal.get()), XRT_SUCCESS);
    // The JAD step succeeds through the loop and stops at JAD_VERIFIED; with no onRaise, nothing
    // resumes it.
    platform().runUntilIdle();
    EXPECT_EQ(signal.raised, 2);
    EXPECT_EQ(state(s), IJAVASETUP_STATE_JAD_VERIFIED);
    // Resume returns success although the JAR step is refused, and the final raise happens before
    // it returns, as Start's did above.
    EXPECT_EQ(IJavaSetup_Resume(s), XRT_SUCCESS);
    EXPECT_EQ(signal.raised, 3);
    EXPECT_EQ(state(s), IJAVASETUP_STATE_FINISHED);
    EXPECT_EQ(error(s), XRT_EBADPARM);
    IJavaSetup_Release(s);
}

TEST_F(JavaSetupTest, StartResumeAndResetOutsideTheirStates)
{
    IJavaSetup *s = newSetup();
    ClientSignal signal(platform());
    // Nothing to install: 1, state unchanged.
    EXPECT_EQ(IJavaSetup_Start(s, signal.get()), XRT_EFAILED);
    EXPECT_EQ(state(s), IJAVASETUP_STATE_IDLE);
    // A null client signal is refused.
    IJavaSetup_SetJar(s, "fs:/shared/x.jar");
    EXPECT_EQ(IJavaSetup_Start(s, nullptr), XRT_EBADPARM);
    EXPECT_EQ(state(s), IJAVASETUP_STATE_IDLE);
    // Resume before Start.
    EXPECT_EQ(IJavaSetup_Resume(s), XRT_EFAILED);
    EXPECT_EQ(state(s), IJAVASETUP_STATE_IDLE);
    // Interfaces before anything exists.
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(IJavaSetup_QueryInterface(s, jams_XRTIID_IApp, &p), XRT_SUCCESS);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(IJavaSetup_QueryInterface(s, jams_XRTIID_IInstall, &p), XRT_SUCCESS);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(IJavaSetup_QueryInterface(s, 0x12345678, &p), XRT_ECLASSNOTSUPPORT);
    // Asking for its own interface hands back s and takes a reference. The Release below gives
    // that reference back, so s stays alive for the rest of the test.
    EXPECT_EQ(IJavaSetup_QueryInterface(s, XRTIID_JAVASETUP, &p), XRT_SUCCESS);
    EXPECT_EQ(p, s);
    IJavaSetup_Release(s);
    // A missing JAR file: the install ends with 907; Resume after the end is refused; Reset keeps the state.
    IJavaSetup_Reset(s);
    IJavaSetup_SetJar(s, "fs:/shared/missing.jar");
    auto seen = runToEnd(s, signal);
    EXPECT_EQ(seen, std::vector<int32_t>{IJAVASETUP_STATE_FINISHED});
    EXPECT_EQ(error(s), 907);
    EXPECT_EQ(IJavaSetup_Resume(s), XRT_EFAILED);
    // After a finished install, Reset succeeds but leaves both the state and the error as they
    // were.
    EXPECT_EQ(IJavaSetup_Reset(s), XRT_SUCCESS);
    EXPECT_EQ(state(s), IJAVASETUP_STATE_FINISHED);
    EXPECT_EQ(error(s), 907);
    EXPECT_EQ(IJavaSetup_QueryInterface(s, jams_XRTIID_IInstall, &p), XRT_SUCCESS);
    EXPECT_EQ(p, nullptr);
    IJavaSetup_Release(s);
    // The count is back at 1, so the setup gave back the signal it had held since Start.
    EXPECT_EQ(signal.refs, 1);
}

TEST_F(JavaSetupTest, TheInstallPropertiesCanBeChangedAtAVerifiedState)
{
    writeSuite(shared(), "Good", SuiteDraft{});
    IJavaSetup *s = newSetup();
    ClientSignal signal(platform());
    IJavaSetup_SetJad(s, "fs:/shared/Good.jad");
    IJavaSetup_SetJar(s, "fs:/shared/Good.jar");
    std::string jarFilename;
    // At JAR_VERIFIED this changes an install property and then resumes; at FINISHED it reads the
    // app's property instead of resuming. A failing ASSERT only leaves the lambda.
    signal.onRaise = [&] {
        int32_t st = state(s);
        if (st == IJAVASETUP_STATE_JAR_VERIFIED) {
            jams_IInstall *install = nullptr;
            ASSERT_EQ(IJavaSetup_QueryInterface(s, jams_XRTIID_IInstall, &install), XRT_SUCCESS);
            ASSERT_NE(install, nullptr);
            jams_IProperty *props = nullptr;
            ASSERT_EQ(jams_IInstall_QueryInterface(install, jams_XRTIID_IProperty, &props), XRT_SUCCESS);
            EXPECT_EQ(jams_IProperty_Set(props, "custom_content_dir", "fs:/shared"), XRT_SUCCESS);
            jams_IProperty_Release(props);
            jams_IInstall_Release(install);
        }
        if (st == IJAVASETUP_STATE_FINISHED) {
            jams_IApp *app = nullptr;
            IJavaSetup_QueryInterface(s, jams_XRTIID_IApp, &app);
            ASSERT_NE(app, nullptr);
            jams_IProperty *props = nullptr;
            jams_IApp_QueryInterface(app, jams_XRTIID_IProperty, &props);
            char buffer[128];
            ASSERT_EQ(jams_IProperty_Get(props, "jar_filename", buffer, sizeof buffer, 0), XRT_SUCCESS);
            jarFilename = buffer;
            jams_IProperty_Release(props);
            jams_IApp_Release(app);
        } else {
            IJavaSetup_Resume(s);
        }
    };
    IJavaSetup_Start(s, signal.get());
    platform().runUntilIdle();
    EXPECT_EQ(error(s), 0);
    // The stored JAR is named after the suite, Demo, and placed in the directory set above.
    EXPECT_EQ(jarFilename, "fs:/shared/Demo.jar");
    EXPECT_TRUE(fs::exists(shared() / "Demo.jar"));
    IJavaSetup_Release(s);
}

TEST_F(JavaSetupTest, AJarOfAMultipleOf128BytesIsCopiedWhole)
{
    // Grow an incompressible filler entry until the JAR's size is a multiple of 128.
    std::string filler;
    // A fixed seed makes every run build the same bytes. Taking the high byte of each step gives
    // filler that hardly compresses, so the JAR's size keeps changing as the filler grows.
    uint32_t x = 12345;
    std::vector<unsigned char> jar;
    SuiteDraft draft;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1103515245u + 12345u;
        filler += static_cast<char>(x >> 24);
        // The JAR is rebuilt after each added byte, and the loop stops at the first size divisible
        // by 128. If 2000 bytes give no match, the ASSERT below ends the test.
        jar = moss::jams::buildJar(manifestText(draft), {{"filler.bin", filler}});
        if (jar.size() % 128 == 0) break;
    }
    ASSERT_EQ(jar.size() % 128, 0u);
    fs::create_directories(shared());
    std::ofstream(shared() / "Exact.jar", std::ios::binary)
        .write(reinterpret_cast<const char *>(jar.data()), static_cast<std::streamsize>(jar.size()));
    IJavaSetup *s = newSetup();
    ClientSignal signal(platform());
    IJavaSetup_SetJar(s, "fs:/shared/Exact.jar");
    runToEnd(s, signal);
    EXPECT_EQ(error(s), 0);
    std::string copied = mt::readFile(shared() / "Exact.jar");
    // The copied JAR must keep every byte, including the last one, at a size that is an exact
    // multiple of 128.
    EXPECT_EQ(copied, std::string(jar.begin(), jar.end()));
    IJavaSetup_Release(s);
}

TEST_F(JavaSetupTest, NoMemoryForEitherObject)
{
    // Creating and releasing one object first makes sure the module is loaded before allocations
    // are made to fail.
    IJavaSetup *loaded = newSetup(); // loads the module first
    IJavaSetup_Release(loaded);
    for (XRTClsId cls : {XRTCLSID_JAVASETUP, XRTCLSID_MULTIPLEJAVAINSTALL}) {
        // Allocations fail from here until clearFailure, so the factory's constructor cannot get
        // its object.
        platform().heap().failAllocation(1, TrackedHeap::FailMode::FromThenOn);
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(platform().createInstance(cls, nullptr, &out), XRT_ENOMEMORY);
        EXPECT_EQ(out, nullptr);
        platform().heap().clearFailure();
    }
}

class MultipleJavaInstallTest : public JavaSetupTest {};

TEST_F(MultipleJavaInstallTest, TheListHoldsSixtyFourEntries)
{
    IMultipleJavaInstall *b = newBatch();
    // The entries are only stored, never installed, so their paths need not exist.
    for (int i = 0; i < IMULTIPLEJAVAINSTALL_MAX_APPS; ++i)
        ASSERT_EQ(IMultipleJavaInstall_AddApp(b, "a.jad", "a.jar", "v", "n"), XRT_SUCCESS);
    EXPECT_EQ(IMultipleJavaInstall_AddApp(b, "a.jad", "a.jar", "v", "n"), XRT_EFAILED);
    EXPECT_EQ(IMultipleJavaInstall_Release(b), 0u);
}

TEST_F(MultipleJavaInstallTest, AnEmptyListEndsBeforeStartReturns)
{
    IMultipleJavaInstall *b = newBatch();
    ClientSignal signal(platform());
    // With no entries the walk ends inside Start, so the client signal has been raised once by the
    // time Start returns.
    EXPECT_EQ(IMultipleJavaInstall_Start(b, signal.get()), XRT_SUCCESS);
    EXPECT_EQ(signal.raised, 1);
    int32_t result = -1;
    IMultipleJavaInstall_GetResult(b, &result);
    EXPECT_EQ(result, 0);
    IMultipleJavaInstall_Release(b);
    EXPECT_EQ(signal.refs, 1);
}

TEST_F(MultipleJavaInstallTest, ARefusedEntryIsTheResultWhenItIsTheFirstError)
{
    IMultipleJavaInstall *b = newBatch();
    // Both paths are null, so the installer's Start refuses the entry, and that refusal becomes
    // the result because no earlier error was kept.
    IMultipleJavaInstall_AddApp(b, nullptr, nullptr, "Unknown", "Nothing"); // the installer has no path: 1
    ClientSignal signal(platform());
    ASSERT_EQ(IMultipleJavaInstall_Start(b, signal.get()), XRT_SUCCESS);
    platform().runUntilIdle();
    EXPECT_EQ(signal.raised, 1);
    int32_t result = 0;
    IMultipleJavaInstall_GetResult(b, &result);
    EXPECT_EQ(result, XRT_EFAILED);
    IMultipleJavaInstall_Release(b);
}

TEST_F(MultipleJavaInstallTest, InstallsInOrderKeepsTheFirstErrorAndGoesOnPastRefusedEntries)
{
    // One and Four are good, Two and Three fail during install, and the null-path entry is refused
    // at Start. Only Two's error, 904, is kept, because it comes first.
    SuiteDraft one, two, three;
    one.name = "One";
    two.name = "Two";
    two.jarSizeDelta = 3; // 904
    three.name = "Three";
    three.dropFromJad = {"MIDlet-Jar-URL"}; // 906
    writeSuite(shared(), "One", one);
    writeSuite(shared(), "Two", two);
    writeSuite(shared(), "Three", three);
    SuiteDraft four;
    four.name = "Four";
    writeSuite(shared(), "Four", four);
    IMultipleJavaInstall *b = newBatch();
    IMultipleJavaInstall_AddApp(b, "fs:/shared/One.jad", "fs:/shared/One.jar", "Unknown", "One");
    IMultipleJavaInstall_AddApp(b, "fs:/shared/Two.jad", "fs:/shared/Two.jar", "Unknown", "Two");
    IMultipleJavaInstall_AddApp(b, "fs:/shared/Three.jad", "fs:/shared/Three.jar", "Unknown", "Three");
    IMultipleJavaInstall_AddApp(b, nullptr, nullptr, "Unknown", "Nothing"); // refused by the installer
    IMultipleJavaInstall_AddApp(b, "fs:/shared/Four.jad", "fs:/shared/Four.jar", "Unknown", "Four");
    ClientSignal signal(platform());
    ASSERT_EQ(IMultipleJavaInstall_Start(b, signal.get()), XRT_SUCCESS);
    platform().runUntilIdle();
    // There is one raise for the whole list.
    EXPECT_EQ(signal.raised, 1);
    int32_t result = 0;
    IMultipleJavaInstall_GetResult(b, &result);
    EXPECT_EQ(result, 904);
    EXPECT_TRUE(installed("Unknown", "One"));
    EXPECT_FALSE(installed("Unknown", "Two"));
    EXPECT_FALSE(installed("Unknown", "Three"));
    EXPECT_TRUE(installed("Unknown", "Four"));
    IMultipleJavaInstall_Release(b);
}

TEST_F(MultipleJavaInstallTest, InstalledSuitesAreSkippedFiftyMillisecondsApartWhateverTheirPaths)
{
    for (const char *name : {"A", "B", "C"}) {
        SuiteDraft draft;
        draft.name = name;
        writeSuite(shared(), name, draft);
    }
    // The first batch installs A, B and C, so the second batch finds all three already installed.
    IMultipleJavaInstall *first = newBatch();
    for (const char *name : {"A", "B", "C"}) {
        std::string base = std::string("fs:/shared/") + name;
        IMultipleJavaInstall_AddApp(first, (base + ".jad").c_str(), (base + ".jar").c_str(), "Unknown", name);
    }
    ClientSignal signal(platform());
    IMultipleJavaInstall_Start(first, signal.get());
    platform().runUntilIdle();
    IMultipleJavaInstall_Release(first);
    ASSERT_TRUE(installed("Unknown", "C"));

    IMultipleJavaInstall *again = newBatch();
    for (const char *name : {"A", "B", "C"})
        IMultipleJavaInstall_AddApp(again, "fs:/shared/nowhere.jad", "fs:/shared/nowhere.jar", "Unknown", name);
    ClientSignal done(platform());
    uint64_t startedAt = platform().loop().now();
    uint64_t endedAt = 0;
    done.onRaise = [&] { endedAt = platform().loop().now(); };
    IMultipleJavaInstall_Start(again, done.get());
    // The first skip waits on a timer, so nothing is raised before Start returns.
    EXPECT_EQ(done.raised, 0);
    platform().runUntilIdle();
    EXPECT_EQ(done.raised, 1);
    // Three skips, each 50 ms apart on the loop's clock, give 3 × 50 = 150 ms from Start to the
    // final raise.
    EXPECT_EQ(endedAt - startedAt, 150u);
    int32_t result = -1;
    IMultipleJavaInstall_GetResult(again, &result);
    EXPECT_EQ(result, 0);
    IMultipleJavaInstall_Release(again);
}

} // namespace
