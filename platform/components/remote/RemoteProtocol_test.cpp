// The remote-call transport between a client and a hosting server, run over a real socket pair with
// the server on a thread: what crosses (buffers, results, signals passed in), and what happens when
// the other side misbehaves (goes away, answers garbage, does not answer).
#include "HostOutbox.h"
#include "RemoteConnection.h"
#include "RemoteHostServer.h"
#include "SocketChannel.h"

#include <xrt/ISignal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <thread>

namespace moss::remote {
namespace {

// Class ID that the server's factory answers with the shared `target_` object, adding one
// reference each time it is created.
constexpr XRTClsId kEchoClass = 0x0E000001;
// Interface ID that the server's factory answers with `g_marshaller`; asking for any other
// interface finds no marshaller, so the create fails with XRT_ECLASSNOTSUPPORT.
constexpr XRTIid kEchoIid = 0x0E000002;

// Method 1: out0 = in0, result = first word of in1.  Method 2: keeps in object 0 and raises it
// twice.  Method 3: drops the kept object.
struct EchoStub {
    // Kept as the first member, so the `reinterpret_cast`s between `IRemoteStub *` and `EchoStub
    // *` below land on the table pointer.
    const IRemoteStubVtbl *pvt;
    // Starts at 1 for the reference that `mStub` hands to the server.
    std::atomic<int> refs{1};
    // The object from the last method-2 call. The stub holds one reference to it until method 3
    // runs, another method-2 call replaces it, or the stub's last release.
    ISignal *kept = nullptr;
};

uint32_t stubAddRef(IRemoteStub *p) { return ++reinterpret_cast<EchoStub *>(p)->refs; }
uint32_t stubRelease(IRemoteStub *p) {
    auto *stub = reinterpret_cast<EchoStub *>(p);
    const int left = --stub->refs;
    if (left == 0) {
        if (stub->kept) stub->kept->pvt->Release(stub->kept);
        delete stub;
    }
    return static_cast<uint32_t>(left);
}
XRTResult stubQuery(IRemoteStub *, XRTIid, void **out) {
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}
// Dispatches on the method number taken from the call code; any number other than 1, 2 or 3
// answers XRT_EBADPARM.
XRTResult stubInvoke(IRemoteStub *p, IRemoteCall *call) {
    auto *stub = reinterpret_cast<EchoStub *>(p);
    uint32_t code = 0;
    IRemoteCall_GetCode(call, &code);
    switch (REMOTE_CODE_METHOD(code)) {
    // The first word of input 1 becomes the call's result, so a test can choose any code, for
    // example XRT_EBUFFERTOOSMALL, and see it cross back together with the output. A failure from
    // `SetOutBuffer` wins over that word.
    case 1: {
        uint8_t data[64];
        uint32_t size = 0, result = 0;
        // Input 0 must fit in 64 bytes, and `size` receives its real length, so "hello" gives size
        // 5.
        XRTResult r = IRemoteCall_GetInBuffer(call, 0, data, sizeof data, &size);
        if (r != XRT_SUCCESS) return r;
        r = IRemoteCall_GetInBuffer(call, 1, &result, sizeof result, nullptr);
        if (r != XRT_SUCCESS) return r;
        r = IRemoteCall_SetOutBuffer(call, 0, data, size);
        return r != XRT_SUCCESS ? r : static_cast<XRTResult>(result);
    }
    // Method 2 adds no reference of its own and later releases the pointer, so it keeps the one
    // `GetInObject` gives it. It raises the object twice so that the client can count two separate
    // raises arriving during one call.
    case 2: {
        IBase *object = nullptr;
        IRemoteCall_GetInObject(call, 0, &object);
        // The old object is released before it is replaced, so a repeated method-2 call does not
        // pile up references.
        if (stub->kept) stub->kept->pvt->Release(stub->kept);
        stub->kept = reinterpret_cast<ISignal *>(object);
        if (stub->kept) {
            ISignal_Set(stub->kept);
            ISignal_Set(stub->kept);
        }
        return XRT_SUCCESS;
    }
    // Dropping the kept object here lets the test see the client let go while the stub is still
    // alive.
    case 3:
        if (stub->kept) stub->kept->pvt->Release(stub->kept);
        stub->kept = nullptr;
        return XRT_SUCCESS;
    default: return XRT_EBADPARM;
    }
}
const IRemoteStubVtbl kStubTable = {stubAddRef, stubRelease, stubQuery, stubInvoke};

// Only makes stubs. Proxies are unsupported because the tests reach the stub through
// `SocketChannel` or the connection directly.
struct EchoMarshaller {
    const IRemoteMarshallerVtbl *pvt;
};
// Serves as both the AddRef and the Release slot: the marshaller is a global that lives for the
// whole run, so its count stays fixed.
uint32_t mNoCount(IRemoteMarshaller *) { return 1; }
// Answers only the marshaller interface, and answers it with itself.
XRTResult mQuery(IRemoteMarshaller *p, XRTIid iid, void **out) {
    *out = iid == MOSS_IID_REMOTE_MARSHALLER ? p : nullptr;
    return *out ? XRT_SUCCESS : XRT_ECLASSNOTSUPPORT;
}
XRTResult mProxy(IRemoteMarshaller *, IRemoteChannel *, IBase **) { return XRT_EUNSUPPORTED; }
// Each call makes a fresh stub with one reference. The object argument is ignored, because the
// stub answers from its own state.
XRTResult mStub(IRemoteMarshaller *, IBase *, IRemoteStub **out) {
    *out = reinterpret_cast<IRemoteStub *>(new EchoStub{&kStubTable});
    return XRT_SUCCESS;
}
const IRemoteMarshallerVtbl kMarshallerTable = {mNoCount, mNoCount, mQuery, mProxy, mStub};
EchoMarshaller g_marshaller{&kMarshallerTable};

// A plain object standing for what the host creates; and a client-side signal that counts.
struct Counted {
    const IBaseVtbl *pvt;
    std::atomic<int> refs{1};
};
uint32_t cAddRef(IBase *p) { return ++reinterpret_cast<Counted *>(p)->refs; }
// Never frees the object, because it belongs to the fixture. `TearDown` checks that the count is
// back to 1 once the host is gone.
uint32_t cRelease(IBase *p) { return --reinterpret_cast<Counted *>(p)->refs; } // lives in the test
XRTResult cQuery(IBase *, XRTIid, void **out) {
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}
const IBaseVtbl kCountedTable = {cAddRef, cRelease, cQuery};

struct CountingSignal {
    const ISignalVtbl *pvt;
    std::atomic<int> refs{1};
    // Counts `Set` calls, so a test can check how many raises crossed from the host.
    std::atomic<int> raised{0};
};
uint32_t sAddRef(ISignal *p) { return ++reinterpret_cast<CountingSignal *>(p)->refs; }
// Never frees the object: it lives on the test's stack, and the test reads `refs` to see who still
// holds it.
uint32_t sRelease(ISignal *p) { return --reinterpret_cast<CountingSignal *>(p)->refs; }
XRTResult sQuery(ISignal *, XRTIid, void **out) {
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}
XRTResult sSet(ISignal *p) {
    ++reinterpret_cast<CountingSignal *>(p)->raised;
    return XRT_SUCCESS;
}
const ISignalVtbl kSignalTable = {sAddRef, sRelease, sQuery, sSet};

// Each test gets a fresh socket pair. The client end goes to a `RemoteConnection`, and the server
// end goes either to a `RemoteHostServer` on a thread or to a hand-written host through
// `rawServer()`.
class RemoteProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        clientFd_ = fds[0];
        serverFd_ = fds[1];
    }
    // The order matters: resetting the connection closes the client's socket, which is what ends
    // `serve`. Joining first would wait forever.
    void TearDown() override {
        connection_.reset(); // closes the client's end: the server's loop ends
        if (server_.joinable()) server_.join();
        // Each successful create of `kEchoClass` added a reference, so a count above 1 means the
        // host kept one.
        EXPECT_EQ(target_.refs.load(), 1) << "the host must release what it created";
    }
    // The server thread owns `serverFd_` through its `SocketLink`. Its factory answers three ways:
    // the class ID gives the counted target, the interface ID gives the marshaller, and anything
    // else gives XRT_ECLASSNOTSUPPORT with a null object.
    void startServer() {
        server_ = std::thread([this] {
            RemoteHostServer server(std::make_unique<SocketLink>(serverFd_), [this](XRTClsId cls, void **out) {
                if (cls == kEchoClass) {
                    cAddRef(reinterpret_cast<IBase *>(&target_));
                    *out = &target_;
                    return XRT_SUCCESS;
                }
                if (cls == kEchoIid) {
                    *out = &g_marshaller;
                    return XRT_SUCCESS;
                }
                *out = nullptr;
                return XRT_ECLASSNOTSUPPORT;
            });
            // The result and the error text are written on the server thread, so a test reads them
            // only after `server_.join()`.
            serverOk_ = server.serve(serverError_);
        });
    }
    // The client's `SocketLink` takes ownership of `clientFd_`. Every diagnostic the connection
    // reports is kept, so tests can check how many were raised.
    void connect() {
        connection_ = std::make_shared<RemoteConnection>(std::make_unique<SocketLink>(clientFd_), nullptr);
        connection_->setDiagnosticSink([this](const std::string &m) { diagnostics_.push_back(m); });
    }
    // A raw view of the server's socket, for a hand-written host.
    SocketLink &rawServer() {
        if (!rawServer_) rawServer_ = std::make_unique<SocketLink>(serverFd_);
        return *rawServer_;
    }

    int clientFd_ = -1, serverFd_ = -1;
    Counted target_{&kCountedTable};
    std::thread server_;
    bool serverOk_ = false;
    std::string serverError_;
    std::shared_ptr<RemoteConnection> connection_;
    std::unique_ptr<SocketLink> rawServer_;
    std::vector<std::string> diagnostics_;
};

TEST_F(RemoteProtocol, CallsCarryBuffersAndResultBothWays) {
    startServer();
    connect();
    uint32_t handle = 0;
    // Declared here rather than in the fixture, so each test decides whether its host runs at all.
    ASSERT_EQ(connection_->create(kEchoClass, kEchoIid, handle), XRT_SUCCESS);
    IRemoteChannel *channel = nullptr;
    ASSERT_EQ(SocketChannel::create(connection_, handle, &channel), XRT_SUCCESS);

    struct {
        const char *text;
        uint32_t capacity;
        uint32_t result;
        XRTResult expected;
        uint32_t length;
    } cases[] = {
        {"hello", 16, 0, XRT_SUCCESS, 5},
        {"needed still comes back", 32, XRT_EBUFFERTOOSMALL, XRT_EBUFFERTOOSMALL, 23},
        {"", 16, 0, XRT_SUCCESS, 0},
        {"too long for it", 4, 0, XRT_EBUFFERTOOSMALL, 0}, // the stub's own write is refused
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        char out[32];
        // The 'x' filling makes the check after the call catch any byte written beyond the
        // reported length.
        std::memset(out, 'x', sizeof out);
        // A local copy, because `args[1]` points at it.
        uint32_t result = c.result;
        // Inputs are the text and the result word, and the third argument is the output buffer.
        // Its length starts at 99, so the checks prove that the answer overwrote it.
        RemoteArg args[3] = {{const_cast<char *>(c.text), static_cast<uint32_t>(std::strlen(c.text)), 0, nullptr},
                             {&result, sizeof result, 0, nullptr},
                             {out, c.capacity, 99, nullptr}};
        EXPECT_EQ(IRemoteChannel_Invoke(channel, REMOTE_CALL_CODE(1, 2, 1, 0, 0), args), c.expected);
        // "too long for it" has 15 bytes but room for only 4: the stub's own write fails, the call
        // answers XRT_EBUFFERTOOSMALL, and the length comes back as 0.
        EXPECT_EQ(args[2].length, c.length);
        EXPECT_EQ(std::string(out, args[2].length), std::string(c.text, c.length));
        EXPECT_EQ(out[c.length], 'x') << "nothing beyond the answer is written";
    }
    RemoteArg none[1] = {};
    // Method 9 reaches the stub's default case, so XRT_EBADPARM crosses back as an ordinary
    // result.
    EXPECT_EQ(IRemoteChannel_Invoke(channel, REMOTE_CALL_CODE(9, 0, 0, 0, 0), none), XRT_EBADPARM);
    // The channel's last release runs its destructor, which releases the handle on the host.
    IBASE_Release(channel);
    EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(RemoteProtocol, CreateFailureAndUnknownHandleAreAnswered) {
    startServer();
    connect();
    // Preset to a nonzero value to show that a failed create clears the handle.
    uint32_t handle = 77;
    EXPECT_EQ(connection_->create(0x0BADC1A5, kEchoIid, handle), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(connection_->create(kEchoClass, 0x0BAD0111, handle), XRT_ECLASSNOTSUPPORT)
        << "no marshaller for the interface";
    RemoteArg args[1] = {};
    // An unknown handle is answered with an error and does not break the connection: only protocol
    // faults do.
    EXPECT_EQ(connection_->invoke(12345, REMOTE_CALL_CODE(3, 0, 0, 0, 0), args), XRT_EBADPARM);
    EXPECT_FALSE(connection_->broken());
}

TEST_F(RemoteProtocol, SignalPassedInIsRaisedAndLetGoInTheCallersProcess) {
    startServer();
    connect();
    uint32_t handle = 0;
    ASSERT_EQ(connection_->create(kEchoClass, kEchoIid, handle), XRT_SUCCESS);
    CountingSignal signal{&kSignalTable};
    // The signal goes in the object slot of argument 0; there is no buffer.
    RemoteArg args[1] = {{nullptr, 0, 0, reinterpret_cast<IBase *>(&signal)}};
    ASSERT_EQ(connection_->invoke(handle, REMOTE_CALL_CODE(2, 0, 0, 1, 0), args), XRT_SUCCESS);
    // Both raises from the stub have arrived by the time `invoke` returns.
    EXPECT_EQ(signal.raised.load(), 2);
    EXPECT_EQ(signal.refs.load(), 2) << "held for the host while its stand-in lives";

    RemoteArg noArgs[1] = {};
    ASSERT_EQ(connection_->invoke(handle, REMOTE_CALL_CODE(3, 0, 0, 0, 0), noArgs), XRT_SUCCESS);
    EXPECT_EQ(signal.refs.load(), 1) << "the host let go: so does the client";

    // Passes the signal in again, so that releasing the handle, rather than method 3, is what
    // frees it.
    ASSERT_EQ(connection_->invoke(handle, REMOTE_CALL_CODE(2, 0, 0, 1, 0), args), XRT_SUCCESS);
    connection_->release(handle); // the stub goes, and with it the stand-in
    EXPECT_EQ(signal.refs.load(), 1);
}

TEST_F(RemoteProtocol, HostGoneBreaksTheConnectionOnce) {
    // No server runs, so closing its end leaves the client talking to nobody.
    connect();
    ::close(serverFd_);
    uint32_t handle = 0;
    EXPECT_EQ(connection_->create(kEchoClass, kEchoIid, handle), XRT_EFAILED);
    RemoteArg args[1] = {};
    EXPECT_EQ(connection_->invoke(1, REMOTE_CALL_CODE(3, 0, 0, 0, 0), args), XRT_EFAILED);
    EXPECT_TRUE(connection_->broken());
    // Both calls fail, but only the first failure is reported as a diagnostic.
    EXPECT_EQ(diagnostics_.size(), 1u);
}

TEST_F(RemoteProtocol, GarbageOrSilenceFromTheHostBreaksTheConnection) {
    struct {
        const char *name;
        std::function<void(SocketLink &)> host;
    } cases[] = {
        {"wrong answer type",
         [](SocketLink &link) {
             MessageWriter m(MessageType::Released);
             std::string e;
             link.send(m, e);
         }},
        {"short answer",
         [](SocketLink &link) {
             MessageWriter m(MessageType::Created);
             m.word(0);
             std::string e;
             link.send(m, e);
         }},
        {"huge frame length",
         [](SocketLink &link) {
             const uint8_t frame[] = {0xFF, 0xFF, 0xFF, 0x7F, 11};
             ::send(link.fd(), frame, sizeof frame, MSG_NOSIGNAL);
         }},
        {"signal for an unknown export",
         [](SocketLink &link) {
             MessageWriter m(MessageType::SignalSet);
             m.word(42);
             std::string e;
             link.send(m, e);
         }},
        {"no answer", [](SocketLink &) {}},
    };
    ::close(clientFd_);
    ::close(serverFd_);
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh socket pair per case
        connect();
        // The short limit keeps the "no answer" case fast. The host thread gives itself 5000 ms to
        // read the request, so it never gives up before the client does.
        connection_->setTimeout(std::chrono::milliseconds(200));
        std::thread host([&] {
            Message request;
            std::string e;
            if (rawServer().receive(request, std::chrono::milliseconds(5000), e)) c.host(rawServer());
        });
        uint32_t handle = 0;
        EXPECT_EQ(connection_->create(kEchoClass, kEchoIid, handle), XRT_EFAILED);
        EXPECT_TRUE(connection_->broken());
        host.join();
        // Closes both ends before the next case opens a new pair. `TearDown` then finds no
        // connection and no server thread.
        connection_.reset();
        rawServer_.reset();
    }
}

TEST_F(RemoteProtocol, MalformedRequestEndsTheServer) {
    startServer();
    // A hand-written client takes the place of `RemoteConnection`, so that a bad request can be
    // sent.
    SocketLink client(clientFd_);
    MessageWriter m(MessageType::Invoke);
    m.word(1).word(REMOTE_CALL_CODE(1, 2, 1, 0, 0)).word(1000); // promises 1000 bytes, sends none
    std::string e;
    ASSERT_TRUE(client.send(m, e));
    // The server ends on its own because of the bad request. The join does not depend on the
    // client's socket being closed.
    server_.join();
    EXPECT_FALSE(serverOk_);
    EXPECT_EQ(serverError_, "malformed call");
}

} // namespace
} // namespace moss::remote
