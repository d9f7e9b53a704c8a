/* The serial suite's wire rules (see SIOWire.h). */
#include "SIOWire.h"

namespace {

// Lowercases only the ASCII letters A to Z; every other byte, NUL and bytes of 0x80 and above
// included, compares unchanged.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

/* Prefix test over the prefix's own length, letter case ignored. */
bool HasPrefix(const char *line, uint32_t len, const char *prefix)
{
    // The loop runs over the prefix, not over the line, so only prefix[i] needs a terminator; the
    // line may hold NUL bytes.
    uint32_t i = 0;
    for (; prefix[i]; ++i) {
        // The i >= len test comes before line[i] is read, so a short line is never read past len:
        // "SIO:ECH" with len 7 fails at i = 7.
        if (i >= len || Lower(line[i]) != Lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

/* Substring test, exact case. */
bool Contains(const char *line, uint32_t len, const char *needle)
{
    // n is the needle's length; when len is below n the search loop below tries no start position.
    uint32_t n = 0;
    while (needle[n]) {
        ++n;
    }
    for (uint32_t start = 0; start + n <= len; ++start) {
        uint32_t i = 0;
        while (i < n && line[start + i] == needle[i]) {
            ++i;
        }
        if (i == n) {
            return true;
        }
    }
    return false;
}

// Writes text from position at and keeps one byte free for the terminator; when a byte no longer
// fits it returns cap as the marker, leaving the part already written in place.
uint32_t Append(char *out, uint32_t at, uint32_t cap, const char *text)
{
    for (uint32_t i = 0; text[i]; ++i) {
        if (at + 1 >= cap) {
            return cap; /* does not fit */
        }
        out[at++] = text[i];
    }
    return at;
}

} // namespace

extern "C" {

// The tests run in this order, so an echo line that also holds "SIO:CONFIG:" and ":OK" stays an
// echo. The two later rules match case exactly, and ":OK" may stand anywhere in the line.
SIOLineClass SIOWire_Classify(const char *line, uint32_t len)
{
    if (!line) {
        return SIO_LINE_UNKNOWN;
    }
    if (HasPrefix(line, len, "SIO:ECHO:")) {
        return SIO_LINE_ECHO;
    }
    if (HasPrefix(line, len, "AT$")) {
        return SIO_LINE_AT;
    }
    if (Contains(line, len, "SIO:CONFIG:") && Contains(line, len, ":OK")) {
        return SIO_LINE_CONFIG_OK;
    }
    if (Contains(line, len, "SIO:OPENINCOMING:") && Contains(line, len, ":OK")) {
        return SIO_LINE_INCOMING_OK;
    }
    return SIO_LINE_UNKNOWN;
}

uint32_t SIOWire_TakeLine(char *rx, uint32_t *fill, uint32_t rxCap, char *line, uint32_t lineCap)
{
    if (!rx || !fill || !line || lineCap == 0) {
        return 0;
    }
    // Emptied first so that every return of 0 below leaves a terminated, empty line.
    line[0] = 0;
    const uint32_t have = *fill;
    if (have == 0) {
        return 0;
    }
    uint32_t end = 0;
    while (end < have && rx[end] != '\r' && rx[end] != '\n') {
        ++end;
    }
    // No CR or LF within the fill: the bytes stay unless the buffer is full. At 4096 bytes of 4096
    // they are dropped; at 4095 they are kept.
    if (end == have) {
        if (have >= rxCap) {
            *fill = 0; /* a full buffer with no line end can never make a line */
        }
        return 0;
    }
    // The copy is cut to lineCap - 1 bytes: with end 10 and lineCap 5, kept is 4.
    const uint32_t kept = end < lineCap - 1 ? end : lineCap - 1;
    for (uint32_t i = 0; i < kept; ++i) {
        line[i] = rx[i];
    }
    line[kept] = 0;
    uint32_t next = end + 1;
    // A CR followed by LF is taken as one end; LF followed by CR stays two ends. A CR that is the
    // last byte in the buffer is consumed alone, so an LF arriving later gives an empty line.
    if (rx[end] == '\r' && next < have && rx[next] == '\n') {
        ++next;
    }
    // The rest moves to the front so the next call starts scanning at rx[0].
    for (uint32_t i = next; i < have; ++i) {
        rx[i - next] = rx[i];
    }
    *fill = have - next;
    // Returns kept, not end, so a line that was cut reports its cut length. An empty line returns
    // 0 even though its end was consumed.
    return kept;
}

void SIOWire_ShapePacket(unsigned char *packet, uint32_t len, int softwareFlow)
{
    static const char kHead[] = "SIO:ECHO:";
    static const char kTail[] = "ENDE\r\n";
    // sizeof counts each literal's terminator, so the minimum is 9 + 6 = 15 bytes.
    if (!packet || len < sizeof(kHead) - 1 + sizeof(kTail) - 1) {
        return;
    }
    // The whole packet is cleaned, framing bytes included; those are overwritten just after.
    for (uint32_t i = 0; i < len; ++i) {
        const unsigned char b = packet[i];
        if (b == 0 || b == 10 || b == 13) {
            packet[i] = 'A';
        } else if (softwareFlow && (b == 17 || b == 19)) {
            packet[i] = 'S';
        }
    }
    for (uint32_t i = 0; i < sizeof(kHead) - 1; ++i) {
        packet[i] = (unsigned char)kHead[i];
    }
    for (uint32_t i = 0; i < sizeof(kTail) - 1; ++i) {
        // The tail goes on the last six bytes: for a 1024-byte packet, bytes 1018 to 1023.
        packet[len - (sizeof(kTail) - 1) + i] = (unsigned char)kTail[i];
    }
}

uint32_t SIOWire_ConfigCommand(char *out, uint32_t cap, uint32_t flowControl, uint32_t baudRate)
{
    if (!out || cap == 0) {
        return 0;
    }
    // When a piece does not fit, Append returns cap; each later "at < cap" guard then skips its
    // piece, so at stays cap.
    uint32_t at = Append(out, 0, cap, "\r\nSIO:CONFIG:");
    if (flowControl == 2) {
        at = at < cap ? Append(out, at, cap, "FLOW_SOFTWARE:") : at;
    } else if (flowControl == 1) {
        at = at < cap ? Append(out, at, cap, "FLOW_HARDWARE:") : at;
    }
    // Only 38400 asks for 38400; every other value asks for 115200.
    at = at < cap ? Append(out, at, cap, baudRate == 38400 ? "38400:" : "115200:") : at;
    at = at < cap ? Append(out, at, cap, "\r\n") : at;
    // With cap 10, the first piece of 13 bytes does not fit, so out is emptied and 0 returned.
    if (at >= cap) {
        out[0] = 0;
        return 0;
    }
    // Append always leaves a byte free, so out[at] is within out.
    out[at] = 0;
    return at;
}

} // extern "C"
