/* Tests of the ModuleBaseImpl module variant. */
#include "ModuleBaseImpl.h"

#include "testing/FakePlatform.h"

#include <gtest/gtest.h>

using xrt_testing::FakePlatform;

namespace {
// Record calls to the deliverable's CreateInstance.
int g_createCalls;
IModule *g_createModule;
XRTClsId g_createCls;
} // namespace

// Stands in as the deliverable's function: records each call and always refuses the class.
extern "C" XRTResult ModuleBaseImpl_CreateInstance(IModule *module, IShell *, XRTClsId cls, void **out)
{
    ++g_createCalls;
    g_createModule = module;
    g_createCls = cls;
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

class ModuleBaseTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Only the count needs resetting; the other globals are overwritten by each call.
        g_createCalls = 0;
    }
    FakePlatform fp;
};

TEST_F(ModuleBaseTest, MissingArgumentsAreRefusedWithoutAllocating)
{
    struct Case {
        const char *name;
        bool shell, helpers;
    };
    const Case cases[] = {{"no helper table", true, false}, {"no shell", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Non-null at the start, so the test sees a refusal clear it.
        IModule *mod = (IModule *)(void *)&fp;
        EXPECT_EQ(XRTMod_Load(c.shell ? fp.shell() : nullptr, c.helpers ? fp.helpers() : nullptr, &mod), XRT_EFAILED);
        EXPECT_EQ(mod, nullptr);
    }
    EXPECT_EQ(XRTMod_Load(fp.shell(), fp.helpers(), nullptr), XRT_EFAILED);
    // No malloc happened, and the shell count is still the fake platform's starting 1.
    EXPECT_TRUE(fp.mallocSizes.empty());
    EXPECT_EQ(fp.shellRefs(), 1);
}

TEST_F(ModuleBaseTest, OutOfMemoryClearsOut)
{
    fp.failNextMalloc = true;
    IModule *mod = (IModule *)(void *)&fp;
    EXPECT_EQ(XRTMod_Load(fp.shell(), fp.helpers(), &mod), XRT_ENOMEMORY);
    EXPECT_EQ(mod, nullptr);
    EXPECT_EQ(fp.shellRefs(), 1);
}

TEST_F(ModuleBaseTest, ModuleWordCreationAndRelease)
{
    IModule *mod = nullptr;
    ASSERT_EQ(XRTMod_Load(fp.shell(), fp.helpers(), &mod), XRT_SUCCESS);
    // Loading stores the helper table in g_xrtHelpers.
    EXPECT_EQ(g_xrtHelpers, fp.helpers());
    EXPECT_EQ(fp.mallocSizes, (std::vector<size_t>{sizeof(ModuleBaseImpl)}));
    // rfind from position 0 tests that the block's origin begins with "ModuleBaseImpl".
    EXPECT_EQ(fp.liveBlocks.begin()->second.origin.rfind("ModuleBaseImpl", 0), 0u);
    // The module holds one shell reference of its own.
    EXPECT_EQ(fp.shellRefs(), 2);

    // Zero because the record is zero-filled.
    EXPECT_EQ(ModuleBaseImpl_GetModuleWord(mod), 0u);
    ModuleBaseImpl_SetModuleWord(mod, 0xCAFEF00Du);
    EXPECT_EQ(ModuleBaseImpl_GetModuleWord(mod), 0xCAFEF00Du);

    void *obj = nullptr;
    EXPECT_EQ(IMODULE_CreateInstance(mod, fp.shell(), 0x42u, &obj), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(g_createCalls, 1);
    EXPECT_EQ(g_createModule, mod);
    EXPECT_EQ(g_createCls, 0x42u);
    // The wrapper refuses a null out before the deliverable's function runs, so the call count
    // stays 1.
    EXPECT_EQ(IMODULE_CreateInstance(mod, fp.shell(), 0x42u, nullptr), XRT_ENOOUTPTR);
    EXPECT_EQ(g_createCalls, 1);

    EXPECT_EQ(IMODULE_AddRef(mod), 2u);
    EXPECT_EQ(IMODULE_Release(mod), 1u);
    EXPECT_EQ(IMODULE_Release(mod), 0u);
    // Final release gives up the shell first, then frees the block.
    EXPECT_EQ(fp.journal, (std::vector<std::string>{"shell.release", "free"}));
    EXPECT_TRUE(fp.liveBlocks.empty());
}
