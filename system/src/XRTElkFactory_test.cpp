/* Tests of the ELK class factory behind a module built with XRTMod_Load: which class IDs make ELK
 * applets and which go to the test module. */
#include "XRTElkFactory.h"

#include "XRTLayout.h"
#include "XRTModGen.h"
#include "testing/FakePlatform.h"

#include <gtest/gtest.h>

using xrt_testing::DisplayMode;
using xrt_testing::FakePlatform;

namespace {

// The class IDs this test's deliverable hooks report. The user-mode ID is a variable so that a
// case can set it to 0 to model a deliverable without a user-mode applet.
constexpr XRTClsId kTestModule = 0x0105E8FE;
constexpr XRTClsId kKernelApplet = 0x01075561;
XRTClsId g_userApplet = 0x01087919;

// The size is not a multiple of a pointer, so the allocation check depends on
// XRTLayout_TableOffset rounding: with 8-byte pointers, 203 rounds to 208.
constexpr int16_t kRecordSize = 203;

int g_testModuleCalls;
XRTClsId g_testModuleCls;
int g_ownClsCalls;
XRTClsId g_ownCls;
int g_events;
int g_testModuleObject; // stands in for a created test module

} // namespace

extern "C" {
XRTClsId ELKMod_TestModuleClsId(void)
{
    return kTestModule;
}
XRTClsId ELKMod_KernelAppletClsId(void)
{
    return kKernelApplet;
}
XRTClsId ELKMod_UserAppletClsId(void)
{
    return g_userApplet;
}
const char *ELKMod_ModuleName(void)
{
    return "Platform";
}
// Follows the header's contract: out is cleared first, and only the test module's own ID succeeds,
// handing back a recognisable address.
XRTResult ELKMod_CreateTestModule(XRTClsId cls, IShell *, IModule *, void **out)
{
    ++g_testModuleCalls;
    g_testModuleCls = cls;
    *out = nullptr;
    if (cls != kTestModule) {
        return XRT_EFAILED;
    }
    *out = &g_testModuleObject;
    return XRT_SUCCESS;
}
int16_t ELKApp_RecordSize(void)
{
    return kRecordSize;
}
// Counts the events that reach the framework's handler and reports each one as handled.
XRTBool ELKApp_HandleEvent(XRTAppGen *, uint16_t, uint16_t, XRTDWord)
{
    ++g_events;
    return 1;
}
void ELKApp_SetOwnClsId(XRTAppGen *, XRTClsId cls)
{
    ++g_ownClsCalls;
    g_ownCls = cls;
}
}

class ElkFactoryTest : public ::testing::Test {
  protected:
    // Loads the module through XRTMod_Load, so IMODULE_CreateInstance goes through
    // XRTMod_ClassFactory into ELKMod_ClassFactory. mallocSizes is then cleared so the module's
    // own block is not counted.
    void SetUp() override
    {
        g_userApplet = 0x01087919;
        g_testModuleCalls = g_ownClsCalls = g_events = 0;
        g_testModuleCls = g_ownCls = 0xFFFFFFFF;
        ASSERT_EQ(XRTMod_Load(fp.shell(), fp.helpers(), &mod), XRT_SUCCESS);
        fp.mallocSizes.clear();
    }
    void TearDown() override
    {
        IMODULE_Release(mod);
    }
    FakePlatform fp;
    IModule *mod = nullptr;
};

TEST_F(ElkFactoryTest, AppletIdsMakeAppletsAndOtherIdsGoToTheTestModule)
{
    enum class Made { Applet, TestModule, Nothing };
    struct Case {
        const char *name;
        XRTClsId userApplet;
        XRTClsId requested;
        XRTResult result;
        Made made;
    };
    // The class 0 rows trace the comparison against the user-mode ID. With a user-mode ID of
    // 0x01087919, class 0 matches neither applet ID and goes to the test module, which answers
    // XRT_EFAILED. With a user-mode ID of 0, class 0 equals it and makes an applet.
    const Case cases[] = {
        {"kernel-mode applet", 0x01087919, kKernelApplet, XRT_SUCCESS, Made::Applet},
        {"user-mode applet", 0x01087919, 0x01087919, XRT_SUCCESS, Made::Applet},
        {"own test module", 0x01087919, kTestModule, XRT_SUCCESS, Made::TestModule},
        {"unknown class", 0x01087919, 0x01234567, XRT_EFAILED, Made::Nothing},
        {"class 0 with a user-mode applet", 0x01087919, 0, XRT_EFAILED, Made::Nothing},
        {"class 0 without a user-mode applet", 0, 0, XRT_SUCCESS, Made::Applet},
        {"unknown class without a user-mode applet", 0, 0x01234567, XRT_EFAILED, Made::Nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_userApplet = c.userApplet;
        g_testModuleCalls = g_ownClsCalls = 0;
        fp.mallocSizes.clear();
        // A non-null start value: every row expects the factory to have overwritten it, with the
        // object or with null.
        void *obj = &g_events; // anything but null: the factory must clear it
        EXPECT_EQ(IMODULE_CreateInstance(mod, fp.shell(), c.requested, &obj), c.result);
        switch (c.made) {
        case Made::Applet: {
            ASSERT_NE(obj, nullptr);
            EXPECT_EQ(g_testModuleCalls, 0);
            EXPECT_EQ(g_ownClsCalls, 1);
            EXPECT_EQ(g_ownCls, c.requested);
            ASSERT_EQ(fp.mallocSizes.size(), 1u);
            // The applet record is one block of the rounded record size plus one applet table.
            EXPECT_EQ(fp.mallocSizes[0], XRTLayout_TableOffset(kRecordSize) + sizeof(IAppletVtbl));
            IApplet *app = (IApplet *)obj;
            EXPECT_EQ(((XRTAppGen *)obj)->clsId, c.requested);
            // An event on the created applet reaches ELKApp_HandleEvent, which counts it.
            EXPECT_TRUE(IAPPLET_HandleEvent(app, EVT_APP_START, 0, 0));
            EXPECT_EQ(g_events, 1);
            g_events = 0;
            EXPECT_EQ(IAPPLET_Release(app), 0u);
            break;
        }
        case Made::TestModule:
            EXPECT_EQ(obj, &g_testModuleObject);
            EXPECT_EQ(g_testModuleCalls, 1);
            EXPECT_EQ(g_ownClsCalls, 0);
            break;
        case Made::Nothing:
            EXPECT_EQ(obj, nullptr);
            EXPECT_EQ(g_testModuleCalls, 1);
            EXPECT_EQ(g_testModuleCls, c.requested);
            EXPECT_EQ(g_ownClsCalls, 0);
            break;
        }
    }
    EXPECT_EQ(fp.liveDisplays(), 0);
    // This is the fake's reference plus the module's, so each applet made by the loop gave back
    // its shell reference.
    EXPECT_EQ(fp.shellRefs(), 2); // the module's own reference
}

TEST_F(ElkFactoryTest, AppletThatCannotBeBuiltFailsWithOutNull)
{
    // With the display refused, XRTAppGen_New fails. The factory answers XRT_EFAILED before
    // ELKApp_SetOwnClsId, and only the module's block remains live.
    fp.displayMode = DisplayMode::Refused;
    void *obj = &g_events;
    EXPECT_EQ(IMODULE_CreateInstance(mod, fp.shell(), kKernelApplet, &obj), XRT_EFAILED);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(g_ownClsCalls, 0);
    EXPECT_EQ(fp.liveBlocks.size(), 1u); // only the module object
}

TEST_F(ElkFactoryTest, MissingOutPointerIsRefused)
{
    // Called directly with no out: the factory answers XRT_ENOOUTPTR before consulting any hook.
    EXPECT_EQ(ELKMod_ClassFactory(kKernelApplet, fp.shell(), mod, nullptr), XRT_ENOOUTPTR);
    EXPECT_EQ(g_testModuleCalls + g_ownClsCalls, 0);
}
