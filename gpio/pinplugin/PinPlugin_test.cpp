// The plug-in as its callers see it, through each way of reaching it (the object itself, a proxy
// over an in-process channel, a proxy across the process boundary): configuration text and needed
// sizes, which pins accept which writes, the change signal, and what the settings make of the bank.
#include "testing/gpio/PinAccess.h"

#include "components/notifier/NotificationLog.h"

#include <gtest/gtest.h>

#include <svc/ISettings.h>

#include <cstring>

namespace gpiotest {
namespace {

// Each test runs once per access mode: the plug-in itself, a proxy over an in-process channel, and
// a proxy across the process boundary. Every expectation must hold the same way through all three.
class PinPluginTest : public ::testing::TestWithParam<PinAccess> {
  protected:
    // Opens a plug-in on a fresh device with `settings`; fails the test when creation fails.
    IPinPlugin *open(const std::string &settings = kDefaultSettings)
    {
        // Each call builds a new simulator from the settings text, so the plug-in starts from a
        // freshly configured device.
        sim_ = std::make_unique<GpioSimulator>(settings);
        XRTResult result = XRT_EFAILED;
        plugin_ = openPlugin(*sim_, GetParam(), result);
        // EXPECT rather than ASSERT, since this helper returns a value. Callers wrap open() in
        // ASSERT_TRUE, which stops the test on a null plug-in.
        EXPECT_EQ(result, XRT_SUCCESS);
        return plugin_;
    }
    void TearDown() override
    {
        // The plug-in is released while the simulator it was opened on still exists.
        if (plugin_) IPinPlugin_Release(plugin_);
        sim_.reset();
    }
    std::string configuration()
    {
        char buf[256] = {};
        int32_t needed = 0;
        EXPECT_EQ(IPinPlugin_GetConfiguration(plugin_, buf, sizeof buf, &needed), XRT_SUCCESS);
        // The buffer starts zeroed, so a failed call yields an empty string.
        return buf;
    }
    bool inProcess() const
    {
        // Marshalled access still runs in this process; only CrossProcess places the plug-in in
        // another.
        return GetParam() != PinAccess::CrossProcess;
    }

    std::unique_ptr<GpioSimulator> sim_;
    IPinPlugin *plugin_ = nullptr;
};

// The default configuration text is 26 characters, so 27 is the needed size in every case that
// passes a needed pointer, even the failing ones. A buffer that is too small, zero, negative or
// missing leaves buf untouched, and a missing needed pointer is refused outright.
TEST_P(PinPluginTest, ConfigurationTextAndNeededSize)
{
    ASSERT_TRUE(open());
    struct {
        bool buffer;
        int32_t capacity;
        bool needed;
        XRTResult result;
        const char *text; // what the buffer holds afterwards
    } cases[] = {
        {true, 27, true, XRT_SUCCESS, "PinTypes=010;PinStates=101"},
        {true, 200, true, XRT_SUCCESS, "PinTypes=010;PinStates=101"},
        {true, 26, true, XRT_EBUFFERTOOSMALL, "untouched"},
        {true, 0, true, XRT_EBUFFERTOOSMALL, "untouched"},
        {true, -5, true, XRT_EBUFFERTOOSMALL, "untouched"},
        {false, 27, true, XRT_EBUFFERTOOSMALL, "untouched"},
        {true, 27, false, XRT_EBADPARM, "untouched"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.capacity);
        char buf[256];
        // A marker text shows whether the call wrote to the buffer at all.
        std::strcpy(buf, "untouched");
        int32_t needed = -1;
        EXPECT_EQ(
            IPinPlugin_GetConfiguration(plugin_, c.buffer ? buf : nullptr, c.capacity, c.needed ? &needed : nullptr),
            c.result);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(needed, c.needed ? 27 : -1);
    }
}

// Three pins give the digits 101 and a needed size of 4. A missing needed pointer is XRT_ENOOUTPTR
// here, unlike the XRT_EBADPARM from the configuration call.
TEST_P(PinPluginTest, StateStringAndNeededSize)
{
    ASSERT_TRUE(open());
    char buf[8] = {};
    int32_t needed = 0;
    EXPECT_EQ(IPinPlugin_GetStateString(plugin_, buf, 4, &needed), XRT_SUCCESS);
    EXPECT_STREQ(buf, "101");
    EXPECT_EQ(needed, 4);
    EXPECT_EQ(IPinPlugin_GetStateString(plugin_, buf, 3, &needed), XRT_EBUFFERTOOSMALL);
    EXPECT_EQ(needed, 4);
    EXPECT_EQ(IPinPlugin_GetStateString(plugin_, buf, 4, nullptr), XRT_ENOOUTPTR);
}

enum class Op { SetInput, SetOutput, Get };

// Default types 010 make pins 1 and 3 inputs and pin 2 an output. Pins are numbered 1 to 16, and
// 0, 17 and negative numbers are refused. Cases run in order, each expected state string building
// on the one before. Pin 16 accepts an input write and reads back 1, yet the string shows only the
// first three pins.
TEST_P(PinPluginTest, PinsAcceptOnlyWritesOfTheirType)
{
    ASSERT_TRUE(open());
    struct {
        Op op;
        int32_t pin;
        uint8_t state;
        XRTResult result;
        const char *states; // the state string afterwards
    } cases[] = {
        {Op::SetInput, 2, 0, XRT_EBADPARM, "101"}, // pin 2 is an output
        {Op::SetOutput, 2, 1, XRT_SUCCESS, "111"},   {Op::SetOutput, 2, 0, XRT_SUCCESS, "101"},
        {Op::SetOutput, 1, 0, XRT_EBADPARM, "101"}, // pin 1 is an input
        {Op::SetInput, 1, 0, XRT_SUCCESS, "001"},    {Op::SetInput, 3, 0, XRT_SUCCESS, "000"},
        {Op::SetInput, 16, 1, XRT_SUCCESS, "000"}, // outside the count, still in the bank
        {Op::SetOutput, 16, 1, XRT_EBADPARM, "000"}, {Op::Get, 16, 1, XRT_SUCCESS, "000"},
        {Op::Get, 3, 0, XRT_SUCCESS, "000"},         {Op::SetInput, 17, 1, XRT_EBADPARM, "000"},
        {Op::SetOutput, 17, 1, XRT_EBADPARM, "000"}, {Op::Get, 17, 0, XRT_EBADPARM, "000"},
        {Op::SetInput, 0, 1, XRT_EBADPARM, "000"},   {Op::Get, 0, 0, XRT_EBADPARM, "000"},
        {Op::SetInput, -1, 1, XRT_EBADPARM, "000"},  {Op::Get, INT32_MIN, 0, XRT_EBADPARM, "000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(c.op) << " pin " << c.pin);
        // 0xEE marks a state the call never wrote, and a failed get must leave it there.
        uint8_t got = 0xEE;
        XRTResult result = c.op == Op::SetInput    ? IPinPlugin_SetInputPin(plugin_, c.pin, c.state)
                           : c.op == Op::SetOutput ? IPinPlugin_SetOutputPin(plugin_, c.pin, c.state)
                                                   : IPinPlugin_GetPin(plugin_, c.pin, &got);
        EXPECT_EQ(result, c.result);
        if (c.op == Op::Get) {
            EXPECT_EQ(got, c.result == XRT_SUCCESS ? c.state : 0xEE);
        }
        char states[8] = {};
        int32_t needed = 0;
        ASSERT_EQ(IPinPlugin_GetStateString(plugin_, states, sizeof states, &needed), XRT_SUCCESS);
        EXPECT_STREQ(states, c.states);
    }
    EXPECT_EQ(IPinPlugin_GetPin(plugin_, 17, nullptr), XRT_ENOOUTPTR) << "the missing out pointer is told first";
}

// Of three calls, only the successful output write posts. The input write and the refused output
// write post nothing, so in-process the log holds exactly one entry.
TEST_P(PinPluginTest, OutputPinPostsOneNotification)
{
    ASSERT_TRUE(open());
    auto &log = moss::notifier::NotificationLog::global();
    EXPECT_EQ(IPinPlugin_SetOutputPin(plugin_, 2, 0), XRT_SUCCESS);
    EXPECT_EQ(IPinPlugin_SetInputPin(plugin_, 1, 1), XRT_SUCCESS);
    EXPECT_EQ(IPinPlugin_SetOutputPin(plugin_, 1, 1), XRT_EBADPARM);
    // Notifications are recorded where the plug-in lives; across the process boundary that is the
    // hosting process, and this one sees none.
    const std::vector<moss::notifier::Notification> once = {{XRTCLSID_PINPLUGIN, "outputPin"}};
    EXPECT_EQ(log.entries(), inProcess() ? once : std::vector<moss::notifier::Notification>{});
}

// CountingSignal tracks references and raises. Two references after setting means the test's own
// plus the plug-in's. Only a successful input write raises; the output write and the refused input
// write do not.
TEST_P(PinPluginTest, ChangeSignalIsRaisedByInputPinsOnly)
{
    ASSERT_TRUE(open());
    CountingSignal first, second;
    ASSERT_EQ(IPinPlugin_SetChangeSignal(plugin_, first.get()), XRT_SUCCESS);
    EXPECT_EQ(first.refs.load(), 2) << "the plug-in keeps a reference";
    EXPECT_EQ(IPinPlugin_SetInputPin(plugin_, 1, 0), XRT_SUCCESS);
    EXPECT_EQ(IPinPlugin_SetOutputPin(plugin_, 2, 1), XRT_SUCCESS);
    EXPECT_EQ(IPinPlugin_SetInputPin(plugin_, 2, 1), XRT_EBADPARM);
    EXPECT_EQ(first.raised.load(), 1);

    // After replacement, raises go to the new signal only.
    ASSERT_EQ(IPinPlugin_SetChangeSignal(plugin_, second.get()), XRT_SUCCESS);
    EXPECT_EQ(first.refs.load(), 1) << "a replaced signal is released";
    EXPECT_EQ(IPinPlugin_SetInputPin(plugin_, 3, 1), XRT_SUCCESS);
    EXPECT_EQ(first.raised.load(), 1);
    EXPECT_EQ(second.raised.load(), 1);

    // Clearing with null releases the current signal, and later input writes raise nothing.
    ASSERT_EQ(IPinPlugin_SetChangeSignal(plugin_, nullptr), XRT_SUCCESS);
    EXPECT_EQ(second.refs.load(), 1);
    EXPECT_EQ(IPinPlugin_SetInputPin(plugin_, 3, 0), XRT_SUCCESS);
    EXPECT_EQ(second.raised.load(), 1);
}

// Types come back as {0,1,0} and states as {1,0,1}, one byte per counted pin. A capacity that is
// too small still reports the count of 3 but copies nothing. A missing buffer or length pointer
// gives XRT_EBADPARM and leaves length at -1.
TEST_P(PinPluginTest, RawTypesStatesAndCount)
{
    ASSERT_TRUE(open());
    int32_t count = 0;
    EXPECT_EQ(IPinPlugin_GetPinCount(plugin_, &count), XRT_SUCCESS);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(IPinPlugin_GetPinCount(plugin_, nullptr), XRT_EBADPARM);

    struct {
        bool states;
        bool buffer;
        int32_t capacity;
        bool length;
        XRTResult result;
        int32_t reported;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {false, true, 3, true, XRT_SUCCESS, 3, {0, 1, 0}},  {true, true, 16, true, XRT_SUCCESS, 3, {1, 0, 1}},
        {false, true, 2, true, XRT_EBUFFERTOOSMALL, 3, {}}, {true, false, 3, true, XRT_EBADPARM, -1, {}},
        {true, true, 3, false, XRT_EBADPARM, -1, {}},
    };
    for (const auto &c : cases) {
        uint8_t buf[16];
        std::memset(buf, 0xEE, sizeof buf);
        int32_t length = -1;
        uint8_t *b = c.buffer ? buf : nullptr;
        int32_t *l = c.length ? &length : nullptr;
        EXPECT_EQ(c.states ? IPinPlugin_GetPinStates(plugin_, b, c.capacity, l)
                           : IPinPlugin_GetPinTypes(plugin_, b, c.capacity, l),
                  c.result);
        EXPECT_EQ(length, c.reported);
        // Only the expected bytes are compared. An empty vector means nothing was copied, which
        // the next check confirms by buf[0] still being 0xEE.
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + c.bytes.size()), c.bytes);
        EXPECT_EQ(buf[c.bytes.size()], 0xEE) << "no terminator, nothing past the count";
    }
}

TEST_P(PinPluginTest, QueryInterfaceAnswersThePluginInterfaceOnly)
{
    ASSERT_TRUE(open());
    // Both IDs return the plug-in pointer itself with an added reference, which is released at
    // once.
    for (XRTIid iid : {XRTIID_BASE, PIN_IID_PLUGIN}) {
        void *out = nullptr;
        EXPECT_EQ(IPinPlugin_QueryInterface(plugin_, iid, &out), XRT_SUCCESS);
        EXPECT_EQ(out, plugin_);
        if (out) IPinPlugin_Release(plugin_);
    }
    // out starts non-null so the test can see that an unknown ID clears it.
    void *out = plugin_;
    EXPECT_EQ(IPinPlugin_QueryInterface(plugin_, 0x01234567u, &out), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(out, nullptr);
}

// One settings file and what it must produce: the creation result and, when creation succeeds, the
// configuration text.
struct SettingsCase {
    const char *name;
    const char *settings; // null: no settings file
    XRTResult creation;
    const char *configuration;
};

// Short ctest names: the case's name rather than its bytes.
void PrintTo(const SettingsCase &c, std::ostream *os)
{
    *os << c.name;
}
} // namespace
// Lets gtest print an access mode by its name in messages.
void PrintTo(PinAccess access, std::ostream *os)
{
    *os << accessName(access);
}
namespace {

// Parameterized over access mode and settings case; the instantiation below combines only direct
// and cross-process access.
class PinSettingsTest : public ::testing::TestWithParam<std::tuple<PinAccess, SettingsCase>> {};

TEST_P(PinSettingsTest, BankFollowsTheSettings)
{
    const auto &[access, c] = GetParam();
    // A case with null settings builds the simulator from empty text and then removes the file.
    GpioSimulator sim(c.settings ? c.settings : "");
    if (!c.settings) sim.removeSettings();
    XRTResult result = XRT_EFAILED;
    IPinPlugin *plugin = openPlugin(sim, access, result);
    EXPECT_EQ(result, c.creation);
    // A null plug-in must come with a failing result, and the case's configuration is not checked
    // then.
    if (!plugin) {
        EXPECT_NE(c.creation, XRT_SUCCESS);
        return;
    }
    char buf[256] = {};
    int32_t needed = 0;
    EXPECT_EQ(IPinPlugin_GetConfiguration(plugin, buf, sizeof buf, &needed), XRT_SUCCESS);
    EXPECT_STREQ(buf, c.configuration);
    // needed is the expected text's length plus one for its terminator.
    EXPECT_EQ(needed, static_cast<int32_t>(std::strlen(c.configuration) + 1));
    IPinPlugin_Release(plugin);
}

// Num=40 is cut to 16, so types 01 are padded with fourteen '-' and state 1 with fifteen '0'. A
// missing, non-numeric or negative count gives an empty bank. Type text 0x1 is echoed character by
// character with '-' for the fourth pin, while states 1a7 read as 1, 0, 0, plus 0 for the
// unreached pin. Missing states, a missing file or a malformed file make creation fail.
const SettingsCase kSettingsCases[] = {
    {"Shipped", kDefaultSettings, XRT_SUCCESS, "PinTypes=010;PinStates=101"},
    {"NoCount", "[Configuration]\nPinType=010\nPinState=101\n", XRT_SUCCESS, "PinTypes=;PinStates="},
    {"CountNotANumber", "[Configuration]\nNum=many\nPinType=010\nPinState=101\n", XRT_SUCCESS, "PinTypes=;PinStates="},
    {"NegativeCount", "[Configuration]\nNum=-2\nPinType=010\nPinState=101\n", XRT_SUCCESS, "PinTypes=;PinStates="},
    {"OnlyFirstCountCharactersUsed", "[Configuration]\nNum=2\nPinType=0101\nPinState=1111\n", XRT_SUCCESS,
     "PinTypes=01;PinStates=11"},
    // Pins the type text does not reach have no type (unwritable, shown as "-").
    {"CountAboveBankIsCut", "[Configuration]\nNum=40\nPinType=01\nPinState=1\n", XRT_SUCCESS,
     "PinTypes=01--------------;PinStates=1000000000000000"},
    {"HugeCount", "[Configuration]\nNum=99999999999999\nPinType=1\nPinState=1\n", XRT_SUCCESS,
     "PinTypes=1---------------;PinStates=1000000000000000"},
    // A state is high or low: any other character reads as low.
    {"StatesOtherThanZeroOrOne", "[Configuration]\nNum=4\nPinType=0x1\nPinState=1a7\n", XRT_SUCCESS,
     "PinTypes=0x1-;PinStates=1000"},
    {"NoStates", "[Configuration]\nNum=3\nPinType=010\n", MOSS_ENOSUCH, ""},
    {"NoFile", nullptr, MOSS_ENOSUCH, ""},
    {"MalformedFile", "[Configuration\nNum=3\n", XRT_EBADRECORD, ""},
};

// Each test name joins the access name and the case name with an underscore.
INSTANTIATE_TEST_SUITE_P(Settings, PinSettingsTest,
                         ::testing::Combine(::testing::Values(PinAccess::Direct, PinAccess::CrossProcess),
                                            ::testing::ValuesIn(kSettingsCases)),
                         [](const auto &info) {
                             return accessName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// All plug-in objects share one bank. A second creation that fails leaves plugin_ reporting its
// earlier states, and one that succeeds changes what plugin_ reports.
TEST_P(PinPluginTest, FailedCreationLeavesTheBankAsItWas)
{
    ASSERT_TRUE(open());
    // Setting pin 1 low turns states 101 into 001, so the check below can tell the earlier bank
    // from a reload.
    ASSERT_EQ(IPinPlugin_SetInputPin(plugin_, 1, 0), XRT_SUCCESS);
    sim_->writeSettings("[Configuration]\nNum=5\nPinType=11111\n"); // no states: creation fails
    XRTResult result = XRT_SUCCESS;
    IPinPlugin *second = openPlugin(*sim_, GetParam(), result);
    EXPECT_EQ(result, MOSS_ENOSUCH);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(configuration(), "PinTypes=010;PinStates=001");

    sim_->writeSettings("[Configuration]\nNum=2\nPinType=11\nPinState=00\n");
    second = openPlugin(*sim_, GetParam(), result);
    ASSERT_EQ(result, XRT_SUCCESS);
    EXPECT_EQ(configuration(), "PinTypes=11;PinStates=00") << "every creation reloads the module's one bank";
    IPinPlugin_Release(second);
}

TEST_P(PinPluginTest, PinsTheTypeTextDoesNotReachCannotBeSet)
{
    // With count 3 and type text 0, pin 1 is an input and pins 2 and 3 have no type.
    ASSERT_TRUE(open("[Configuration]\nNum=3\nPinType=0\nPinState=000\n"));
    EXPECT_EQ(IPinPlugin_SetInputPin(plugin_, 1, 1), XRT_SUCCESS);
    for (int32_t pin : {2, 3}) {
        EXPECT_EQ(IPinPlugin_SetInputPin(plugin_, pin, 1), XRT_EBADPARM) << pin;
        EXPECT_EQ(IPinPlugin_SetOutputPin(plugin_, pin, 1), XRT_EBADPARM) << pin;
    }
    // Pin 1 holds the 1 just written, while pins 2 and 3 stay 0 and show '-'.
    EXPECT_EQ(configuration(), "PinTypes=0--;PinStates=100");
}

// The general tests run through all three access modes.
INSTANTIATE_TEST_SUITE_P(Access, PinPluginTest,
                         ::testing::Values(PinAccess::Direct, PinAccess::Marshalled, PinAccess::CrossProcess),
                         [](const auto &info) { return accessName(info.param); });

} // namespace
} // namespace gpiotest
