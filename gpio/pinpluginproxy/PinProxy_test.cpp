// The text-command proxy over the real plug-in, with the plug-in in this process and in a hosting
// process: one script of commands whose effects carry from one to the next, the proxy's answers to
// bad commands, and one plug-in shared by every proxy of a process.
#include "testing/gpio/GpioSimulator.h"

#include <svc/IRemote.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace gpiotest {
namespace {

// Each test of the suite runs once per value, named by the generator at the end of the file.
enum class Placement { InProcess, CrossProcess };

class PinProxyTest : public ::testing::TestWithParam<Placement> {
  protected:
    // The placement has to be set before the proxy is created, so that the proxy and its plug-in
    // come up in the chosen process. A failed ASSERT here ends the test before its body runs.
    void SetUp() override
    {
        sim_.placeRemotely(GetParam() == Placement::CrossProcess);
        proxy_ = open();
        ASSERT_NE(proxy_, nullptr);
    }
    // Guarded because SetUp may end with a null proxy.
    void TearDown() override
    {
        if (proxy_) IPinProxy_Release(proxy_);
    }
    // Uses EXPECT rather than ASSERT because ASSERT cannot return a value; on failure it returns
    // null and the caller asserts.
    IPinProxy *open()
    {
        void *out = nullptr;
        EXPECT_EQ(sim_.create(XRTCLSID_PINPROXY, &out), XRT_SUCCESS);
        return static_cast<IPinProxy *>(out);
    }

    GpioSimulator sim_;
    IPinProxy *proxy_ = nullptr;
};

// One command of the script with what it must produce. The script uses kinds 0 to 4; kinds 5 and
// -1 are refused.
struct Step {
    int32_t kind;
    const char *text; // null: no text
    int32_t capacity; // -1: no buffer at all
    XRTResult result;
    const char *output; // what the buffer holds ("#" untouched)
    int32_t outLength;  // -1: not reported
};

// All steps run in order on one proxy, so each pin state a step sets is what later steps read. The
// reported length counts the terminator: "PinTypes=010;PinStates=101" has 26 characters, so 27 is
// needed, capacity 26 fails and 27 succeeds. In the same way "101" needs 4 and "1" needs 2.
TEST_P(PinProxyTest, CommandScript)
{
    // 306 characters, beyond the 255-character limit, yet accepted, because spaces are not
    // counted.
    const std::string spaced = std::string(300, ' ') + "3=true";
    const Step steps[] = {
        {0, nullptr, 64, XRT_SUCCESS, "PinTypes=010;PinStates=101", 27},
        {0, "ignored", 27, XRT_SUCCESS, "PinTypes=010;PinStates=101", 27},
        {0, nullptr, 26, XRT_EBUFFERTOOSMALL, "#", 27},
        {0, nullptr, 10, XRT_EBUFFERTOOSMALL, "#", 27}, // the needed size, not a fixed 17
        {0, nullptr, -1, XRT_EBUFFERTOOSMALL, "#", 27},
        {4, nullptr, 4, XRT_SUCCESS, "101", 4},
        {4, nullptr, 3, XRT_EBUFFERTOOSMALL, "#", 4},
        {1, " 3 = true ", 8, XRT_SUCCESS, "#", -1},
        {3, "3", 8, XRT_SUCCESS, "1", 2},
        {2, "3=false", 8, XRT_SUCCESS, "#", -1},
        {3, " 3 ", 8, XRT_SUCCESS, "0", 2},
        {1, "3=true", 8, XRT_SUCCESS, "#", -1},
        {1, "3=TRUE", 8, XRT_SUCCESS, "#", -1}, // "true" is matched with its letter case
        {3, "3", 8, XRT_SUCCESS, "0", 2},
        {1, "3=true", 8, XRT_SUCCESS, "#", -1},
        {1, "3", 8, XRT_SUCCESS, "#", -1}, // no "=": state 0
        {3, "3", 8, XRT_SUCCESS, "0", 2},
        {1, "5=true", 8, XRT_SUCCESS, "#", -1}, // beyond the count, still an input of the bank
        {3, "5", 8, XRT_SUCCESS, "1", 2},
        {3, "5", 1, XRT_EBUFFERTOOSMALL, "#", 2},
        {3, "5", -1, XRT_EBUFFERTOOSMALL, "#", 2},
        {1, "1=false", 8, XRT_SUCCESS, "#", -1},
        {4, nullptr, 8, XRT_SUCCESS, "000", 4},
        {1, spaced.c_str(), 8, XRT_SUCCESS, "#", -1}, // spaces do not count against the limit
        {4, nullptr, 8, XRT_SUCCESS, "001", 4},
        {1, "2=true", 8, XRT_EBADPARM, "#", -1}, // pin 2 is an output
        {1, "=true", 8, XRT_EBADPARM, "#", -1},  // no pin: pin 0
        {1, "17=true", 8, XRT_EBADPARM, "#", -1},
        {3, "17", 8, XRT_EBADPARM, "#", -1},
        {3, "pin", 8, XRT_EBADPARM, "#", -1},
        {1, nullptr, 8, XRT_EBADPARM, "#", -1},
        {2, nullptr, 8, XRT_EBADPARM, "#", -1},
        {3, nullptr, 8, XRT_EBADPARM, "#", -1},
        {5, "3", 8, XRT_EBADPARM, "#", -1},
        {-1, "3", 8, XRT_EBADPARM, "#", -1},
        {0, "", 64, XRT_SUCCESS, "PinTypes=010;PinStates=001", 27},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "kind " << s.kind << " text '" << (s.text ? s.text : "(none)") << "'");
        // Filled with '#' and cut after the first character, so a buffer the proxy never wrote
        // reads as "#".
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        buf[1] = '\0';
        // -1 stays when the proxy reports no length, which matches the -1 expected in those steps.
        int32_t outLength = -1;
        // A negative capacity passes a null buffer, but the capacity is still passed as it is.
        EXPECT_EQ(IPinProxy_Command(proxy_, s.kind, s.text, s.capacity < 0 ? nullptr : buf, s.capacity, &outLength),
                  s.result);
        EXPECT_STREQ(buf, s.output);
        EXPECT_EQ(outLength, s.outLength);
    }
}

TEST_P(PinProxyTest, OverlongCommandTextIsRefused)
{
    // The leading zeros still parse as pin 3, so this is the longest text that is accepted; the
    // next line, one character longer at 256, is refused.
    const std::string longest = std::string(249, '0') + "3=true"; // 255 characters: pin 3
    const std::string tooLong = "0" + longest;
    EXPECT_EQ(IPinProxy_Command(proxy_, 1, longest.c_str(), nullptr, 0, nullptr), XRT_SUCCESS);
    char buf[8];
    int32_t length = 0;
    ASSERT_EQ(IPinProxy_Command(proxy_, 3, "3", buf, sizeof buf, &length), XRT_SUCCESS);
    EXPECT_STREQ(buf, "1");
    EXPECT_EQ(IPinProxy_Command(proxy_, 2, tooLong.c_str(), nullptr, 0, nullptr), XRT_EBADPARM);
    // A 256-character pin number is refused by its length alone.
    EXPECT_EQ(IPinProxy_Command(proxy_, 3, std::string(256, '1').c_str(), buf, sizeof buf, &length), XRT_EBADPARM);
    ASSERT_EQ(IPinProxy_Command(proxy_, 3, "3", buf, sizeof buf, &length), XRT_SUCCESS);
    EXPECT_STREQ(buf, "1") << "a refused command changes nothing";
}

TEST_P(PinProxyTest, ProxiesOfAProcessShareOnePlugin)
{
    IPinProxy *second = open();
    ASSERT_NE(second, nullptr);
    // The first proxy clears pin 1, so the states go from "101" to "001"; the second proxy reading
    // "001" shows that both reach one plug-in.
    ASSERT_EQ(IPinProxy_Command(proxy_, 1, "1=false", nullptr, 0, nullptr), XRT_SUCCESS);
    char buf[8];
    int32_t length = 0;
    ASSERT_EQ(IPinProxy_Command(second, 4, nullptr, buf, sizeof buf, &length), XRT_SUCCESS);
    EXPECT_STREQ(buf, "001");
    IPinProxy_Release(second);

    void *a = nullptr, *b = nullptr;
    // Two creations of the singleton class must give the same pointer, and each gives a reference
    // that is released below.
    ASSERT_EQ(sim_.create(XRTCLSID_PINPLUGIN_SINGLETON, &a), XRT_SUCCESS);
    ASSERT_EQ(sim_.create(XRTCLSID_PINPLUGIN_SINGLETON, &b), XRT_SUCCESS);
    EXPECT_EQ(a, b) << "one plug-in object per process";
    IBASE_Release(a);
    IBASE_Release(b);
}

TEST_P(PinProxyTest, PluginClassAndInterfaces)
{
    XRTClsId cls = 0;
    EXPECT_EQ(IPinProxy_GetPluginClass(proxy_, &cls), XRT_SUCCESS);
    EXPECT_EQ(cls, XRTCLSID_PINPLUGIN);
    EXPECT_EQ(IPinProxy_GetPluginClass(proxy_, nullptr), XRT_EBADPARM);
    void *out = nullptr;
    EXPECT_EQ(IPinProxy_QueryInterface(proxy_, PIN_IID_PROXY, &out), XRT_SUCCESS);
    EXPECT_EQ(out, proxy_);
    // Gives back the reference QueryInterface added, so the release in TearDown is still the last
    // one.
    IPinProxy_Release(proxy_);
    // The proxy does not hand out the plug-in interface and clears out on refusal.
    EXPECT_EQ(IPinProxy_QueryInterface(proxy_, PIN_IID_PLUGIN, &out), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(out, nullptr);
}

TEST_P(PinProxyTest, ForwardingClassesReachThePluginWhereItIsPlaced)
{
    for (XRTClsId cls : {XRTCLSID_PINPROXY_FORWARD, XRTCLSID_PINPLUGIN_FORWARD}) {
        SCOPED_TRACE(testing::Message() << std::hex << cls);
        void *out = nullptr;
        ASSERT_EQ(sim_.create(cls, &out), XRT_SUCCESS);
        auto *plugin = static_cast<IPinPlugin *>(out);
        void *local = nullptr;
        ASSERT_EQ(sim_.create(XRTCLSID_PINPLUGIN, &local), XRT_SUCCESS);
        // Equal function tables mean the same plug-in code. In the hosting-process placement the
        // object is a proxy with its own table.
        EXPECT_EQ(plugin->pvt == static_cast<IPinPlugin *>(local)->pvt, GetParam() == Placement::InProcess)
            << "a plug-in placed elsewhere is reached through a proxy";
        IBASE_Release(local);
        int32_t count = 0;
        EXPECT_EQ(IPinPlugin_GetPinCount(plugin, &count), XRT_SUCCESS);
        EXPECT_EQ(count, 3);
        // A plug-in in this process offers no stub; a proxy to a hosted one answers 3 for it too,
        // and never asks the far side.
        void *stub = nullptr;
        EXPECT_EQ(IPinPlugin_QueryInterface(plugin, MOSS_IID_REMOTE_STUB, &stub), XRT_ECLASSNOTSUPPORT);
        IPinPlugin_Release(plugin);
    }
}

// The lambda gives each instantiation a readable name in the test output.
INSTANTIATE_TEST_SUITE_P(Placements, PinProxyTest, ::testing::Values(Placement::InProcess, Placement::CrossProcess),
                         [](const auto &info) {
                             return info.param == Placement::InProcess ? "InProcess" : "CrossProcess";
                         });

} // namespace
} // namespace gpiotest
