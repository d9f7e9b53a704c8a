/* Tests of the generic module object: argument checks, object sizes, hooks and release order. */
#include "XRTModGen.h"

#include "XRTLayout.h"
#include "testing/FakePlatform.h"

#include <gtest/gtest.h>

using xrt_testing::FakePlatform;

namespace {

// Records the arguments and call count of one creation path. There are two instances, so a test
// can tell the class factory from the create hook.
struct FactoryCall {
    int calls = 0;
    XRTClsId cls = 0;
    IShell *shell = nullptr;
    IModule *module = nullptr;
    void **out = nullptr;
};
FactoryCall g_factory;
FactoryCall g_hook;

// Returns 77, unlike the factory's 55, so the result of CreateInstance shows which path answered.
XRTResult RecordingCreateHook(XRTClsId cls, IShell *shell, IModule *module, void **out)
{
    g_hook = {g_hook.calls + 1, cls, shell, module, out};
    return 77;
}

int g_freeHookCalls;
int32_t g_shellRefsSeenByFreeHook;
// Captures the shell count at the moment the hook runs, to prove the shell is still held then.
void RecordingFreeHook(IModule *)
{
    ++g_freeHookCalls;
    g_shellRefsSeenByFreeHook = FakePlatform::current()->shellRefs();
    FakePlatform::current()->note("hook");
}

} // namespace

// The test's own class factory for modules built without a create hook. It records its arguments
// and answers 55.
extern "C" XRTResult XRTMod_ClassFactory(XRTClsId cls, IShell *shell, IModule *module, void **out)
{
    g_factory = {g_factory.calls + 1, cls, shell, module, out};
    return 55;
}

class ModGenTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        g_factory = {};
        g_hook = {};
        g_freeHookCalls = 0;
        g_shellRefsSeenByFreeHook = -1;
    }
    FakePlatform fp;
};

// A recognisable non-null value used only to tell "untouched" from "cleared".
IModule *const kUntouched = (IModule *)(void *)&g_factory;

TEST_F(ModGenTest, RefusedArgumentsAllocateNothing)
{
    enum class Out { Untouched, Null };
    struct Case {
        const char *name;
        int16_t size;
        bool shell, helpers, out;
        XRTResult result;
        Out outAfter;
    };
    // Missing out, missing shell and negative size leave out untouched. A missing helper table
    // clears it, because out is cleared before that check.
    const Case cases[] = {
        {"no out", 0, true, true, false, XRT_EFAILED, Out::Untouched},
        {"no shell", 0, false, true, true, XRT_EFAILED, Out::Untouched},
        {"negative size", -1, true, true, true, XRT_EBADPARM, Out::Untouched},
        {"no helper table", 0, true, false, true, XRT_EFAILED, Out::Null},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IModule *mod = kUntouched;
        XRTResult r = XRTModGen_New(c.size, c.shell ? fp.shell() : nullptr, c.helpers ? fp.helpers() : nullptr,
                                    c.out ? &mod : nullptr, nullptr, nullptr);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(mod, c.outAfter == Out::Null ? nullptr : kUntouched);
        // No refused case allocated or took a shell reference; the count stays at the fake's own
        // 1.
        EXPECT_TRUE(fp.mallocSizes.empty());
        EXPECT_EQ(fp.shellRefs(), 1);
    }
}

TEST_F(ModGenTest, RequestedSizeDecidesTheAllocation)
{
    const size_t generic = sizeof(XRTModGen);
    struct Case {
        const char *name;
        int16_t requested;
        size_t body;
    };
    // Traced through the body-size rule: 0 and generic-1 get the generic size added (generic and
    // 2*generic-1). The rest are used as given, and generic+3 needs the table rounded up.
    const Case cases[] = {
        {"zero gives the generic fields", 0, generic},
        {"one below the generic fields almost doubles", (int16_t)(generic - 1), 2 * generic - 1},
        {"equal to the generic fields is used as given", (int16_t)generic, generic},
        {"larger is used as given", (int16_t)(generic + 24), generic + 24},
        {"an odd size keeps the table aligned", (int16_t)(generic + 3), generic + 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fp.mallocSizes.clear();
        IModule *mod = nullptr;
        ASSERT_EQ(XRTModGen_New(c.requested, fp.shell(), fp.helpers(), &mod, nullptr, nullptr), XRT_SUCCESS);
        const size_t tableAt = XRTLayout_TableOffset(c.body);
        ASSERT_EQ(fp.mallocSizes.size(), 1u);
        EXPECT_EQ(fp.mallocSizes[0], tableAt + sizeof(IModuleVtbl));
        EXPECT_EQ((const void *)mod->pvt, (const void *)((unsigned char *)mod + tableAt));
        // The table pointer must satisfy the table's own alignment even when the body size is odd.
        EXPECT_EQ((uintptr_t)mod->pvt % alignof(IModuleVtbl), 0u);
        EXPECT_EQ(fp.liveBlocks.begin()->second.origin.rfind("XRTModGen", 0), 0u)
            << fp.liveBlocks.begin()->second.origin;
        EXPECT_EQ(IMODULE_Release(mod), 0u);
    }
    EXPECT_TRUE(fp.liveBlocks.empty());
}

TEST_F(ModGenTest, LoadStoresHelpersAndRoutesCreationToTheClassFactory)
{
    IModule *mod = nullptr;
    ASSERT_EQ(XRTMod_Load(fp.shell(), fp.helpers(), &mod), XRT_SUCCESS);
    EXPECT_EQ(g_xrtHelpers, fp.helpers());
    EXPECT_EQ(fp.mallocSizes[0], XRTLayout_TableOffset(sizeof(XRTModGen)) + sizeof(IModuleVtbl));
    EXPECT_EQ(fp.shellRefs(), 2);
    EXPECT_EQ(((XRTModGen *)(void *)mod)->refs, 1);

    void *obj = nullptr;
    EXPECT_EQ(IMODULE_CreateInstance(mod, fp.shell(), 0x01234567u, &obj), 55);
    EXPECT_EQ(g_factory.calls, 1);
    EXPECT_EQ(g_factory.cls, 0x01234567u);
    EXPECT_EQ(g_factory.shell, fp.shell());
    EXPECT_EQ(g_factory.module, mod);
    EXPECT_EQ(g_factory.out, &obj);
    // A null out is refused before the factory is reached, so the factory's call count stays at 1.
    EXPECT_EQ(IMODULE_CreateInstance(mod, fp.shell(), 1u, nullptr), XRT_ENOOUTPTR);
    EXPECT_EQ(g_factory.calls, 1);

    // FreeResources on this module does nothing, so the following release still frees from a count
    // of 1.
    IMODULE_FreeResources(mod);
    EXPECT_EQ(IMODULE_Release(mod), 0u);
    EXPECT_EQ(fp.shellRefs(), 1);
}

TEST_F(ModGenTest, LoadWithoutHelperTableFailsAndClearsOut)
{
    IModule *mod = kUntouched;
    EXPECT_EQ(XRTMod_Load(fp.shell(), nullptr, &mod), XRT_EFAILED);
    EXPECT_EQ(mod, nullptr);
    EXPECT_EQ(fp.shellRefs(), 1);
}

TEST_F(ModGenTest, OutOfMemoryClearsOutAndHoldsNoShell)
{
    // Fails only the module's allocation; the test then checks that no shell reference was kept.
    fp.failNextMalloc = true;
    IModule *mod = kUntouched;
    EXPECT_EQ(XRTMod_Load(fp.shell(), fp.helpers(), &mod), XRT_ENOMEMORY);
    EXPECT_EQ(mod, nullptr);
    EXPECT_EQ(fp.shellRefs(), 1);
}

TEST_F(ModGenTest, CreateHookTakesPrecedenceOverTheClassFactory)
{
    IModule *mod = nullptr;
    ASSERT_EQ(XRTModGen_New(0, fp.shell(), fp.helpers(), &mod, RecordingCreateHook, nullptr), XRT_SUCCESS);
    void *obj = nullptr;
    EXPECT_EQ(IMODULE_CreateInstance(mod, fp.shell(), 0x0105E8FEu, &obj), 77);
    EXPECT_EQ(g_hook.calls, 1);
    EXPECT_EQ(g_hook.cls, 0x0105E8FEu);
    EXPECT_EQ(g_hook.module, mod);
    EXPECT_EQ(g_hook.out, &obj);
    EXPECT_EQ(g_factory.calls, 0);
    IMODULE_Release(mod);
}

TEST_F(ModGenTest, LastReleaseCallsFreeHookOnceBeforeReleasingTheShell)
{
    IModule *mod = nullptr;
    ASSERT_EQ(XRTModGen_New(0, fp.shell(), fp.helpers(), &mod, nullptr, RecordingFreeHook), XRT_SUCCESS);
    EXPECT_EQ(IMODULE_AddRef(mod), 2u);
    EXPECT_EQ(IMODULE_Release(mod), 1u);
    EXPECT_EQ(g_freeHookCalls, 0);
    EXPECT_TRUE(fp.journal.empty());

    EXPECT_EQ(IMODULE_Release(mod), 0u);
    EXPECT_EQ(g_freeHookCalls, 1);
    // The hook saw 2 references, the fake's plus the module's, so it runs before the shell is
    // released.
    EXPECT_EQ(g_shellRefsSeenByFreeHook, 2);
    // For a module the shell is released before the block is freed, which is the opposite of the
    // applet's order.
    EXPECT_EQ(fp.journal, (std::vector<std::string>{"hook", "shell.release", "free"}));
    EXPECT_EQ(fp.shellRefs(), 1);
    EXPECT_TRUE(fp.liveBlocks.empty());
}
