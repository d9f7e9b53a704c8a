/* Tests of the xmodimpl module variant. */
#include "xmodimpl.h"

#include "testing/FakePlatform.h"

#include <gtest/gtest.h>

using xrt_testing::FakePlatform;

namespace {
// Calls into the deliverable's create function, reset by SetUp; g_createCls keeps its last value.
int g_createCalls;
XRTClsId g_createCls;
} // namespace

// Stands in for the deliverable: it records the class, clears out and refuses every class.
extern "C" XRTResult xmodimpl_CreateInstance(IModule *, IShell *, XRTClsId cls, void **out)
{
    ++g_createCalls;
    g_createCls = cls;
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

class XModTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        g_createCalls = 0;
    }
    FakePlatform fp;
};

TEST_F(XModTest, LoadFailures)
{
    struct Case {
        const char *name;
        bool shell, helpers, failMalloc;
        XRTResult result;
    };
    const Case cases[] = {
        {"no helper table", true, false, false, XRT_EFAILED},
        {"no shell", false, true, false, XRT_EFAILED},
        {"no memory", true, true, true, XRT_ENOMEMORY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fp.failNextMalloc = c.failMalloc;
        // mod starts as a non-null dummy, so the null check below proves that Load cleared it.
        IModule *mod = (IModule *)(void *)&fp;
        EXPECT_EQ(XRTMod_Load(c.shell ? fp.shell() : nullptr, c.helpers ? fp.helpers() : nullptr, &mod), c.result);
        EXPECT_EQ(mod, nullptr);
        // A failed load leaves the shell with only the platform's own reference.
        EXPECT_EQ(fp.shellRefs(), 1);
    }
    // None of the three failures leaked an allocation.
    EXPECT_TRUE(fp.liveBlocks.empty());
}

TEST_F(XModTest, CreationGoesToTheDeliverableAndReleaseFreesEverything)
{
    IModule *mod = nullptr;
    ASSERT_EQ(XRTMod_Load(fp.shell(), fp.helpers(), &mod), XRT_SUCCESS);
    // A single allocation, whose size includes the function table inside the record.
    EXPECT_EQ(fp.mallocSizes, (std::vector<size_t>{sizeof(xmodimpl)}));
    EXPECT_EQ(fp.liveBlocks.begin()->second.origin.rfind("xmodimpl", 0), 0u);
    // A successful load holds one shell reference.
    EXPECT_EQ(fp.shellRefs(), 2);

    void *obj = nullptr;
    EXPECT_EQ(IMODULE_CreateInstance(mod, fp.shell(), 0x01086CB7u, &obj), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(g_createCalls, 1);
    EXPECT_EQ(g_createCls, 0x01086CB7u);

    EXPECT_EQ(IMODULE_AddRef(mod), 2u);
    EXPECT_EQ(IMODULE_Release(mod), 1u);
    EXPECT_EQ(IMODULE_Release(mod), 0u);
    // The last release gives back the shell reference before it frees the record.
    EXPECT_EQ(fp.journal, (std::vector<std::string>{"shell.release", "free"}));
    EXPECT_TRUE(fp.liveBlocks.empty());
}
