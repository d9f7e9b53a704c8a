// The serial suite's wire rules: line classification, taking lines out of the receive buffer,
// packet shaping and the configuration command.
#include "SIOWire.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One classification row: the line's bytes and the class it must get.
struct ClassCase {
    std::string line;
    SIOLineClass expected;
};

TEST(SIOWire, ClassifiesLinesInTheProtocolsOrder)
{
    const ClassCase cases[] = {
        {"SIO:ECHO:payloadENDE", SIO_LINE_ECHO},
        {"sio:echo:lower case prefix", SIO_LINE_ECHO},
        {"SIO:ECHO:SIO:CONFIG:x:OK", SIO_LINE_ECHO}, // the echo prefix wins
        {"AT$ECHOHOST", SIO_LINE_AT},
        {"at$", SIO_LINE_AT},
        {"AT", SIO_LINE_UNKNOWN},
        {"SIO:CONFIG:FLOW_HARDWARE:115200:OK", SIO_LINE_CONFIG_OK},
        {"noise SIO:CONFIG:38400:OK more", SIO_LINE_CONFIG_OK},
        {"SIO:CONFIG:115200:", SIO_LINE_UNKNOWN},   // not accepted
        {"sio:config:115200:OK", SIO_LINE_UNKNOWN}, // substrings keep their case
        {"SIO:OPENINCOMING:17249847:OK", SIO_LINE_INCOMING_OK},
        {"SIO:OPENINCOMING:17249847:FAIL", SIO_LINE_UNKNOWN},
        {":OK", SIO_LINE_UNKNOWN},
        {"", SIO_LINE_UNKNOWN},
        {"SIO:ECH", SIO_LINE_UNKNOWN}, // shorter than the prefix
    };
    // The length comes from size(), so a line is classified over all its bytes, not up to a NUL.
    for (const auto &c : cases)
        EXPECT_EQ(SIOWire_Classify(c.line.data(), (uint32_t)c.line.size()), c.expected) << c.line;
    // A null line gives SIO_LINE_UNKNOWN before len is looked at.
    EXPECT_EQ(SIOWire_Classify(nullptr, 0), SIO_LINE_UNKNOWN);
}

TEST(SIOWire, ClassificationSeesBytesBehindANul)
{
    // The explicit length 28 (7 bytes of "garbage", the NUL, then 20 more) keeps the bytes behind
    // the NUL in the string.
    const std::string line("garbage\0SIO:CONFIG:115200:OK", 28);
    EXPECT_EQ(SIOWire_Classify(line.data(), (uint32_t)line.size()), SIO_LINE_CONFIG_OK);
}

// Input is loaded into an empty receive buffer, lines are taken until none is left, and the
// remaining bytes are compared with rest.
struct TakeCase {
    std::string input;
    std::vector<std::string> lines; // lines taken one after the other until none is left
    std::string rest;               // what stays in the buffer
};

TEST(SIOWire, TakesLinesOutOfTheReceiveBuffer)
{
    // In "\r\n\r\nafter\r\n" the two leading ends each give a call that returns 0. "x\r" is
    // consumed whole because its CR is the buffer's last byte.
    const TakeCase cases[] = {
        {"", {}, ""},
        {"partial", {}, "partial"},
        {"one\r\ntwo\r\n", {"one", "two"}, ""},
        {"lf\ncr\rcrlf\r\nrest", {"lf", "cr", "crlf"}, "rest"},
        {"\r\n\r\nafter\r\n", {"after"}, ""}, // empty lines are consumed and skipped
        {"a\n\rb\n", {"a", "b"}, ""},         // LF CR is two ends
        {"x\r", {"x"}, ""},
    };
    for (const auto &c : cases) {
        char rx[SIO_RX_BYTES];
        // Only the first fill bytes of rx are set; TakeLine reads no further than *fill.
        memcpy(rx, c.input.data(), c.input.size());
        uint32_t fill = (uint32_t)c.input.size();
        char line[SIO_LINE_BYTES];
        std::vector<std::string> got;
        // A return of 0 means either an empty line that was consumed, so taking goes on while a
        // line end remains, or no line at all, so the loop stops. guard caps it at 20 calls.
        for (int guard = 0; guard < 20 && fill > 0; ++guard) {
            uint32_t len = SIOWire_TakeLine(rx, &fill, sizeof rx, line, sizeof line);
            if (len)
                got.emplace_back(line, len);
            else if (std::string(rx, fill).find_first_of("\r\n") == std::string::npos)
                break;
        }
        EXPECT_EQ(got, c.lines) << c.input;
        EXPECT_EQ(std::string(rx, fill), c.rest) << c.input;
    }
}

// 4096 bytes of 'x' fill the buffer with no line end, so the call drops them; one byte fewer is
// kept.
TEST(SIOWire, AFullBufferWithoutALineEndIsDropped)
{
    char rx[SIO_RX_BYTES];
    memset(rx, 'x', sizeof rx);
    uint32_t fill = sizeof rx;
    char line[SIO_LINE_BYTES];
    EXPECT_EQ(SIOWire_TakeLine(rx, &fill, sizeof rx, line, sizeof line), 0u);
    EXPECT_EQ(fill, 0u);
    fill = sizeof rx - 1; // not yet full: kept for the line end to come
    EXPECT_EQ(SIOWire_TakeLine(rx, &fill, sizeof rx, line, sizeof line), 0u);
    EXPECT_EQ(fill, sizeof rx - 1);
}

TEST(SIOWire, ALineLongerThanTheLineBufferIsCutAndTerminated)
{
    // fill 16 covers "0123456789" (10), "\r\n" (2) and "next" (4). A 5-byte line buffer keeps 4
    // bytes plus the terminator.
    char rx[64] = "0123456789\r\nnext";
    uint32_t fill = 16;
    char line[5];
    EXPECT_EQ(SIOWire_TakeLine(rx, &fill, sizeof rx, line, sizeof line), 4u);
    EXPECT_STREQ(line, "0123");
    EXPECT_EQ(std::string(rx, fill), "next");
}

TEST(SIOWire, PacketsHoldOneFramedLineWithoutForbiddenBytes)
{
    // Fixed seeds make each run see the same bytes.
    std::mt19937 gen(5);
    for (int softwareFlow = 0; softwareFlow <= 1; ++softwareFlow) {
        for (int round = 0; round < 50; ++round) {
            unsigned char packet[SIO_PACKET_BYTES];
            for (auto &b : packet)
                b = (unsigned char)gen();
            // Round 0 is all NUL bytes and round 1 alternates 19 and 17, so both replacements are
            // met in full; later rounds are random bytes.
            if (round == 0) {
                memset(packet, 0, sizeof packet);
            } else if (round == 1) {
                for (size_t i = 0; i < sizeof packet; ++i)
                    packet[i] = (unsigned char)(i % 2 ? 17 : 19);
            }
            SIOWire_ShapePacket(packet, sizeof packet, softwareFlow);
            const std::string p(reinterpret_cast<char *>(packet), sizeof packet);
            ASSERT_EQ(p.substr(0, 9), "SIO:ECHO:");
            ASSERT_EQ(p.substr(p.size() - 6), "ENDE\r\n");
            // The payload lies between the framing: 1024 - 15 = 1009 bytes from offset 9.
            const std::string payload = p.substr(9, p.size() - 15);
            for (unsigned char b : payload) {
                ASSERT_TRUE(b != 0 && b != 10 && b != 13) << int(b);
                if (softwareFlow) {
                    ASSERT_TRUE(b != 17 && b != 19) << int(b);
                }
            }
            if (round == 0) {
                EXPECT_EQ(payload, std::string(payload.size(), 'A'));
            } else if (round == 1 && softwareFlow) {
                EXPECT_EQ(payload, std::string(payload.size(), 'S'));
            } else if (round == 1) {
                // Without software flow control, 17 and 19 stay as they were.
                EXPECT_EQ(payload.find_first_not_of("\x11\x13"), std::string::npos); // kept without software flow
            }
        }
    }
}

TEST(SIOWire, ConfigurationCommandByFlowAndSpeed)
{
    struct Case {
        uint32_t flow, baud;
        const char *expected;
    } cases[] = {
        {1, 115200, "\r\nSIO:CONFIG:FLOW_HARDWARE:115200:\r\n"},
        {2, 115200, "\r\nSIO:CONFIG:FLOW_SOFTWARE:115200:\r\n"},
        {0, 115200, "\r\nSIO:CONFIG:115200:\r\n"},
        {0, 38400, "\r\nSIO:CONFIG:38400:\r\n"},
        {0, 9600, "\r\nSIO:CONFIG:115200:\r\n"}, // every other speed asks for 115200
    };
    for (const auto &c : cases) {
        char out[128];
        EXPECT_EQ(SIOWire_ConfigCommand(out, sizeof out, c.flow, c.baud), strlen(c.expected));
        EXPECT_STREQ(out, c.expected);
    }
    // Ten bytes cannot hold the 13-byte first piece, so the call returns 0 and leaves an empty
    // string.
    char small[10];
    EXPECT_EQ(SIOWire_ConfigCommand(small, sizeof small, 1, 115200), 0u);
    EXPECT_STREQ(small, "");
}

} // namespace

namespace {

// Random byte streams in random pieces, long lines and stray line ends among them: whatever
// arrives, the buffers stay within bounds and every line taken is one line.
TEST(SIOWire, RandomInputKeepsTheBuffersInBounds)
{
    std::mt19937 gen(11);
    char rx[SIO_RX_BYTES];
    uint32_t fill = 0;
    char line[SIO_LINE_BYTES];
    for (int round = 0; round < 20000; ++round) {
        // Pieces of up to 699 bytes, now and then 6000, which is more than the buffer holds.
        uint32_t piece = gen() % 700;
        if (gen() % 50 == 0) piece = 6000; // longer than the receive buffer
        // Filling stops at sizeof rx, so a full buffer with no line end reaches TakeLine and is
        // dropped there.
        for (uint32_t i = 0; i < piece && fill < sizeof rx; ++i) {
            unsigned r = gen() % 100;
            // About 3 in 100 bytes are CR, 3 are LF and 2 are NUL; the rest are random bytes,
            // which may also be CR or LF.
            rx[fill++] = r < 3 ? '\r' : r < 6 ? '\n' : r < 8 ? 0 : (char)(gen() & 0xFF);
        }
        // Only one line is taken per round, so unread bytes pile up between rounds and the buffer
        // fills.
        const uint32_t len = SIOWire_TakeLine(rx, &fill, sizeof rx, line, sizeof line);
        ASSERT_LE(fill, sizeof rx);
        // The receive buffer (4096) is smaller than the line buffer (10240), so lines are never
        // cut here; the checks hold the length and the terminator.
        ASSERT_LT(len, sizeof line);
        ASSERT_EQ(line[len], 0);
        for (uint32_t i = 0; i < len; ++i)
            ASSERT_TRUE(line[i] != '\r' && line[i] != '\n');
        (void)SIOWire_Classify(line, len);
    }
}

} // namespace
