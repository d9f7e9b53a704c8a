/* Tests of the generic applet base: argument checks, sizes, display failure, events and release
 * order. */
#include "XRTAppGen.h"

#include "XRTLayout.h"
#include "testing/FakePlatform.h"

#include <gtest/gtest.h>

using xrt_testing::DisplayMode;
using xrt_testing::FakePlatform;

namespace {

// Holds the arguments of the latest handler call together with a running call count, so a test can
// check both what arrived and how many events arrived.
struct EventSeen {
    int calls = 0;
    XRTAppGen *app = nullptr;
    uint16_t evt = 0, w = 0;
    XRTDWord dw = 0;
};
EventSeen g_event;

// Overwrites the whole record on each call and carries the count forward. It answers handled only
// for EVT_KEY, so a test can see that the handler's answer comes back out of IAPPLET_HandleEvent:
// true for a key, false for pointer up.
XRTBool RecordingHandler(XRTAppGen *app, uint16_t evt, uint16_t w, XRTDWord dw)
{
    g_event = {g_event.calls + 1, app, evt, w, dw};
    return evt == EVT_KEY;
}

int g_freeHookCalls;
// Counts its calls and writes "hook" into the fake platform's journal, so the release-order test
// can place the hook before the display, module, free and shell entries.
void RecordingFreeHook(XRTAppGen *app)
{
    ++g_freeHookCalls;
    // The applet's data and everything it holds are still there for the hook.
    EXPECT_NE(app->display, nullptr);
    FakePlatform::current()->note("hook");
}

// A recognisable non-null value put into out before a call, so a test can tell "left as it was"
// from "cleared to null". It is only compared, never dereferenced.
IApplet *const kUntouched = (IApplet *)(void *)&g_event;

} // namespace

class AppGenTest : public ::testing::Test {
  protected:
    // The recording globals live across tests, so each test starts from a zeroed record and count.
    void SetUp() override
    {
        g_event = {};
        g_freeHookCalls = 0;
    }
    // Creates an applet on the fake shell and module with the recording handler and a fixed class
    // ID, turning the nonzero result into true.
    bool create(int16_t size, IApplet **out, XRTAppFreeFn hook = nullptr)
    {
        return XRTAppGen_New(size, 0x01075561u, fp.shell(), fp.module(), out, RecordingHandler, hook) != 0;
    }
    FakePlatform fp;
};

TEST_F(AppGenTest, RefusedArgumentsHoldNothing)
{
    // Points the module-wide helper table at the fake platform, whose allocations are what
    // fp.mallocSizes records.
    g_xrtHelpers = fp.helpers();
    enum class Out { Untouched, Null };
    struct Case {
        const char *name;
        int16_t size;
        bool shell, module, out;
        Out outAfter;
    };
    // The table fixes the check order. A negative size or a missing out leaves out untouched. A
    // missing shell or module clears out to null, so out is cleared after the first two checks but
    // before the shell and module checks.
    const Case cases[] = {
        {"negative size", -4, true, true, true, Out::Untouched},
        {"no out", 0, true, true, false, Out::Untouched},
        {"no shell", 0, false, true, true, Out::Null},
        {"no module", 0, true, false, true, Out::Null},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IApplet *app = kUntouched;
        EXPECT_FALSE(XRTAppGen_New(c.size, 1u, c.shell ? fp.shell() : nullptr, c.module ? fp.module() : nullptr,
                                   c.out ? &app : nullptr, RecordingHandler, nullptr));
        EXPECT_EQ(app, c.outAfter == Out::Null ? nullptr : kUntouched);
    }
    // No refused case allocated, and the shell and module still hold only the fake's own
    // reference, so no refusal kept a reference.
    EXPECT_TRUE(fp.mallocSizes.empty());
    EXPECT_EQ(fp.shellRefs(), 1);
    EXPECT_EQ(fp.moduleRefs(), 1);
}

TEST_F(AppGenTest, RequestedSizeDecidesTheAllocation)
{
    g_xrtHelpers = fp.helpers();
    const size_t generic = sizeof(XRTAppGen);
    struct Case {
        const char *name;
        int16_t requested;
        size_t body;
    };
    // Traced through the body-size rule: 0 is below the generic size and becomes 0 + generic.
    // generic-1 becomes (generic-1) + generic = 2*generic-1. A request of generic or more stays as
    // given. For generic+5, XRTLayout_TableOffset rounds the table up to the next pointer
    // boundary.
    const Case cases[] = {
        {"zero gives the generic fields", 0, generic},
        {"one below the generic fields almost doubles", (int16_t)(generic - 1), 2 * generic - 1},
        {"equal to the generic fields is used as given", (int16_t)generic, generic},
        {"an odd size keeps the table aligned", (int16_t)(generic + 5), generic + 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fp.mallocSizes.clear();
        IApplet *app = nullptr;
        ASSERT_TRUE(create(c.requested, &app));
        const size_t tableAt = XRTLayout_TableOffset(c.body);
        ASSERT_EQ(fp.mallocSizes.size(), 1u);
        // Exactly one block is allocated: the rounded body plus one IAppletVtbl. pvt points into
        // that same block at the table offset.
        EXPECT_EQ(fp.mallocSizes[0], tableAt + sizeof(IAppletVtbl));
        EXPECT_EQ((const void *)app->pvt, (const void *)((unsigned char *)app + tableAt));
        // rfind with position 0 returning 0 is a starts-with test: the block's origin label begins
        // with "XRTAppGen".
        EXPECT_EQ(fp.liveBlocks.begin()->second.origin.rfind("XRTAppGen", 0), 0u);
        XRTAppGen *gen = (XRTAppGen *)(void *)app;
        EXPECT_EQ(gen->clsId, 0x01075561u);
        EXPECT_EQ(gen->refs, 1);
        EXPECT_EQ(gen->shell, fp.shell());
        EXPECT_EQ(gen->module, fp.module());
        EXPECT_NE(gen->display, nullptr);
        // Creation takes one reference on each of the shell and the module, on top of the fake's
        // own reference.
        EXPECT_EQ(fp.shellRefs(), 2);
        EXPECT_EQ(fp.moduleRefs(), 2);
        // A fresh applet has one reference, so a single release frees it. The checks after the
        // loop confirm that no block or display stays live.
        EXPECT_EQ(IAPPLET_Release(app), 0u);
    }
    EXPECT_TRUE(fp.liveBlocks.empty());
    EXPECT_EQ(fp.liveDisplays(), 0);
}

TEST_F(AppGenTest, FailuresAfterTheChecksLeaveOutNullAndHoldNothing)
{
    g_xrtHelpers = fp.helpers();
    struct Case {
        const char *name;
        bool failMalloc;
        DisplayMode display;
    };
    // Every case fails after the argument checks, so out ends up null. RefusedWithObject covers a
    // display that is refused yet handed out an object, and the test still expects no live display
    // afterwards.
    const Case cases[] = {
        {"no memory", true, DisplayMode::Delivered},
        {"display refused", false, DisplayMode::Refused},
        {"display refused but an object handed out", false, DisplayMode::RefusedWithObject},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fp.failNextMalloc = c.failMalloc;
        fp.displayMode = c.display;
        IApplet *app = kUntouched;
        EXPECT_FALSE(create(0, &app));
        EXPECT_EQ(app, nullptr);
        EXPECT_TRUE(fp.liveBlocks.empty());
        EXPECT_EQ(fp.liveDisplays(), 0);
        EXPECT_EQ(fp.shellRefs(), 1);
        EXPECT_EQ(fp.moduleRefs(), 1);
    }
}

TEST_F(AppGenTest, EventsReachTheHandlerWithTheirArguments)
{
    g_xrtHelpers = fp.helpers();
    IApplet *app = nullptr;
    ASSERT_TRUE(create(0, &app));
    char text[] = "x=1";
    EXPECT_TRUE(IAPPLET_HandleEvent(app, EVT_KEY, XRT_KEY_SELECT, 0));
    EXPECT_EQ(g_event.app, (XRTAppGen *)(void *)app);
    EXPECT_EQ(g_event.w, XRT_KEY_SELECT);
    // This answers false because RecordingHandler reports handled only for EVT_KEY.
    EXPECT_FALSE(IAPPLET_HandleEvent(app, EVT_POINTER_UP, 7, text));
    EXPECT_EQ(g_event.calls, 2);
    EXPECT_EQ(g_event.evt, EVT_POINTER_UP);
    EXPECT_EQ(g_event.dw, (XRTDWord)text);
    IAPPLET_Release(app);
}

TEST_F(AppGenTest, LastReleaseFreesMemoryBeforeReleasingTheShell)
{
    g_xrtHelpers = fp.helpers();
    IApplet *app = nullptr;
    ASSERT_TRUE(create(0, &app, RecordingFreeHook));
    // Raising the count to 2 and dropping it back to 1 must run nothing at all: the journal stays
    // empty.
    EXPECT_EQ(IAPPLET_AddRef(app), 2u);
    EXPECT_EQ(IAPPLET_Release(app), 1u);
    EXPECT_TRUE(fp.journal.empty());
    EXPECT_EQ(IAPPLET_Release(app), 0u);
    EXPECT_EQ(g_freeHookCalls, 1);
    EXPECT_EQ(fp.journal,
              (std::vector<std::string>{"hook", "display.release", "module.release", "free", "shell.release"}));
    EXPECT_EQ(fp.shellRefs(), 1);
    EXPECT_EQ(fp.moduleRefs(), 1);
    EXPECT_EQ(fp.liveDisplays(), 0);
}
