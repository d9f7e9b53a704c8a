// The serial port on real pseudo-terminals: open and close states, pending opens, reading and
// writing with notifications, the line configuration on the terminal device, a device that goes
// away, the configuration file, the device clock while a partner may answer, and descriptors.
#include "SerialLines.h"

#include "testing/TestDevice.h"

#include <xrt/IPort.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace moss::serial {
namespace {

// Counts the entries of /proc/self/fd. That count includes the directory's own entries and the
// descriptor used to read it, but only differences are compared, so these extras cancel out.
size_t openDescriptors() {
    size_t n = 0;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

// The partner's end of a line: opened raw and non-blocking, as echohost does.
struct PartnerEnd {
    // Stays -1 if the open fails; send then fails its assertion.
    int fd = -1;
    explicit PartnerEnd(const std::string &path) {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~PartnerEnd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // An ASSERT inside a helper ends only the helper, but it still marks the test as failed.
    void send(const std::string &text) const { ASSERT_EQ(::write(fd, text.data(), text.size()), (ssize_t)text.size()); }
    std::string receive() const {
        std::string got;
        char buffer[65536];
        // Reads up to 50 times, 2 ms apart, and stops at the first empty read after data. With
        // nothing at all it returns an empty string after about 100 ms.
        for (int tries = 0; tries < 50; ++tries) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (!got.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return got;
    }
};

// Counts how often its record was notified. The record is zero-initialised, so pfnCancel stays
// null until a port arms it.
struct Notified {
    XRTCallback record{};
    int runs = 0;
    Notified() {
        record.pfnNotify = [](void *data) { ++static_cast<Notified *>(data)->runs; };
        record.pNotifyData = this;
    }
};

class SerialPortTest : public ::testing::Test {
protected:
    // Boots a test device; the shell of module "hello" creates the port instances.
    void SetUp() override {
        booted = testing::boot(testing::testOptions(device.root()));
        shell = booted->platform->module("hello")->shell();
    }
    // Parses, then opens the table on the booted platform; ports created later find it through
    // SerialLines::of.
    void makeLines(const std::string &text) {
        std::string error;
        auto config = parseLineConfig(text, error);
        ASSERT_TRUE(config) << error;
        lines = SerialLines::open(*booted->platform, *config, error);
        ASSERT_TRUE(lines) << error;
    }
    IPort *newPort() {
        IPort *port = nullptr;
        // Created by class ID, the way device code gets a port. Each port is kept for release in
        // TearDown.
        EXPECT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_SERIAL, &port), XRT_SUCCESS);
        ports.push_back(port);
        return port;
    }
    // Ports are released here, before the fixture's members (the records among them) are
    // destroyed, so no port is left pointing at a freed record.
    void TearDown() override {
        for (IPort *p : ports)
            if (p) IPORT_Release(p);
    }
    void run() { booted->platform->runUntilIdle(3600000); }
    // The pseudo-terminal device end the port uses, read back to check the terminal attributes.
    int master(const char *name) { return lines->find(name)->ptyMaster(); }
    // Records live as long as the fixture: the ports may still hold them until TearDown.
    Notified &record() { return records.emplace_back(); }

    testing::FixtureDevice device;
    std::unique_ptr<testing::BootedPlatform> booted;
    IShell *shell = nullptr;
    std::unique_ptr<SerialLines> lines;
    std::vector<IPort *> ports;
    // A deque, because emplace_back does not move existing elements, so references returned by
    // record() stay valid.
    std::deque<Notified> records;
};

TEST_F(SerialPortTest, OpenCloseReadWriteAnswerByState) {
    makeLines("PORT1 pty\nPORT2 pty\n");
    IPort *port = newPort();
    char buffer[32];
    // Unknown names fail before any state changes, so the port is still closed for the checks that
    // follow.
    EXPECT_EQ(IPORT_Open(port, "NoSuchPort"), XRT_PORT_ENOSUCHPORT);
    EXPECT_EQ(IPORT_Open(port, "port1"), XRT_PORT_ENOSUCHPORT); // names are exact
    EXPECT_EQ(IPORT_Open(port, nullptr), XRT_EBADPARM);         // nothing pending to go on with
    EXPECT_EQ(IPORT_Close(port), XRT_PORT_ENOTOPEN);
    // Reading or writing a closed port fails and records XRT_PORT_ENOTOPEN for GetLastError.
    EXPECT_EQ(IPORT_Read(port, buffer, 32), XRT_PORT_ERROR);
    EXPECT_EQ(IPORT_GetLastError(port), XRT_PORT_ENOTOPEN);
    EXPECT_EQ(IPORT_Write(port, "x", 1), XRT_PORT_ERROR);
    EXPECT_EQ(IPORT_GetLastError(port), XRT_PORT_ENOTOPEN);

    EXPECT_EQ(IPORT_Open(port, "PORT1"), XRT_SUCCESS);
    // A second Open with the same name on an open port answers success; a different name answers
    // XRT_PORT_EINUSE.
    EXPECT_EQ(IPORT_Open(port, "PORT1"), XRT_SUCCESS);
    EXPECT_EQ(IPORT_Open(port, "PORT2"), XRT_PORT_EINUSE);
    EXPECT_EQ(IPORT_Read(port, buffer, 32), 0); // nothing there, nobody on the other end
    EXPECT_EQ(IPORT_Write(port, "lost", 4), 4); // an unconnected line takes the bytes
    EXPECT_EQ(IPORT_Close(port), XRT_SUCCESS);
    EXPECT_EQ(IPORT_Close(port), XRT_PORT_ENOTOPEN);
    EXPECT_EQ(IPORT_Open(port, "PORT2"), XRT_SUCCESS); // the object opens again, on another line
}

TEST_F(SerialPortTest, ReadableRunsWhenThePartnerSendsAndNotOnceCancelled) {
    makeLines("PORT1 pty\n");
    PartnerEnd partner(lines->find("PORT1")->partnerPath());
    IPort *port = newPort();
    ASSERT_EQ(IPORT_Open(port, "PORT1"), XRT_SUCCESS);

    Notified &cancelled = record();
    IPORT_Readable(port, &cancelled.record);
    // Arming sets pfnCancel; calling it detaches the record from the port, so only the second
    // record runs.
    ASSERT_NE(cancelled.record.pfnCancel, nullptr);
    cancelled.record.pfnCancel(&cancelled.record);
    Notified &readable = record();
    IPORT_Readable(port, &readable.record);
    partner.send("SIO:CONFIG:115200:OK\r\n");
    run();
    EXPECT_EQ(readable.runs, 1);
    EXPECT_EQ(cancelled.runs, 0);
    EXPECT_EQ(readable.record.pfnCancel, nullptr); // ran: no longer armed
    char buffer[64] = {};
    // 22 is the length of the partner's message.
    EXPECT_EQ(IPORT_Read(port, buffer, sizeof buffer), 22);
    EXPECT_STREQ(buffer, "SIO:CONFIG:115200:OK\r\n");

    EXPECT_EQ(IPORT_Write(port, "SIO:ECHO:xENDE\r\n", 16), 16);
    EXPECT_EQ(partner.receive(), "SIO:ECHO:xENDE\r\n");
}

TEST_F(SerialPortTest, InputFromBeforeTheOpenIsDropped) {
    makeLines("PORT1 pty\n");
    PartnerEnd partner(lines->find("PORT1")->partnerPath());
    partner.send("stale\r\n");
    // Gives the bytes time to reach the device end before the open flushes them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    IPort *port = newPort();
    ASSERT_EQ(IPORT_Open(port, "PORT1"), XRT_SUCCESS);
    char buffer[16];
    EXPECT_EQ(IPORT_Read(port, buffer, sizeof buffer), 0);
}

TEST_F(SerialPortTest, WriteWouldBlockThenWriteableWhenThePartnerReads) {
    makeLines("PORT1 pty\n");
    PartnerEnd partner(lines->find("PORT1")->partnerPath());
    IPort *port = newPort();
    ASSERT_EQ(IPORT_Open(port, "PORT1"), XRT_SUCCESS);
    const std::string chunk(4096, 'w');
    int32_t r = 0;
    size_t written = 0;
    // Writes 4096-byte chunks, up to 1000 times, until the terminal's buffer is full and Write
    // answers XRT_PORT_WAIT.
    for (int i = 0; i < 1000 && (r = IPORT_Write(port, chunk.data(), (int32_t)chunk.size())) > 0; ++i)
        written += static_cast<size_t>(r);
    ASSERT_EQ(r, XRT_PORT_WAIT) << "the line never filled up after " << written << " bytes";
    Notified &writeable = record();
    IPORT_Writeable(port, &writeable.record);
    // The reader thread drains the partner end so the device end becomes writable again. The loop
    // is stepped by hand, with short sleeps, until Writeable has run.
    std::thread reader([&] {
        for (size_t got = 0; got < written;) {
            std::string part = partner.receive();
            if (part.empty()) break;
            got += part.size();
        }
    });
    for (int i = 0; i < 200 && writeable.runs == 0; ++i) {
        booted->platform->loop().step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    EXPECT_EQ(writeable.runs, 1);
    EXPECT_GT(IPORT_Write(port, "more", 4), 0);
}

TEST_F(SerialPortTest, OpenOfABusyLineIsPendingUntilItIsGivenUp) {
    makeLines("PORT1 pty\n");
    IPort *first = newPort();
    IPort *second = newPort();
    ASSERT_EQ(IPORT_Open(first, "PORT1"), XRT_SUCCESS);
    ASSERT_EQ(IPORT_Open(second, "PORT1"), XRT_PORT_WAIT);
    Notified &progressed = record();
    IPORT_Writeable(second, &progressed.record);
    run();
    // The line is still held by the first port, so Writeable is not run.
    EXPECT_EQ(progressed.runs, 0);
    EXPECT_EQ(IPORT_Open(second, nullptr), XRT_PORT_WAIT);
    EXPECT_EQ(IPORT_Open(second, "OTHER"), XRT_PORT_EINUSE);
    EXPECT_EQ(IPORT_Close(first), XRT_SUCCESS);
    // Arming the same record again leaves it armed just once.
    IPORT_Writeable(second, &progressed.record);
    run();
    EXPECT_EQ(progressed.runs, 1);
    EXPECT_EQ(IPORT_Open(second, nullptr), XRT_SUCCESS);
    EXPECT_EQ(IPORT_Open(first, "PORT1"), XRT_PORT_WAIT); // now the other way round
    EXPECT_EQ(IPORT_Close(first), XRT_SUCCESS);           // a pending open can be given up
}

TEST_F(SerialPortTest, IncomingConnectionIsEstablishedByThePartnersGreeting) {
    makeLines("PORT1 pty\nInc pty\n");
    // A partner attached to another line is enough to keep the incoming wait on wall time.
    PartnerEnd partner(lines->find("PORT1")->partnerPath()); // the partner is there, on PORT1
    IPort *port = newPort();
    ASSERT_EQ(IPORT_Open(port, "Inc"), XRT_PORT_WAIT);
    Notified &progressed = record();
    IPORT_Writeable(port, &progressed.record);
    EXPECT_EQ(IPORT_Open(port, "Inc"), XRT_PORT_WAIT); // the same name goes on with the pending open
    PartnerEnd incoming(lines->find("Inc")->partnerPath());
    incoming.send("AT$INCOMING:1\r\n");
    run();
    EXPECT_EQ(progressed.runs, 1);
    EXPECT_EQ(IPORT_Open(port, nullptr), XRT_SUCCESS);
    char buffer[32] = {};
    // 15 is the length of the greeting, which the incoming line keeps.
    EXPECT_EQ(IPORT_Read(port, buffer, sizeof buffer), 15); // the greeting is kept
}

// With no partner on any line, awaitingInput answers false, so the loop jumps straight to the
// 90000 timer.
TEST_F(SerialPortTest, IncomingWaitWithoutAPartnerLetsVirtualTimeJump) {
    makeLines("PORT1 pty\nInc pty\n");
    IPort *port = newPort();
    ASSERT_EQ(IPORT_Open(port, "Inc"), XRT_PORT_WAIT);
    Notified &progressed = record();
    IPORT_Writeable(port, &progressed.record);
    bool timedOut = false;
    booted->platform->loop().addTimer(90000, [&] { timedOut = true; });
    run();
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(progressed.runs, 0);
    EXPECT_GE(booted->platform->loop().now(), 90000u);
}

// One configuration, the ioctl result it should produce, and the terminal bits expected
// afterwards.
struct ConfigCase {
    XRTPortConfig config;
    int32_t result;
    speed_t speed;
    bool twoStopBits, rtscts, xonxoff;
};

TEST_F(SerialPortTest, LineConfigurationReachesTheTerminalDevice) {
    makeLines("PORT1 pty\n");
    IPort *port = newPort();
    ASSERT_EQ(IPORT_Open(port, "PORT1"), XRT_SUCCESS);
    // The refused cases expect the previous case's values (B9600, XON/XOFF) to remain on the
    // terminal.
    const ConfigCase cases[] = {
        {{115200, 8, 1, 0, 0}, XRT_SUCCESS, B115200, false, false, false},
        {{38400, 7, 2, 1, 0}, XRT_SUCCESS, B38400, true, true, false},
        {{9600, 5, 1, 2, 0}, XRT_SUCCESS, B9600, false, false, true},
        {{12345, 8, 1, 0, 0}, XRT_EBADPARM, B9600, false, false, true}, // refused: left as it was
        {{115200, 9, 1, 0, 0}, XRT_EBADPARM, B9600, false, false, true},
        {{115200, 8, 3, 0, 0}, XRT_EBADPARM, B9600, false, false, true},
        {{115200, 8, 1, 3, 0}, XRT_EBADPARM, B9600, false, false, true},
    };
    for (const ConfigCase &c : cases) {
        XRTPortConfig config = c.config;
        EXPECT_EQ(IPORT_IOCtl(port, XRT_PORT_IOCTL_CONFIG, &config), c.result) << c.config.baudRate;
        termios t{};
        ASSERT_EQ(::tcgetattr(master("PORT1"), &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.config.baudRate;
        // (The character size is not checked: a pseudo-terminal always keeps 8-bit characters.)
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.config.baudRate;
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtscts) << c.config.baudRate;
        EXPECT_EQ((t.c_iflag & IXON) != 0, c.xonxoff) << c.config.baudRate;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u); // raw bytes whatever the setting
    }
    // An unknown ioctl code is refused even with a valid record.
    EXPECT_EQ(IPORT_IOCtl(port, 0x12345678u, &cases[0]), XRT_EBADPARM);
    EXPECT_EQ(IPORT_IOCtl(port, XRT_PORT_IOCTL_CONFIG, nullptr), XRT_EBADPARM);
    XRTPortTriggers triggers{200, 1024, 0};
    EXPECT_EQ(IPORT_IOCtl(port, XRT_PORT_IOCTL_TRIGGERS, &triggers), XRT_SUCCESS);
}

TEST_F(SerialPortTest, ReadTriggersWaitForTheByteCountOrTheTimeout) {
    makeLines("PORT1 pty\n");
    PartnerEnd partner(lines->find("PORT1")->partnerPath());
    IPort *port = newPort();
    // Set before Open: the triggers are stored on the port and used once it opens.
    XRTPortTriggers triggers{200, 16, 0};
    ASSERT_EQ(IPORT_IOCtl(port, XRT_PORT_IOCTL_TRIGGERS, &triggers), XRT_SUCCESS);
    ASSERT_EQ(IPORT_Open(port, "PORT1"), XRT_SUCCESS);
    Notified &readable = record();
    IPORT_Readable(port, &readable.record);
    partner.send("short\r\n"); // fewer than 16 bytes: Readable waits for the timeout
    const uint64_t before = booted->platform->loop().now();
    run();
    EXPECT_EQ(readable.runs, 1);
    // Readable runs only after the 200 ms trigger timeout has passed in loop time, since 7 bytes
    // never reach the 16 asked for.
    EXPECT_GE(booted->platform->loop().now(), before + 200);
}

TEST_F(SerialPortTest, ARealDeviceThatGoesAwayFailsReadsAndWritesOnce) {
    // A pseudo-terminal made here stands in for a USB serial adapter: its other end is a real
    // terminal device node, and closing our end makes the node disappear.
    int adapter = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(adapter, 0);
    ASSERT_EQ(::grantpt(adapter), 0);
    ASSERT_EQ(::unlockpt(adapter), 0);
    const std::string node = ::ptsname(adapter);
    makeLines("USB1 device " + node + "\n");
    IPort *port = newPort();
    ASSERT_EQ(IPORT_Open(port, "USB1"), XRT_SUCCESS);
    Notified &readable = record();
    IPORT_Readable(port, &readable.record);
    // 13 is the message length; the device line reads it through the node.
    ASSERT_EQ(::write(adapter, "AT$ECHOHOST\r\n", 13), 13);
    run();
    EXPECT_EQ(readable.runs, 1);
    char buffer[32];
    EXPECT_EQ(IPORT_Read(port, buffer, sizeof buffer), 13);

    ::close(adapter); // unplugged
    IPORT_Readable(port, &readable.record);
    run();
    EXPECT_EQ(readable.runs, 2);
    EXPECT_EQ(IPORT_Read(port, buffer, sizeof buffer), XRT_PORT_ERROR);
    EXPECT_EQ(IPORT_GetLastError(port), XRT_PORT_EDEVICE);
    EXPECT_EQ(IPORT_Write(port, "x", 1), XRT_PORT_ERROR);
    IPORT_Readable(port, &readable.record);
    run();
    // A failed port offers no descriptor, so a Readable armed afterwards never runs.
    EXPECT_EQ(readable.runs, 2); // told once; a failed line is not waited on again
    EXPECT_EQ(IPORT_Close(port), XRT_SUCCESS);
    // Reopening tries the node again, finds it gone and answers XRT_PORT_EDEVICE.
    EXPECT_EQ(IPORT_Open(port, "USB1"), XRT_PORT_EDEVICE); // the node is gone
}

TEST_F(SerialPortTest, AnswerWithinTheAnswerWaitIsNotOvertakenByATimeout) {
    makeLines("PORT1 pty\n");
    PartnerEnd partner(lines->find("PORT1")->partnerPath());
    IPort *port = newPort();
    ASSERT_EQ(IPORT_Open(port, "PORT1"), XRT_SUCCESS);
    std::vector<std::string> order;
    Notified &readable = record();
    readable.record.pfnNotify = [](void *data) { static_cast<std::vector<std::string> *>(data)->push_back("answer"); };
    readable.record.pNotifyData = &order;
    IPORT_Readable(port, &readable.record);
    // A device-time timer that virtual time could otherwise reach at once. While the read waits,
    // awaitingInput holds the clock to wall time, so the answer, sent after 100 ms, comes first.
    booted->platform->loop().addTimer(10000, [&] { order.push_back("timeout"); });
    std::thread slowPartner([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // answers in wall time
        partner.send("SIO:CONFIG:115200:OK\r\n");
    });
    run();
    slowPartner.join();
    EXPECT_EQ(order, (std::vector<std::string>{"answer", "timeout"}));
}

TEST_F(SerialPortTest, APartnerThatStaysSilentLetsVirtualTimeJump) {
    // With an answer wait of 50 ms, a silent partner stops holding the clock, and the ten-minute
    // timer is reached.
    makeLines("PORT1 pty\noption answer-wait 50\n");
    PartnerEnd partner(lines->find("PORT1")->partnerPath());
    IPort *port = newPort();
    ASSERT_EQ(IPORT_Open(port, "PORT1"), XRT_SUCCESS);
    Notified &readable = record();
    IPORT_Readable(port, &readable.record);
    bool timedOut = false;
    booted->platform->loop().addTimer(600000, [&] { timedOut = true; }); // ten minutes of device time
    run();
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(readable.runs, 0);
}

TEST(SerialLineConfig, MalformedEntriesAreReportedWithTheirLine) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"PORT1\n", "line 1: expected 'NAME pty' or 'NAME device PATH'"},
        {"# lines\n\nPORT1 pty\nPORT1 pty\n", "line 4: port PORT1 is configured twice"},
        {"PORT1 serial /dev/ttyS0\n", "line 1: expected"},
        {"PORT1 device\n", "line 1: expected"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456 pty\n", "line 1: 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456' is not a port name"},
        {"option answer-wait soon\n", "line 1: answer-wait needs milliseconds"},
        {"option colour blue\n", "line 1: expected 'option answer-wait MS'"},
    };
    for (const auto &c : cases) {
        std::string error;
        // Every malformed text is refused, and its error contains the expected message.
        EXPECT_FALSE(parseLineConfig(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
    std::string error;
    auto ok =
        parseLineConfig("PORT1 pty # the partner's line\nUSB1 device /dev/ttyUSB0\noption answer-wait 300\n", error);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(ok->lines.size(), 2u);
    EXPECT_EQ(ok->lines[1].device, "/dev/ttyUSB0");
    EXPECT_EQ(ok->answerWaitMs, 300u);
}

TEST(SerialLineConfig, MutatedFilesParseOrNameTheirBadLine) {
    const std::string valid = "# lines\nPORT1 pty\nInc pty\nUSB1 device /dev/ttyUSB0\noption answer-wait 2000\n";
    // A fixed seed, so every run tries the same 5000 mutated files.
    std::mt19937 gen(3);
    const char alphabet[] = " \t\n#abcINCPORT1pytdevice/0123456789option-answer-wait\xff\x01";
    for (int round = 0; round < 5000; ++round) {
        std::string text = valid;
        // One to six random edits per round, each an insert, a deletion or a replacement of one
        // character.
        for (int edits = 1 + gen() % 6; edits > 0; --edits) {
            const size_t at = gen() % (text.size() + 1);
            switch (gen() % 3) {
            // sizeof alphabet - 1 leaves out the terminating NUL.
            case 0: text.insert(at, 1, alphabet[gen() % (sizeof alphabet - 1)]); break;
            case 1:
                if (at < text.size()) text.erase(at, 1);
                break;
            default:
                if (at < text.size()) text[at] = alphabet[gen() % (sizeof alphabet - 1)];
                break;
            }
        }
        std::string error;
        auto config = parseLineConfig(text, error);
        // A refused file must name its line; an accepted one must have names from 1 to 31
        // characters long.
        if (!config) {
            ASSERT_EQ(error.rfind("line ", 0), 0u) << error;
            continue;
        }
        for (const auto &line : config->lines) {
            ASSERT_FALSE(line.name.empty());
            ASSERT_LE(line.name.size(), 31u);
        }
    }
}

// Checked when the table is opened, not when a port opens: a missing node and a non-terminal both
// make SerialLines::open fail.
TEST_F(SerialPortTest, DevicesThatAreMissingOrNoTerminalAreRefusedAtStart) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"PORT2 device /dev/no-such-serial-device\n", "serial port PORT2: cannot open /dev/no-such-serial-device"},
        {"PORT2 device /dev/null\n", "serial port PORT2: /dev/null is not a terminal device"},
    };
    for (const auto &c : cases) {
        std::string error;
        auto config = parseLineConfig(c.text, error);
        ASSERT_TRUE(config);
        EXPECT_FALSE(SerialLines::open(*booted->platform, *config, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(SerialPortTest, NoDescriptorOutlivesTheLinesAndPorts) {
    const size_t before = openDescriptors();
    {
        makeLines("PORT1 pty\nInc pty\n");
        PartnerEnd partner(lines->find("PORT1")->partnerPath());
        IPort *port = newPort();
        ASSERT_EQ(IPORT_Open(port, "PORT1"), XRT_SUCCESS);
        IPort *incoming = newPort();
        EXPECT_EQ(IPORT_Open(incoming, "Inc"), XRT_PORT_WAIT);
        // Released while one port is open and the other pending. Destroying the table then drops
        // its pseudo-terminals, and the descriptor count must come back to where it started.
        for (IPort *p : ports) IPORT_Release(p); // released while open and while pending
        ports.clear();
        lines.reset();
    }
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
} // namespace moss::serial
