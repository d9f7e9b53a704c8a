// Tests of the test agents: their journal, start requests, and bringing back an applet that
// stepped aside, on a booted simulator with small built-in applets standing in for ELK.
#include "TestAgent.h"

#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "testing/TestDevice.h"

#include <xrt/IApplet.h>
#include <xrt/IShell.h>
#include <elk/ITestAgent.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace moss;
using namespace moss::testing;
using namespace moss::testagent;

namespace {

constexpr XRTClsId kStepsAside = 0x0F0000B1; // refuses its first stop, like an ELK applet that yields
constexpr XRTClsId kPlain = 0x0F0000B2;

struct Seen {
    std::vector<uint16_t> events;
    std::vector<std::string> startArgs;
    bool refuseNextStop = true;
};
Seen g_seen[2];

struct Stand : Counted<Stand, IApplet> {
    IApplet face;
    uint32_t references = 1;
    Seen *seen;
};

XRTBool StandEvent(IApplet *self, uint16_t evt, uint16_t, XRTDWord dw) {
    Seen &s = *Stand::self(self)->seen;
    s.events.push_back(evt);
    if (evt == EVT_APP_START) {
        const char *args = reinterpret_cast<const XRTAppStart *>(dw)->args;
        s.startArgs.push_back(args ? args : "(none)");
    }
    if (evt == EVT_APP_STOP && s.refuseNextStop) {
        s.refuseNextStop = false;
        *reinterpret_cast<uint8_t *>(dw) = 0; // step aside: stay, in the background
    }
    return 1;
}
const IAppletVtbl kStandTable = {Stand::addRef, Stand::release, StandEvent};

XRTResult makeStand(const ComponentContext &ctx, void **out) {
    auto *s = new Stand;
    s->face.pvt = &kStandTable;
    s->seen = &g_seen[ctx.clsId == kStepsAside ? 0 : 1];
    *out = &s->face;
    return XRT_SUCCESS;
}
MOSS_REGISTER_APPLET(kStepsAside, "StepsAside", "agentfixtures", makeStand);
MOSS_REGISTER_APPLET(kPlain, "Plain", "agentfixtures", makeStand);

} // namespace

TEST(TestAgentText, StartRequests) {
    struct Case {
        const char *args;
        std::optional<XRTClsId> cls;
        const char *rest;
    };
    const Case cases[] = {
        {"0x01075561 -ra -lf", 0x01075561, "-ra -lf"},
        {"  0X0107556a\t-ri", 0x0107556A, "-ri"},
        {"17236321", 17236321, ""},
        {"0x01075561   ", 0x01075561, ""},
        {"-ra", std::nullopt, ""},
        {"0x", std::nullopt, ""},
        {"0x1234567890", std::nullopt, ""}, // beyond 32 bits
        {"0", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        auto request = parseStartRequest(c.args);
        ASSERT_EQ(request.has_value(), c.cls.has_value());
        if (request) {
            EXPECT_EQ(request->clsId, *c.cls);
            EXPECT_EQ(request->arguments, c.rest);
        }
    }
}

TEST(TestAgentText, JournalLinesStayOneLine) {
    EXPECT_EQ(journalLine(12345, 0x01010001, 0x700E, 0, 0, nullptr),
              "t=12.345 agent=0x01010001 evt=0x700E w=0x0000 dw=0x0\n");
    EXPECT_EQ(journalLine(0, 0x01010001, 0, 0, 0x10, "a \"b\"\nc"),
              "t=0.000 agent=0x01010001 evt=0x0000 w=0x0000 dw=0x10 args=\"a \\\"b\\\" c\"\n");
}

class TestAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen[0] = Seen{};
        g_seen[1] = Seen{};
        booted = boot(testOptions(dir.path()));
    }
    Platform &p() { return *booted->platform; }
    void start(XRTClsId cls, const char *args) {
        std::string error;
        ASSERT_TRUE(p().startApplet(cls, args, error)) << error;
        p().runUntilIdle();
    }
    std::string journal() { return readFile(p().moduleDeclaring(XRTCLSID_TESTAGENT)->directory() / "events.log"); }

    TempDir dir;
    std::unique_ptr<BootedPlatform> booted;
};

TEST_F(TestAgentTest, BringsBackAnAppletThatSteppedAsideAndHandsItDelegateEvents) {
    start(kStepsAside, "-ra");
    ASSERT_EQ(p().applets().close(p().moduleDeclaring(kStepsAside), false), XRT_SUCCESS);
    p().runUntilIdle();
    EXPECT_EQ(p().applets().backgrounded(), std::vector<XRTClsId>{kStepsAside});

    start(XRTCLSID_TESTAGENT, nullptr);
    EXPECT_EQ(p().applets().active(), kStepsAside);
    // The agent itself waits in the background, still taking events.
    EXPECT_EQ(p().applets().backgrounded(), std::vector<XRTClsId>{XRTCLSID_TESTAGENT});
    EXPECT_EQ(g_seen[0].startArgs, (std::vector<std::string>{"-ra", "(none)"}));

    struct Post {
        uint16_t evt;
        bool reachesTheApplet;
    };
    for (const Post &post : {Post{0x700E, false}, Post{0x7010, false}, Post{0x7105, true}}) {
        g_seen[0].events.clear();
        EXPECT_TRUE(p().applets().post(XRT_POST_TOFRONT, XRTCLSID_TESTAGENT, post.evt, 3, 0));
        p().runUntilIdle();
        EXPECT_EQ(!g_seen[0].events.empty() && g_seen[0].events.back() == post.evt, post.reachesTheApplet) << post.evt;
    }
    std::string text = journal();
    for (const char *expected :
         {"evt=0x0000 w=0x0000", "args=\"\"", "evt=0x700E w=0x0003", "evt=0x7010", "evt=0x7105"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
}

TEST_F(TestAgentTest, StartsTheAppletItsArgumentsName) {
    start(XRTCLSID_USERTESTAGENT, "0x0F0000B2 -ru Platform");
    EXPECT_EQ(g_seen[1].startArgs, std::vector<std::string>{"-ru Platform"});
    EXPECT_EQ(p().applets().active(), kPlain);

    // A class that no one serves is reported, and nothing else starts.
    start(XRTCLSID_TESTAGENT, "0x0FFFFFFF");
    EXPECT_FALSE(p().applets().isRunning(0x0FFFFFFF));
    bool reported = false;
    for (const std::string &d : booted->diagnostics) reported = reported || d.find("test agent") != std::string::npos;
    EXPECT_TRUE(reported);
}

// The agent never keeps the screen: started over a running applet with nothing to bring back (a
// case that ends starts it although its event already brought ELK back), it steps aside at once and
// the applet goes on. Started twice before either start is handled, it brings an applet back once
// (a second start would be a new run for it).
TEST_F(TestAgentTest, NeverKeepsTheScreenAndBringsAnAppletBackOnce) {
    start(kStepsAside, "-ra");
    start(XRTCLSID_TESTAGENT, nullptr);
    EXPECT_EQ(p().applets().active(), kStepsAside);
    const std::vector<uint16_t> suspendedAndResumed = {EVT_APP_START, EVT_APP_SUSPEND, EVT_APP_RESUME};
    EXPECT_EQ(g_seen[0].events, suspendedAndResumed);

    g_seen[0].refuseNextStop = true; // it steps aside again, as an ELK case that yields
    ASSERT_EQ(p().applets().close(p().moduleDeclaring(kStepsAside), false), XRT_SUCCESS);
    p().runUntilIdle();
    ASSERT_EQ(p().applets().active(), 0u);
    g_seen[0].events.clear();
    std::string error;
    ASSERT_TRUE(p().startApplet(XRTCLSID_TESTAGENT, nullptr, error)) << error;
    ASSERT_TRUE(p().startApplet(XRTCLSID_TESTAGENT, nullptr, error)) << error;
    p().runUntilIdle();
    EXPECT_EQ(p().applets().active(), kStepsAside);
    EXPECT_EQ(std::count(g_seen[0].events.begin(), g_seen[0].events.end(), EVT_APP_START), 1)
        << g_seen[0].events.size();
}
