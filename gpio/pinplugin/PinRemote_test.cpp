// The plug-in's remote form against a channel that records what the proxy sends and answers what a
// test chooses, and against calls the stub must refuse: the call codes and buffers on the wire,
// the proxy's own answers (145, the local-only interfaces, terminating the caller's text), and
// malformed calls reaching the stub.
#include "testing/gpio/GpioSimulator.h"

#include "components/remote/ArgumentCall.h"

#include <svc/IRemote.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace gpiotest {
namespace {

// A channel that records each call (code and input sizes) and lets the test answer it.
struct RecordingChannel {
    // Poses as an IRemoteChannel. Call is only a nested type, so pvt is still the first data
    // member, which get() and channelOf rely on.
    RecordingChannel();
    IRemoteChannel *get()
    {
        return reinterpret_cast<IRemoteChannel *>(this);
    }

    struct Call {
        uint32_t code;
        std::vector<uint32_t> inputSizes;
        std::vector<uint8_t> firstInput;
    };
    const IRemoteChannelVtbl *pvt;
    // Starts at 1 for the fixture's own reference. Reaching 0 frees nothing, because the channel
    // lives inside the fixture.
    int refs = 1;
    // Returned by chQuery. Set to XRT_SUCCESS, it makes the proxy answer QueryInterface from the
    // channel without sending a call.
    XRTResult queryAnswer = XRT_ECLASSNOTSUPPORT;
    // By default a call succeeds and writes no output, which is all the code and size tests need.
    std::function<XRTResult(uint32_t code, RemoteArg *args)> answer = [](uint32_t, RemoteArg *) { return XRT_SUCCESS; };
    std::vector<Call> calls;
};

RecordingChannel *channelOf(IRemoteChannel *p)
{
    return reinterpret_cast<RecordingChannel *>(p);
}
uint32_t chAddRef(IRemoteChannel *p)
{
    return static_cast<uint32_t>(++channelOf(p)->refs);
}
uint32_t chRelease(IRemoteChannel *p)
{
    return static_cast<uint32_t>(--channelOf(p)->refs);
}
XRTResult chQuery(IRemoteChannel *p, XRTIid, void **out)
{
    *out = nullptr;
    return channelOf(p)->queryAnswer;
}
XRTResult chInvoke(IRemoteChannel *p, uint32_t code, RemoteArg *args)
{
    RecordingChannel::Call call{code, {}, {}};
    // Only the first REMOTE_CODE_IN_BUFFERS(code) arguments are inputs. The call is recorded
    // before `answer` runs, so a failing answer still leaves its call visible.
    for (uint32_t i = 0; i < REMOTE_CODE_IN_BUFFERS(code); ++i)
        call.inputSizes.push_back(args[i].size);
    if (REMOTE_CODE_IN_BUFFERS(code) > 0) {
        auto *bytes = static_cast<const uint8_t *>(args[0].buffer);
        call.firstInput.assign(bytes, bytes + args[0].size);
    }
    channelOf(p)->calls.push_back(call);
    return channelOf(p)->answer(code, args);
}
const IRemoteChannelVtbl kChannelTable = {chAddRef, chRelease, chQuery, chInvoke};
RecordingChannel::RecordingChannel() : pvt(&kChannelTable)
{
}

class PinRemoteTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        void *made = nullptr;
        ASSERT_EQ(sim_.create(XRTCLSID_PINMARSHALLER, &made), XRT_SUCCESS);
        marshaller_ = static_cast<IRemoteMarshaller *>(made);
        IBase *proxy = nullptr;
        // The proxy is built over channel_, so every call it sends lands in chInvoke.
        ASSERT_EQ(IRemoteMarshaller_CreateProxy(marshaller_, channel_.get(), &proxy), XRT_SUCCESS);
        proxy_ = reinterpret_cast<IPinPlugin *>(proxy);
    }
    void TearDown() override
    {
        if (proxy_) IPinPlugin_Release(proxy_);
        // After the proxy's release, every reference it took on the channel must have been given
        // back.
        EXPECT_EQ(channel_.refs, 1) << "the proxy releases its channel";
        if (marshaller_) IBASE_Release(marshaller_);
    }

    GpioSimulator sim_;
    RecordingChannel channel_;
    IRemoteMarshaller *marshaller_ = nullptr;
    IPinPlugin *proxy_ = nullptr;
};

// For every case, the byte after the method in the expected code matches the number of input
// sizes: 0x0102... has two 8-byte inputs, while set change signal has none and passes its signal
// as an object.
TEST_F(PinRemoteTest, EachOperationSendsItsCodeAndBuffers)
{
    char text[8];
    uint8_t byte = 0;
    int32_t word = 0;
    uint8_t bytes[4];
    CountingSignal signal;
    struct {
        const char *name;
        std::function<XRTResult()> call;
        uint32_t code;
        std::vector<uint32_t> inputSizes;
    } cases[] = {
        {"get configuration",
         [&] { return IPinPlugin_GetConfiguration(proxy_, text, sizeof text, &word); },
         0x01020200,
         {8, 8}},
        {"set input pin", [&] { return IPinPlugin_SetInputPin(proxy_, 3, 1); }, 0x02010000, {8}},
        {"set output pin", [&] { return IPinPlugin_SetOutputPin(proxy_, 2, 0); }, 0x03010000, {8}},
        {"get pin", [&] { return IPinPlugin_GetPin(proxy_, 5, &byte); }, 0x04010100, {8}},
        {"get state string",
         [&] { return IPinPlugin_GetStateString(proxy_, text, sizeof text, &word); },
         0x05020200,
         {8, 8}},
        {"set change signal", [&] { return IPinPlugin_SetChangeSignal(proxy_, signal.get()); }, 0x06000010, {}},
        {"get pin count", [&] { return IPinPlugin_GetPinCount(proxy_, &word); }, 0x07010100, {8}},
        {"get pin types",
         [&] { return IPinPlugin_GetPinTypes(proxy_, bytes, sizeof bytes, &word); },
         0x08020200,
         {8, 8}},
        {"get pin states",
         [&] { return IPinPlugin_GetPinStates(proxy_, bytes, sizeof bytes, &word); },
         0x09020200,
         {8, 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing per case lets the size check prove that each operation sends exactly one call.
        channel_.calls.clear();
        EXPECT_EQ(c.call(), XRT_SUCCESS);
        ASSERT_EQ(channel_.calls.size(), 1u);
        EXPECT_EQ(channel_.calls[0].code, c.code);
        EXPECT_EQ(channel_.calls[0].inputSizes, c.inputSizes);
    }
}

TEST_F(PinRemoteTest, SetInputPinCarriesPinThenStateWord)
{
    ASSERT_EQ(IPinPlugin_SetInputPin(proxy_, 3, 1), XRT_SUCCESS);
    ASSERT_EQ(channel_.calls.size(), 1u);
    // The pin 3 fills the first four bytes and the state 1 the next four, matching the stub's
    // `first` and `second`.
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(channel_.calls[0].firstInput, expected);
}

TEST_F(PinRemoteTest, QueryInterfaceAsksTheFarSideOnlyForRemoteInterfaces)
{
    // The plug-in and base interfaces are answered by the proxy itself. The stub and channel
    // interfaces are refused without a call. Any other iid goes out with code 0x00010001 and a
    // 4-byte iid input, and a remote success that brings no object becomes XRT_EREMOTENOOBJECT.
    struct {
        XRTIid iid;
        XRTResult remoteResult;
        bool remoteObject;
        size_t remoteCalls;
        XRTResult result;
    } cases[] = {
        {PIN_IID_PLUGIN, XRT_SUCCESS, false, 0, XRT_SUCCESS}, // answered by the proxy
        {XRTIID_BASE, XRT_SUCCESS, false, 0, XRT_SUCCESS},
        {MOSS_IID_REMOTE_STUB, XRT_SUCCESS, true, 0, XRT_ECLASSNOTSUPPORT}, // local to each side
        {MOSS_IID_REMOTE_CHANNEL, XRT_SUCCESS, true, 0, XRT_ECLASSNOTSUPPORT},
        {0x0A0A0A0Au, XRT_SUCCESS, false, 1, XRT_EREMOTENOOBJECT}, // success without an object
        {0x0A0A0A0Au, XRT_ECLASSNOTSUPPORT, false, 1, XRT_ECLASSNOTSUPPORT},
        {0x0A0A0A0Au, XRT_SUCCESS, true, 1, XRT_SUCCESS},
    };
    CountingSignal remoteObject; // stands for whatever the far side hands back
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.iid);
        channel_.calls.clear();
        // Each handed-back object first gets a reference in args[1], the slot after the one input.
        // The check after the loop finds the count back at 1 only if the proxy or the release
        // below gave each of them back.
        channel_.answer = [&](uint32_t, RemoteArg *args) {
            if (c.remoteObject) {
                remoteObject.refs++;
                args[1].object = reinterpret_cast<IBase *>(&remoteObject);
            }
            return c.remoteResult;
        };
        void *out = nullptr;
        EXPECT_EQ(IPinPlugin_QueryInterface(proxy_, c.iid, &out), c.result);
        EXPECT_EQ(channel_.calls.size(), c.remoteCalls);
        if (c.remoteCalls) {
            EXPECT_EQ(channel_.calls[0].code, 0x00010001u);
            EXPECT_EQ(channel_.calls[0].inputSizes, std::vector<uint32_t>{4});
        }
        // A failure must leave out null; only a success sets it.
        EXPECT_EQ(out != nullptr, c.result == XRT_SUCCESS);
        if (out) IBASE_Release(out);
    }
    EXPECT_EQ(remoteObject.refs.load(), 1);

    channel_.queryAnswer = XRT_SUCCESS; // the channel itself answers: nothing goes remote
    channel_.calls.clear();
    void *out = nullptr;
    EXPECT_EQ(IPinPlugin_QueryInterface(proxy_, 0x0B0B0B0Bu, &out), XRT_SUCCESS);
    EXPECT_TRUE(channel_.calls.empty());
}

TEST_F(PinRemoteTest, ProxyTerminatesTheCallersText)
{
    // The far side answers `remoteText` (cut to what fits) and its full length, with success.
    struct {
        // needed is always the full length plus one, even when the text was cut: ten characters
        // give 11 and the empty text gives 1. A capacity of 5 keeps "abcd" and its terminator; 0
        // or less leaves the buffer untouched.
        int32_t capacity;
        const char *remoteText;
        const char *buffer; // the caller's buffer afterwards ('#' untouched)
        int32_t needed;
    } cases[] = {
        {20, "abcdefghij", "abcdefghij", 11},
        {11, "abcdefghij", "abcdefghij", 11},
        {5, "abcdefghij", "abcd", 11}, // a shorter capacity: the last position
        {1, "abcdefghij", "", 11},     // room for the terminator only
        {0, "abcdefghij", "#", 11},    // nothing is written
        {-3, "abcdefghij", "#", 11},
        {8, "", "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.capacity);
        // args[2] is the text output and args[3] the length word, after the two inputs. The text
        // is cut to the output's size and sent without a terminator, and the length excludes it.
        channel_.answer = [&](uint32_t, RemoteArg *args) {
            const uint32_t full = static_cast<uint32_t>(std::strlen(c.remoteText));
            const uint32_t fits = std::min(full, args[2].size);
            std::memcpy(args[2].buffer, c.remoteText, fits);
            args[2].length = fits;
            std::memcpy(args[3].buffer, &full, sizeof full);
            args[3].length = sizeof full;
            return XRT_SUCCESS;
        };
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        buf[31] = '\0';
        int32_t needed = 0;
        EXPECT_EQ(IPinPlugin_GetConfiguration(proxy_, buf, c.capacity, &needed), XRT_SUCCESS);
        // Compares the expected text plus its terminator, or just the '#' when nothing should be
        // written. Capacity 5 compares the 5 bytes "abcd" and '\0'.
        EXPECT_EQ(std::string(buf, std::strlen(c.buffer) + (c.buffer[0] == '#' ? 0 : 1)),
                  std::string(c.buffer) + (c.buffer[0] == '#' ? "" : std::string(1, '\0')));
        EXPECT_EQ(needed, c.needed);
    }
}

// A channel failure comes back as is and leaves the caller's out values alone, so needed keeps its
// -1.
TEST_F(PinRemoteTest, ChannelErrorsPassThroughUnchanged)
{
    channel_.answer = [](uint32_t, RemoteArg *) { return static_cast<XRTResult>(1234); };
    char text[8];
    int32_t needed = -1;
    uint8_t state = 0;
    EXPECT_EQ(IPinPlugin_GetConfiguration(proxy_, text, sizeof text, &needed), 1234);
    EXPECT_EQ(needed, -1);
    EXPECT_EQ(IPinPlugin_SetInputPin(proxy_, 1, 1), 1234);
    EXPECT_EQ(IPinPlugin_GetPin(proxy_, 1, &state), 1234);
}

// Calls the stub must refuse without touching the plug-in: inputs larger than its 8-byte blocks,
// missing inputs, methods the interface does not have.
TEST(PinStubTest, MalformedCallsAreRefused)
{
    GpioSimulator sim;
    void *plugin = nullptr, *made = nullptr;
    ASSERT_EQ(sim.create(XRTCLSID_PINPLUGIN, &plugin), XRT_SUCCESS);
    ASSERT_EQ(sim.create(XRTCLSID_PINMARSHALLER, &made), XRT_SUCCESS);
    IRemoteStub *stub = nullptr;
    ASSERT_EQ(IRemoteMarshaller_CreateStub(static_cast<IRemoteMarshaller *>(made), static_cast<IBase *>(plugin), &stub),
              XRT_SUCCESS);

    // Pin 1, state 0.
    uint8_t big[12] = {1};
    int32_t pinAndState[2] = {1, 0};
    struct {
        const char *name;
        uint32_t code;
        std::vector<RemoteArg> args;
        XRTResult result;
    } cases[] = {
        {"input above 8 bytes", 0x02010000, {{big, sizeof big, 0, nullptr}}, XRT_EBADPARM},
        {"input missing", 0x02000000, {}, XRT_EBADPARM},
        {"unknown method", 0x1F010000, {{pinAndState, 8, 0, nullptr}}, XRT_EBADPARM},
        {"text call without its second input", 0x01010200, {{pinAndState, 8, 0, nullptr}, {}, {}}, XRT_EBADPARM},
        {"well formed", 0x02010000, {{pinAndState, 8, 0, nullptr}}, XRT_SUCCESS},
        {"only bits 28..24 name the method", 0xE2010000, {{pinAndState, 8, 0, nullptr}}, XRT_SUCCESS},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The argument list is sized from each code, so a case may list fewer arguments than its
        // code names; "input missing" starts empty.
        c.args.resize(REMOTE_CODE_ARG_COUNT(c.code) + 1);
        moss::remote::ArgumentCall call(c.code, c.args.data());
        EXPECT_EQ(IRemoteStub_Invoke(stub, &call), c.result);
    }
    uint8_t state = 9;
    // Pin 1 must read 0.
    EXPECT_EQ(IPinPlugin_GetPin(static_cast<IPinPlugin *>(plugin), 1, &state), XRT_SUCCESS);
    EXPECT_EQ(state, 0) << "only the well-formed calls reached the plug-in";

    void *self = nullptr;
    // The plug-in refuses this iid, so the stub answers with itself.
    EXPECT_EQ(IBASE_QueryInterface(stub, MOSS_IID_REMOTE_STUB, &self), XRT_SUCCESS);
    EXPECT_EQ(self, stub);
    IBASE_Release(self);
    IBASE_Release(stub);
    IBASE_Release(made);
    IBASE_Release(plugin);
}

TEST(PinMarshallerTest, AnswersTheMarshallerInterface)
{
    GpioSimulator sim;
    void *made = nullptr;
    ASSERT_EQ(sim.create(XRTCLSID_PINMARSHALLER, &made), XRT_SUCCESS);
    void *out = nullptr;
    // The marshaller answers its own interface with itself and refuses the plug-in's, leaving out
    // null.
    EXPECT_EQ(IBASE_QueryInterface(made, MOSS_IID_REMOTE_MARSHALLER, &out), XRT_SUCCESS);
    EXPECT_EQ(out, made);
    IBASE_Release(out);
    EXPECT_EQ(IBASE_QueryInterface(made, PIN_IID_PLUGIN, &out), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(out, nullptr);
    IBASE_Release(made);
}

} // namespace
} // namespace gpiotest
