// flashwidgettests on the simulator: the whole run against its reference images, the version
// check, the automatic start, a Flash widget that ignores the touch switch, a damaged movie, and
// the check functions' records.
#include "FlashWidgetTests.h"
#include "UTCheck.h"

#include "testing/TestDevice.h"
#include "components/utframework/UtJournal.h"

#include <flash/IFlash.h>
#include <xrt/IShell.h>
#include <widget/IWidget.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using moss::Platform;
using moss::testing::TempDir;
using moss::ut::UtJournal;
using moss::ut::UtRecord;

// A device with the staged deliverable and the two Flash modules, with versions of our choosing.
struct SuiteDevice {
    // Each SuiteDevice gets its own directory, so the cases that loop over fresh devices never see
    // one another's edits.
    TempDir dir;
    fs::path root() const
    {
        return dir.path();
    }

    // Copies the three module trees from MOSS_DEVICE_DIR whole; fs::copy without an error_code
    // throws if any of them is missing there.
    SuiteDevice()
    {
        for (const char *module : {"flashwidgettests", "flashamc", "flashwidget"})
            fs::copy(fs::path(MOSS_DEVICE_DIR) / module, root() / module, fs::copy_options::recursive);
    }
    // Rewrites the module's .mif from scratch rather than patching it. Only the applet gets the
    // class line, whose ID matches XRTCLSID_FLASHWIDGETTESTS; the others become "kind builtin".
    // For example, setVersion("flashamc", "1.0.3") writes the three lines module flashamc, kind
    // builtin, string 8 "1.0.3".
    void setVersion(const std::string &module, const std::string &version)
    {
        const bool applet = module == "flashwidgettests";
        moss::testing::writeFile(root() / module / (module + ".mif"),
                                 "module " + module + "\n" +
                                     (applet ? "class 0x01086CB7 applet FlashWidgetTests\n" : "kind builtin\n") +
                                     "string 8 \"" + version + "\"\n");
    }
    // Drops the whole module directory; fs::remove_all on a path that is already gone returns 0
    // and does not throw.
    void removeModule(const std::string &module)
    {
        fs::remove_all(root() / module);
    }
};

// Keeps the booted platform alive past the run so that tests can still read its leak reports; the
// records are a copy taken from the journal.
struct SuiteRun {
    std::unique_ptr<moss::testing::BootedPlatform> booted;
    std::vector<UtRecord> records;
    bool finished = false;

    // Exact match on the description, first hit only; the pointer is into records and holds only
    // while that vector is left unchanged.
    const UtRecord *find(const std::string &description) const
    {
        auto it = std::find_if(records.begin(), records.end(),
                               [&](const UtRecord &r) { return r.description == description; });
        return it == records.end() ? nullptr : &*it;
    }
    size_t failures() const
    {
        return size_t(std::count_if(records.begin(), records.end(), [](const UtRecord &r) { return r.failed(); }));
    }
    // A group counts as run only if it wrote at least one record; a group that ran silently reads
    // as not run.
    bool ranGroup(const std::string &group) const
    {
        return std::any_of(records.begin(), records.end(), [&](const UtRecord &r) { return r.group == group; });
    }
};

// Boots a platform on the device, optionally with a replacement component registry, starts the
// applet and drives it until idle within a bound of 10 * 60 * 1000 = 600000. The start is an
// EXPECT, not an ASSERT, so a failed start still returns whatever the journal holds.
SuiteRun runSuite(const SuiteDevice &device, moss::ComponentRegistry *components = nullptr)
{
    SuiteRun run;
    auto options = moss::testing::testOptions(device.root());
    options.components = components;
    run.booted = moss::testing::boot(options);
    Platform &platform = *run.booted->platform;
    std::string error;
    EXPECT_TRUE(platform.startApplet(XRTCLSID_FLASHWIDGETTESTS, nullptr, error)) << error;
    platform.runUntilIdle(10 * 60 * 1000);
    // The records and the finished flag are copied out before the journal is forgotten, so the
    // returned run keeps them.
    UtJournal &journal = UtJournal::of(platform);
    run.records = journal.records;
    run.finished = journal.finished;
    UtJournal::forget(platform);
    return run;
}

// Builds one line per failed record, as "[group] kind description", to print beside a failed
// count.
std::string failureList(const SuiteRun &run)
{
    std::string out;
    for (const auto &r : run.records)
        if (r.failed()) out += "[" + r.group + "] " + r.kind + " " + r.description + "\n";
    return out;
}

// Besides zero failures, it pins exactly 10 IMAGECMP records and a record from each of the nine
// groups. A group that silently stops comparing images therefore fails here, even when every check
// it does run passes.
TEST(FlashWidgetTests, WholeRunPassesEveryCheckAndEveryImageComparison)
{
    SuiteDevice device;
    SuiteRun run = runSuite(device);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.failures(), 0u) << failureList(run);
    const auto images =
        std::count_if(run.records.begin(), run.records.end(), [](const UtRecord &r) { return r.kind == "IMAGECMP"; });
    EXPECT_EQ(images, 10);
    for (const char *group :
         {"Version", "Create", "FlashWidgetPosition", "FlashFrameModel", "FlashFrameBuffer", "FlashFrameController",
          "FlashWidgetTouch", "FlashWidgetProperty", "FlashWidgetTransparency"})
        EXPECT_TRUE(run.ranGroup(group)) << group;
    // Leak reports are tolerated only when none of them has an origin; a single report with a
    // non-empty origins list fails the test.
    EXPECT_TRUE(run.booted->platform->leakReports().empty() ||
                std::all_of(run.booted->platform->leakReports().begin(), run.booted->platform->leakReports().end(),
                            [](const moss::LeakReport &l) { return l.origins.empty(); }));
}

// Each case sets the applet's own version and either installs flashamc at a chosen version or
// removes it. It then checks whether the Create group ran and how the single deciding record in
// the Version group came out.
TEST(FlashWidgetTests, VersionCheckDecidesWhetherTheGroupsRun)
{
    struct Case {
        const char *name;
        const char *moduleVersion;
        const char *flashamcVersion; // null: not installed
        bool groupsRun;
        const char *deciding; // the record that decides
        const char *actual;
        uint32_t flags;
    };
    // Flags follow the codes pinned by the UTCheck test below: 0 passes, 0x01 fails and 0x10 is
    // unsupported. So "older dependency" (applet 1.0.4, flashamc 1.0.3) is a failed record that
    // keeps the groups from running. "Newer dependency" (1.0.5) passes with actual FAILURE, and
    // the groups run.
    const Case cases[] = {
        {"placeholder version looks at no dependency", "AUTO_VERSION_STRING", nullptr, true,
         "Verify Dependency Version Test", "SUCCESS", 0},
        {"required dependency missing", "1.0.4", nullptr, false, "Dependency Mod is not supported", "UNSUPPORTED",
         0x10},
        {"older dependency", "1.0.4", "1.0.3", false,
         "Try to detect if any older dependent flashamc binary. Unit test: 1.0.4 Base module: 1.0.3", "SUCCESS", 0x01},
        {"newer dependency", "1.0.4", "1.0.5", true,
         "Try to detect if any older dependent flashamc binary. Unit test: 1.0.4 Base module: 1.0.5", "FAILURE", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SuiteDevice device;
        device.setVersion("flashwidgettests", c.moduleVersion);
        if (c.flashamcVersion)
            device.setVersion("flashamc", c.flashamcVersion);
        else
            device.removeModule("flashamc");
        SuiteRun run = runSuite(device);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.ranGroup("Create"), c.groupsRun);
        const UtRecord *r = run.find(c.deciding);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->actual, c.actual);
        EXPECT_EQ(r->flags, c.flags);
        EXPECT_EQ(r->group, "Version");
        // With the placeholder version no dependency lookup is recorded at all, not merely passed.
        if (std::string(c.moduleVersion) == "AUTO_VERSION_STRING") {
            EXPECT_FALSE(run.find("Get Dependency Mif Version from module"));
        }
    }
}

// Boots without starting the applet, creates it by hand and feeds it event 1025 with a notify
// record. Only the shell as notifier, mask bit 1 and host control not switched on lead to a start.
// A malformed configuration behaves like no configuration.
TEST(FlashWidgetTests, AutomaticStartHonoursHostControl)
{
    struct Case {
        const char *name;
        const char *config; // null: no utconfig.dat
        XRTClsId notifier;
        uint32_t mask;
        bool starts;
    };
    const Case cases[] = {
        {"no configuration", nullptr, XRTCLSID_SHELL, 1, true},
        {"host control off", "[TestFramework]\nHostControl=0\n", XRTCLSID_SHELL, 1, true},
        {"host control on", "[TestFramework]\nHostControl=1\n", XRTCLSID_SHELL, 1, false},
        {"malformed configuration", "HostControl=1\n[", XRTCLSID_SHELL, 1, true},
        {"another notifier", nullptr, XRTCLSID_SHELL + 1, 1, false},
        {"mask bit clear", nullptr, XRTCLSID_SHELL, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SuiteDevice device;
        // The marker is written before boot; a start consumes it, so its survival is the second
        // sign that nothing started.
        const fs::path marker = device.root() / "flashwidgettests" / "_autostart.tmp";
        moss::testing::writeFile(marker, "");
        if (c.config) moss::testing::writeFile(device.root() / "flashwidgettests" / "utconfig.dat", c.config);
        auto booted = moss::testing::boot(moss::testing::testOptions(device.root()));
        Platform &platform = *booted->platform;
        IApplet *applet = nullptr;
        ASSERT_EQ(platform.createInstance(XRTCLSID_FLASHWIDGETTESTS, nullptr, reinterpret_cast<void **>(&applet)),
                  XRT_SUCCESS);
        // The event data: notifier class, a reserved word, the mask and a null data pointer. The
        // cases vary only the notifier and the mask.
        struct {
            XRTClsId notifier;
            uint32_t reserved;
            uint32_t mask;
            void *data;
        } record{c.notifier, 0, c.mask, nullptr};
        bool handled;
        {
            // HandleEvent and Release run inside a CallScope for the flashwidgettests module. The
            // scope closes before runUntilIdle lets a started run go on.
            moss::CallScope scope(platform, platform.module("flashwidgettests"));
            handled = IAPPLET_HandleEvent(applet, 1025, 0, &record);
            IAPPLET_Release(applet);
        }
        platform.runUntilIdle(10 * 60 * 1000);
        // Three views must agree: the handler's return value, the marker's removal and the
        // journal's finished flag.
        EXPECT_EQ(handled, c.starts);
        EXPECT_EQ(fs::exists(marker), !c.starts);
        EXPECT_EQ(UtJournal::of(platform).finished, c.starts);
        UtJournal::forget(platform);
    }
}

// A Flash widget that keeps taking pointer events when touch is switched off.
struct DeafWidget {
    // face must stay the first member: deaf() turns the IWidget pointer handed out by the factory
    // back into the whole DeafWidget by a plain cast.
    IWidget face;
    int refs = 1;
    // The real widget; the wrapper holds one reference to it and gives it up when its own count
    // reaches zero.
    IWidget *inner;
};
DeafWidget *deaf(IWidget *p)
{
    return reinterpret_cast<DeafWidget *>(p);
}
uint32_t dwAddRef(IWidget *p)
{
    return uint32_t(++deaf(p)->refs);
}
// Counts down the wrapper's own references; only at zero does it release the inner widget and
// delete the wrapper.
uint32_t dwRelease(IWidget *p)
{
    if (--deaf(p)->refs > 0) return uint32_t(deaf(p)->refs);
    IWIDGET_Release(deaf(p)->inner);
    delete deaf(p);
    return 0;
}
// Forwards to the inner widget, so any interface obtained by a query comes from the inner widget,
// not from this wrapper.
XRTResult dwQi(IWidget *p, XRTIid iid, void **out)
{
    return IWIDGET_QueryInterface(deaf(p)->inner, iid, out);
}
// WGT_EVT_TOUCH is answered here with true and never reaches the inner widget; every other event
// is passed through unchanged.
XRTBool dwHandle(IWidget *p, uint16_t e, uint16_t w, XRTDWord d)
{
    return e == WGT_EVT_TOUCH ? true : IWIDGET_HandleEvent(deaf(p)->inner, e, w, d);
}
// From here on each entry simply forwards to the inner widget, either by macro or straight through
// its table.
void dwGetExtent(IWidget *p, int32_t *w, int32_t *h)
{
    IWIDGET_GetExtent(deaf(p)->inner, w, h);
}
void dwSetExtent(IWidget *p, int32_t w, int32_t h)
{
    IWIDGET_SetExtent(deaf(p)->inner, w, h);
}
XRTResult dwGetParent(IWidget *p, IContainer **o)
{
    return IWIDGET_GetParent(deaf(p)->inner, o);
}
void dwSetParent(IWidget *p, IContainer *c)
{
    deaf(p)->inner->pvt->SetParent(deaf(p)->inner, c);
}
void dwDraw(IWidget *p, ICanvas *c, int x, int y)
{
    deaf(p)->inner->pvt->Draw(deaf(p)->inner, c, x, y);
}
XRTResult dwSetModel(IWidget *p, IBase *m)
{
    return deaf(p)->inner->pvt->SetModel(deaf(p)->inner, m);
}
// Positional initialisation, so the order must match IWidgetVtbl's members: AddRef, Release,
// QueryInterface, HandleEvent, GetExtent, SetExtent, GetParent, SetParent, Draw, SetModel. The
// later test overrides HandleEvent and GetParent by name on a copy of it.
const IWidgetVtbl kDeafTable = {dwAddRef,    dwRelease,   dwQi,        dwHandle, dwGetExtent,
                                dwSetExtent, dwGetParent, dwSetParent, dwDraw,   dwSetModel};

TEST(FlashWidgetTests, AWidgetThatHandlesPointersWithTouchOffFailsTheDisableCase)
{
    // A copy of the global registry, so the wrapping factory affects only this run and no other
    // test.
    moss::ComponentRegistry components = moss::ComponentRegistry::global();
    // The real factory is captured before the entry is replaced; the lambda calls it to build the
    // widget it wraps.
    const auto realFactory = components.find(XRTCLSID_FLASHWIDGET)->factory;
    components.add(XRTCLSID_FLASHWIDGET, "deafwidget",
                   [realFactory](const moss::ComponentContext &ctx, void **out) -> XRTResult {
                       void *inner = nullptr;
                       // A failing real factory passes its code straight through and no wrapper is
                       // made.
                       XRTResult code = realFactory(ctx, &inner);
                       if (code != XRT_SUCCESS) return code;
                       // refs starts at 1 for the caller's reference, and the wrapper takes over
                       // the one reference the real factory returned.
                       auto *w = new DeafWidget{{&kDeafTable}, 1, static_cast<IWidget *>(inner)};
                       *out = &w->face;
                       return XRT_SUCCESS;
                   });
    SuiteDevice device;
    SuiteRun run = runSuite(device, &components);
    EXPECT_TRUE(run.finished);
    // The description occurs exactly twice. Only the first occurrence, the disable case, is
    // checked: it expected FAILURE, saw SUCCESS and so failed.
    std::vector<const UtRecord *> disable;
    for (const auto &r : run.records)
        if (r.description == "FlashWidgetTestsTouch: DisableTouch handle pointer event") disable.push_back(&r);
    ASSERT_EQ(disable.size(), 2u);
    EXPECT_EQ(disable[0]->actual, "SUCCESS");
    EXPECT_EQ(disable[0]->expected, "FAILURE");
    EXPECT_TRUE(disable[0]->failed());
    // The pointer pressed the button while touch was meant to be off: the picture differs too.
    auto image = std::find_if(run.records.begin(), run.records.end(), [](const UtRecord &r) {
        // rfind with position 0 is a starts-with test on the image description.
        return r.kind == "IMAGECMP" && r.description.rfind("FlashWidgetTestsTouch_DisableTouch", 0) == 0;
    });
    ASSERT_NE(image, run.records.end());
    EXPECT_TRUE(image->failed());
}

TEST(FlashWidgetTests, ADamagedMovieFailsItsCasesAndTheRunGoesOn)
{
    struct Case {
        const char *name;
        const char *movie;
        // With an empty content the file is removed, so an empty-but-present movie cannot be
        // expressed by this table.
        std::string content; // null-length: the file is removed
        std::vector<const char *> failedTitles;
    };
    using namespace std::string_literals;
    const std::vector<const char *> touch = {"FlashWidgetTestsTouch: Disable Touch",
                                             "FlashWidgetTestsTouch: Enable Touch"};
    const std::vector<const char *> position = {"FlashWidgetTestsPosition: Top-Left",
                                                "FlashWidgetTestsPosition: Center"};
    // 28 bytes: one frame whose action goes to that same frame, for ever (it once overflowed the
    // stack of the runner; the fuzz corpus keeps it too).
    const std::string jumpsToItself = "FWS\x08\x1c\0\0\0\x30\x0a\x00\xa0\x00\x0c\x01\x00"
                                      "\x06\x03\x81\x02\x00\x00\x00\x00\x40\x00\x00\x00"s;
    // The content strings use the s suffix because they contain embedded zero bytes; a plain
    // literal converted to std::string would stop at the first one.
    const Case cases[] = {{"missing", "touch_buttons.swf", "", touch},
                          {"wrong signature", "touch_buttons.swf", "XWS\x08\x20\0\0\0garbage"s, touch},
                          {"truncated", "touch_buttons.swf", "CWS\x08\xff\xff\0\0x\x9c"s, touch},
                          {"frame that jumps to itself", "positiontest.swf", jumpsToItself, position}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SuiteDevice device;
        const fs::path movie = device.root() / "flashwidgettests" / "media" / c.movie;
        if (c.content.empty())
            fs::remove(movie);
        else
            moss::testing::writeFile(movie, c.content);
        SuiteRun run = runSuite(device);
        EXPECT_TRUE(run.finished);
        // Every listed case title must have been recorded and must have failed, rather than being
        // skipped.
        for (const char *title : c.failedTitles) {
            const UtRecord *r = run.find(title);
            ASSERT_TRUE(r) << title;
            EXPECT_TRUE(r->failed());
        }
        EXPECT_TRUE(run.ranGroup("FlashWidgetTransparency")); // the groups after it still ran
        // The OnEvent check may be absent or passing, but a damaged movie must not turn it into a
        // failure.
        EXPECT_FALSE(run.find("OnEvent: GetEvent") && run.find("OnEvent: GetEvent")->failed());
    }
}

// "Parent Get" compares the root container (actual) with the parent the widget reports (expected):
// a widget that reports another parent fails it with the two in their places.
TEST(FlashWidgetTests, ParentGetShowsTheRootAsActualAndTheReportedParentAsExpected)
{
    // A container that is not the root (it counts nothing: it outlives the run).
    static const IContainerVtbl foreignTable = {
        [](IContainer *) -> uint32_t { return 1; }, [](IContainer *) -> uint32_t { return 1; },
        [](IContainer *, XRTIid, void **) -> XRTResult { return XRT_ECLASSNOTSUPPORT; },
        [](IContainer *, IWidget *) {}};
    // Static, so its address is fixed and the same one the widget reports and the test formats.
    static IContainer foreignParent = {&foreignTable};
    moss::ComponentRegistry components = moss::ComponentRegistry::global();
    const auto realFactory = components.find(XRTCLSID_FLASHWIDGET)->factory;
    // Starts from the deaf table, then forwards every event unchanged, including touch. Parent
    // reporting is therefore the only way this widget differs from the real one.
    static IWidgetVtbl strayTable = kDeafTable;
    strayTable.HandleEvent = [](IWidget *p, uint16_t e, uint16_t w, XRTDWord d) -> XRTBool {
        return IWIDGET_HandleEvent(deaf(p)->inner, e, w, d);
    };
    // Always reports the foreign container, and takes no reference on it.
    strayTable.GetParent = [](IWidget *, IContainer **o) -> XRTResult {
        *o = &foreignParent;
        return XRT_SUCCESS;
    };
    components.add(XRTCLSID_FLASHWIDGET, "straywidget",
                   [realFactory](const moss::ComponentContext &ctx, void **out) -> XRTResult {
                       void *inner = nullptr;
                       XRTResult code = realFactory(ctx, &inner);
                       if (code != XRT_SUCCESS) return code;
                       auto *w = new DeafWidget{{&strayTable}, 1, static_cast<IWidget *>(inner)};
                       *out = &w->face;
                       return XRT_SUCCESS;
                   });
    SuiteDevice device;
    SuiteRun run = runSuite(device, &components);
    const UtRecord *parent = run.find("Parent Get");
    ASSERT_TRUE(parent);
    // "0x" plus eight hex digits plus the terminator is 11 bytes, which fits in 16. The unsigned
    // cast keeps the low 32 bits, so an address of 0x7ffd12345678 formats as 0x12345678.
    char reported[16];
    std::snprintf(reported, sizeof reported, "0x%08X", unsigned(reinterpret_cast<uintptr_t>(&foreignParent)));
    EXPECT_TRUE(parent->failed());
    EXPECT_EQ(parent->kind, "EQUAL");
    EXPECT_EQ(parent->expected, reported);
    // The expected side carries the reported parent; the actual side must be something else,
    // namely the root container.
    EXPECT_NE(parent->actual, reported);
}

// A Flash player whose loading fails at once (before any completion of the run set the
// asynchronous-done flag): the wait step after the first case has nothing to end it but the
// runtime's time-out, and the run still reaches its finish.
struct RefusingPlayer {
    // Same layout rule as DeafWidget: face first, so refusing() can cast back from the handed-out
    // pointer.
    IFlashPlayer face;
    int refs = 1;
    IFlashPlayer *inner;
};
RefusingPlayer *refusing(IFlashPlayer *p)
{
    return reinterpret_cast<RefusingPlayer *>(p);
}
IFlashPlayer *innerOf(IFlashPlayer *p)
{
    return refusing(p)->inner;
}
uint32_t rpAddRef(IFlashPlayer *p)
{
    return uint32_t(++refusing(p)->refs);
}
uint32_t rpRelease(IFlashPlayer *p)
{
    if (--refusing(p)->refs > 0) return uint32_t(refusing(p)->refs);
    IFLASHPLAYER_Release(innerOf(p));
    delete refusing(p);
    return 0;
}
// The player and base interfaces return the wrapper itself, with a reference added, so the suite
// keeps calling the refusing Load. Any other interface is served by the inner player.
XRTResult rpQi(IFlashPlayer *p, XRTIid iid, void **out)
{
    if (iid == XRTIID_FLASHPLAYER || iid == XRTIID_BASE) {
        rpAddRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    return IFLASHPLAYER_QueryInterface(innerOf(p), iid, out);
}
XRTResult rpSetFrameBuffer(IFlashPlayer *p, IBase *fb)
{
    return innerOf(p)->pvt->SetFrameBuffer(innerOf(p), fb);
}
XRTResult rpClose(IFlashPlayer *p)
{
    return IFLASHPLAYER_Close(innerOf(p));
}
XRTResult rpOnEvent(IFlashPlayer *p, ISignal *s)
{
    return IFLASHPLAYER_OnEvent(innerOf(p), s);
}
XRTResult rpGetEvent(IFlashPlayer *p, uint32_t *b)
{
    return IFLASHPLAYER_GetEvent(innerOf(p), b);
}
// Fails every load at once, whatever the URL, without calling the inner player.
XRTResult rpLoad(IFlashPlayer *, const char *)
{
    return XRT_EFAILED;
}
XRTResult rpFollowUp(IFlashPlayer *p)
{
    return IFLASHPLAYER_FollowUp(innerOf(p));
}
XRTBool rpPointer(IFlashPlayer *p, uint16_t e, int32_t x, int32_t y)
{
    return innerOf(p)->pvt->Pointer(innerOf(p), e, x, y);
}
XRTResult rpRender(IFlashPlayer *p)
{
    return innerOf(p)->pvt->Render(innerOf(p));
}
XRTResult rpStage(IFlashPlayer *p, int32_t *w, int32_t *h)
{
    return innerOf(p)->pvt->GetStageSize(innerOf(p), w, h);
}
uint32_t rpFrame(IFlashPlayer *p)
{
    return innerOf(p)->pvt->CurrentFrame(innerOf(p));
}
// Fills the last two table entries, answering XRT_EUNSUPPORTED without calling the inner player.
XRTResult rpReserved(IFlashPlayer *)
{
    return XRT_EUNSUPPORTED;
}
// Positional, like kDeafTable: the entries must sit in IFlashPlayerVtbl's member order.
const IFlashPlayerVtbl kRefusingTable = {rpAddRef,  rpRelease,  rpQi,    rpSetFrameBuffer, rpClose,
                                         rpOnEvent, rpGetEvent, rpLoad,  rpFollowUp,       rpPointer,
                                         rpRender,  rpStage,    rpFrame, rpReserved,       rpReserved};

TEST(FlashWidgetTests, ALoadThatFailsAtOnceDoesNotHoldTheRunForEver)
{
    moss::ComponentRegistry components = moss::ComponentRegistry::global();
    const auto realFactory = components.find(XRTCLSID_FLASHPLAYER)->factory;
    components.add(XRTCLSID_FLASHPLAYER, "refusingplayer",
                   [realFactory](const moss::ComponentContext &ctx, void **out) -> XRTResult {
                       void *inner = nullptr;
                       XRTResult code = realFactory(ctx, &inner);
                       if (code != XRT_SUCCESS) return code;
                       auto *p = new RefusingPlayer{{&kRefusingTable}, 1, static_cast<IFlashPlayer *>(inner)};
                       *out = &p->face;
                       return XRT_SUCCESS;
                   });
    SuiteDevice device;
    SuiteRun run = runSuite(device, &components);
    EXPECT_TRUE(run.finished);
    // The load check itself must record the refusal as a failure before the waits time out.
    const UtRecord *load = run.find("LoadContent: load url");
    ASSERT_TRUE(load);
    EXPECT_TRUE(load->failed());
    const auto timeOuts =
        std::count_if(run.records.begin(), run.records.end(), [](const UtRecord &r) { return r.kind == "FRMWRK"; });
    // Every wait after a refused load ends by the time-out: the six position cases and the three
    // touch cases that load (the capture-up case loads nothing and ends by its own timer).
    EXPECT_EQ(timeOuts, 9);
    // The last group still running shows that the time-outs let the run move on to later groups.
    EXPECT_TRUE(run.ranGroup("FlashWidgetTransparency"));
}

// The check functions' records, through the runtime's own writer.
TEST(UTCheck, RecordsCarryKindTextsAndFlags)
{
    moss::testing::FixtureDevice fixture;
    auto booted = moss::testing::boot(moss::testing::testOptions(fixture.root()));
    Platform &platform = *booted->platform;
    // The check functions are called directly from the test, so g_xrtHelpers is set from the
    // booted platform first.
    g_xrtHelpers = platform.helpers();
    IUTFramework *fw = nullptr;
    ASSERT_EQ(platform.createInstance(XRTCLSID_UTFRAMEWORK, nullptr, reinterpret_cast<void **>(&fw)), XRT_SUCCESS);
    IUTLog *log = fw->log;
    struct Case {
        const char *name;
        XRTBool passed;
        const char *kind, *actual, *expected;
        uint32_t flags;
    };
    // Each check runs while the array is being initialised, in element order. That is why
    // records[i] below belongs to cases[i]. For example, UTCheckResult with 2 records actual
    // FAILURE and flags 1, and UTCheckSupported with 3 or 20 records UNSUPPORTED and flags 0x10.
    const Case cases[] = {
        {"result 0", UTCheckResult(log, 0, "d", "f", 1), "SUCCESS", "SUCCESS", "SUCCESS", 0},
        {"result 2", UTCheckResult(log, 2, "d", "f", 1), "SUCCESS", "FAILURE", "SUCCESS", 1},
        {"failure expected and seen", UTCheckFailure(log, 7, "d", "f", 1), "FAILURE", "FAILURE", "FAILURE", 0},
        {"failure expected, success seen", UTCheckFailure(log, 0, "d", "f", 1), "FAILURE", "SUCCESS", "FAILURE", 1},
        {"equal 50 and 49", UTCheckEqual(log, 50, 49, "%d", "d", "f", 1), "EQUAL", "50", "49", 1},
        {"equal -1 and -1", UTCheckEqual(log, uintptr_t(-1), uintptr_t(-1), "%d", "d", "f", 1), "EQUAL", "-1", "-1", 0},
        {"not equal pointers", UTCheckNotEqual(log, 0x1234, 0, "0x%08X", "d", "f", 1), "NOT EQUAL", "0x00001234",
         "0x00000000", 0},
        {"not equal but equal", UTCheckNotEqual(log, 5, 5, "%d", "d", "f", 1), "NOT EQUAL", "5", "5", 1},
        {"expression true", UTCheckExpr(log, 1, "d", "f", 1), "EXPR", "TRUE", "TRUE", 0},
        {"expression false", UTCheckExpr(log, 0, "d", "f", 1), "EXPR", "FALSE", "TRUE", 1},
        {"supported 1", UTCheckSupported(log, 1, "d", "f", 1), "SUCCESS", "SUCCESS", "SUCCESS", 0},
        {"supported 3", UTCheckSupported(log, 3, "d", "f", 1), "SUCCESS", "UNSUPPORTED", "SUCCESS", 0x10},
        {"supported 20", UTCheckSupported(log, 20, "d", "f", 1), "SUCCESS", "UNSUPPORTED", "SUCCESS", 0x10},
        {"message", UTMessage(log, "d", "f", 1), "MESSAGE", "---", "---", 0x04},
        {"framework error", UTFrameworkError(log, "d", "f", 1), "FRMWRK", "---", "---", 0x01},
    };
    const auto &records = UtJournal::of(platform).records;
    // Exactly one record per check; a check that wrote none, or wrote two, would shift every later
    // comparison.
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        // A check reports success only for flags 0 or 0x04: an unsupported record (0x10) counts as
        // not passed, while a message passes.
        EXPECT_EQ(bool(c.passed), c.flags == 0 || c.flags == 0x04);
        EXPECT_EQ(records[i].kind, c.kind);
        EXPECT_EQ(records[i].actual, c.actual);
        EXPECT_EQ(records[i].expected, c.expected);
        EXPECT_EQ(records[i].flags, c.flags);
        EXPECT_EQ(records[i].description, "d");
    }
    // With no writer the check still answers, and it answers false.
    EXPECT_FALSE(UTCheckResult(nullptr, 0, "no writer", "f", 1));
    IUTFRAMEWORK_Release(fw);
    UtJournal::forget(platform);
}

} // namespace

namespace {

// The command a tester runs, on a copy of the staged device: exit status, summary and the JUnit
// report, for the whole run and for one group.
struct MossimUtRun {
    // Stays -1 when the command did not exit normally, for example when it was killed by a signal.
    int status = -1;
    std::string out, report;
};

// Runs the simulator on a fresh copy of the staged device, with stdout and stderr sent to one file
// that is read back afterwards. args is pasted in unquoted, so "--group X" splits into separate
// words.
MossimUtRun mossimUt(const std::string &args)
{
    TempDir dir;
    const fs::path device = dir.path() / "device", junit = dir.path() / "r.xml";
    fs::copy(MOSS_DEVICE_DIR, device, fs::copy_options::recursive);
    const std::string command = std::string(MOSSIM_PATH) + " --device " + device.string() + " ut " + args +
                                " --junit " + junit.string() + " > " + (dir.path() / "stdout").string() + " 2>&1";
    const int status = std::system(command.c_str());
    // The exit code is taken only when WIFEXITED holds; otherwise -1 is kept.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, moss::testing::readFile(dir.path() / "stdout"),
            moss::testing::readFile(junit)};
}

// Exit status 0, both groups and failures="0" in the JUnit report, and the "FlashWidget: " text on
// the output.
TEST(MossimUt, RunsTheSuiteAndWritesJUnit)
{
    const MossimUtRun run = mossimUt("flashwidgettests");
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char *suite : {"name=\"FlashWidgetPosition\"", "name=\"FlashWidgetTouch\"", "failures=\"0\""})
        EXPECT_NE(run.report.find(suite), std::string::npos) << suite;
    EXPECT_NE(run.out.find("FlashWidget: "), std::string::npos);
}

// A known group limits the report to that group; an unknown one exits with 1 and names the
// available groups in its message.
TEST(MossimUt, OneGroupReportsOnlyItsChecks)
{
    const MossimUtRun run = mossimUt("flashwidgettests --group FlashWidgetPosition");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.report.find("<testsuite name=\"FlashWidgetPosition\""), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("<testsuite name=\"FlashWidgetTouch\""), std::string::npos) << run.report;
    const MossimUtRun unknown = mossimUt("flashwidgettests --group NoSuchGroup");
    EXPECT_EQ(unknown.status, 1) << unknown.out;
    EXPECT_NE(unknown.out.find("no group named NoSuchGroup (the groups: "), std::string::npos) << unknown.out;
    EXPECT_NE(unknown.out.find("FlashWidgetPosition"), std::string::npos) << unknown.out;
}

// An unknown deliverable exits with 2, which tells a usage error apart from a failed group (1).
TEST(MossimUt, UnknownDeliverableIsAUsageError)
{
    EXPECT_EQ(mossimUt("nosuchthing").status, 2);
}

} // namespace
