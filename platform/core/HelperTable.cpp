// The helper-function table (see HelperTable.h). Allocation entries go through the platform's
// tracked heap, charged to the module whose code is running; time entries read the loop's clock.
#include "core/HelperTable.h"

#include "core/Platform.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace moss {

namespace {

// May be null when no platform is active. Each helper that needs the device checks for that and
// falls back to a harmless result.
Platform *device() { return Platform::active(); }

// With zero length, dst is returned without calling the library, so neither pointer is touched.
void *hMemmove(void *dst, const void *src, size_t n) { return n ? std::memmove(dst, src, n) : dst; }
void *hMemset(void *dst, int c, size_t n) { return n ? std::memset(dst, c, n) : dst; }
char *hStrcpy(char *dst, const char *src) { return std::strcpy(dst, src); }
char *hStrcat(char *dst, const char *src) { return std::strcat(dst, src); }
int hStrcmp(const char *a, const char *b) { return std::strcmp(a, b); }
size_t hStrlen(const char *s) { return std::strlen(s); }
char *hStrchr(const char *s, int c) { return const_cast<char *>(std::strchr(s, c)); }

// A null string counts as length 0. Counting is in wide units, not bytes.
int hWstrlen(const XRTWChar *s) {
    int n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

// char to wide and back, one byte per unit (Latin-1): lengths stay the same both ways.
XRTWChar *hWiden(const char *src, XRTWChar *dst, int dstBytes) {
    // dstBytes is in bytes. If there is no room for even one unit (the terminator), the buffer is
    // left untouched.
    if (!dst || dstBytes < static_cast<int>(sizeof(XRTWChar))) return dst;
    // Capacity in units minus the terminator. With the two-byte unit the tests use, 8 bytes give 4
    // units, so 3 chars are copied before the terminator.
    size_t room = static_cast<size_t>(dstBytes) / sizeof(XRTWChar) - 1;
    size_t i = 0;
    if (src)
        for (; i < room && src[i]; ++i) dst[i] = static_cast<unsigned char>(src[i]);
    dst[i] = 0;
    return dst;
}

char *hNarrow(const XRTWChar *src, char *dst, int dstBytes) {
    if (!dst || dstBytes < 1) return dst;
    size_t room = static_cast<size_t>(dstBytes) - 1;
    size_t i = 0;
    if (src)
        for (; i < room && src[i]; ++i) dst[i] = src[i] < 0x100 ? static_cast<char>(src[i]) : '?';
    dst[i] = 0;
    return dst;
}

// Without an active platform this returns null. Otherwise the block comes from the tracked heap,
// charged to the module running now.
void *hMalloc(size_t n) {
    Platform *p = device();
    return p ? p->heap().allocate(n, p->currentModule()) : nullptr;
}

void hFree(void *block) {
    if (Platform *p = device()) p->heap().release(block);
}

void *hRealloc(void *block, size_t n) {
    Platform *p = device();
    return p ? p->heap().reallocate(block, n, p->currentModule()) : nullptr;
}

// The three arguments are ignored and the same constant is always returned.
uint32_t hPlatformVersion(void *, void *, void *) { return 0x03010000; }

int hAtoi(const char *s) { return s ? std::atoi(s) : 0; }

// NaN is never equal, even to itself. Otherwise the tolerance is 10 to the minus digits, e.g.
// digits 3 gives 0.001, so 1.0001 and 1.0002 match but 1.01 and 1.02 do not. A negative digits
// value clamps to a tolerance of 1.
XRTBool hDoubleEqual(double a, double b, int digits) {
    if (std::isnan(a) || std::isnan(b)) return 0;
    if (a == b) return 1;
    if (digits < 0) digits = 0;
    return std::fabs(a - b) < std::pow(10.0, -digits) ? 1 : 0;
}

void hDbgprintf(const char *fmt, ...) {
    Platform *p = device();
    if (!p || !fmt) return;
    // Text past 1023 characters is cut off by vsnprintf before it reaches the trace.
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    p->trace().traceCall(text);
}

void hRandomFill(void *buf, int size) {
    Platform *p = device();
    if (!p || !buf || size <= 0) return;
    auto *bytes = static_cast<uint8_t *>(buf);
    // Each byte is the low eight bits of a separate draw from the platform's generator.
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(p->random()() & 0xFF);
}

uint32_t hUptimeMs() {
    Platform *p = device();
    // The loop's millisecond clock cut to 32 bits, so the value wraps after 2^32 ms (about 49.7
    // days).
    return p ? static_cast<uint32_t>(p->loop().now()) : 0;
}

void hCurrentDate(uint32_t secs, XRTDateTime *out) {
    if (!out) return;
    Platform *p = device();
    // A nonzero secs counts from the device epoch and is shifted by kDeviceEpochOffset to Unix
    // seconds. Zero means now: the platform's device time, or the host time when no platform is
    // active.
    std::time_t t =
        secs ? static_cast<std::time_t>(secs) + kDeviceEpochOffset : (p ? p->deviceTime() : std::time(nullptr));
    std::tm tm{};
    gmtime_r(&t, &tm);
    out->year = static_cast<uint16_t>(tm.tm_year + 1900);
    out->month = static_cast<uint16_t>(tm.tm_mon + 1);
    out->day = static_cast<uint16_t>(tm.tm_mday);
    out->hour = static_cast<uint16_t>(tm.tm_hour);
    out->minute = static_cast<uint16_t>(tm.tm_min);
    out->second = static_cast<uint16_t>(tm.tm_sec);
    // Shifts the week to start on Monday: Sunday (0) becomes 6, Monday (1) becomes 0, Thursday (4)
    // becomes 3.
    out->weekDay = static_cast<uint16_t>((tm.tm_wday + 6) % 7); // tm counts from Sunday
}

const XRTAppletRecord *hCurrentApplet() {
    // One static record shared by every caller. Each call overwrites it, so a pointer kept from an
    // earlier call sees the newest value.
    static XRTAppletRecord record;
    Platform *p = device();
    record.reserved = 0;
    record.clsId = p ? p->applets().active() : 0;
    return &record;
}

long hStrtol(const char *s, char **end, int base) { return std::strtol(s, end, base); }
int hStrncmp(const char *a, const char *b, size_t n) { return std::strncmp(a, b, n); }
int hStricmp(const char *a, const char *b) { return strcasecmp(a, b); }
int hStrnicmp(const char *a, const char *b, size_t n) { return strncasecmp(a, b, n); }
char *hStrstr(const char *hay, const char *needle) { return const_cast<char *>(std::strstr(hay, needle)); }
int hMemcmp(const void *a, const void *b, size_t n) { return n ? std::memcmp(a, b, n) : 0; }

// Returns only -1, 0 or 1, stopping at the first difference, at a terminator both strings share,
// or after n units.
int hWstrncmp(const XRTWChar *a, const XRTWChar *b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (!a[i]) return 0;
    }
    return 0;
}

// The copy lives in the tracked heap and is charged to the running module. It is null for null
// input or when no platform is active.
char *hStrdup(const char *s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    auto *copy = static_cast<char *>(hMalloc(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

// Never returns null: when c is absent the result points at the string's terminator.
char *hStrchrOrEnd(const char *s, int c) {
    while (*s && *s != static_cast<char>(c)) ++s;
    return const_cast<char *>(s);
}

char *hStrlower(char *s) {
    if (s)
        for (char *c = s; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return s;
}

int hSnprintf(char *buf, size_t size, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buf, size, fmt, args);
    va_end(args);
    return n;
}

// Always returns the full source length, so a result of size or more means truncation. A size of 0
// writes nothing.
size_t hStrlcpy(char *dst, const char *src, size_t size) {
    size_t n = std::strlen(src);
    if (size) {
        size_t copy = n < size - 1 ? n : size - 1;
        std::memcpy(dst, src, copy);
        dst[copy] = 0;
    }
    return n;
}

size_t hStrlcat(char *dst, const char *src, size_t size) {
    size_t have = 0;
    while (have < size && dst[have]) ++have;
    // When no terminator is found within size, dst is left untouched and the wanted length is
    // reported as size plus the source length.
    if (have == size) return size + std::strlen(src);
    // Example: "ab" plus "cdef" with size 4. have is 2, strlcpy copies one char into the last 2
    // bytes giving "abc", and it returns 2 + 4 = 6.
    return have + hStrlcpy(dst + have, src, size - have);
}

// Size counts wide units, as the text lengths do.
size_t hWstrlcat(XRTWChar *dst, const XRTWChar *src, size_t size) {
    size_t have = 0;
    while (have < size && dst[have]) ++have;
    size_t n = static_cast<size_t>(hWstrlen(src));
    if (have == size) return size + n;
    // Example: "ab" plus "cdefgh" with size 6. room is 3, the result is "abcde", and the return is
    // 2 + 6 = 8.
    size_t room = size - have - 1;
    size_t copy = n < room ? n : room;
    std::memcpy(dst + have, src, copy * sizeof(XRTWChar));
    dst[have + copy] = 0;
    return have + n;
}

// Labels the block "source:line", with "?" for a null source. A null block or a missing platform
// returns the block unchanged.
void *hSetAllocOrigin(void *block, const char *source, int line) {
    Platform *p = device();
    if (!p || !block) return block;
    std::string origin = source ? source : "?";
    origin += ":" + std::to_string(line);
    return p->heap().label(block, std::move(origin));
}

void hPauseMs(uint32_t ms) {
    // A pause holds the loop: nothing else runs meanwhile, only time passes.
    if (Platform *p = device()) p->loop().clock().advanceBy(ms);
}

// The class is printed as eight hex digits, and the text is capped by the 96-byte buffer.
void hDiagEvent(uint32_t code, XRTClsId cls, uint32_t value) {
    Platform *p = device();
    if (!p) return;
    char text[96];
    std::snprintf(text, sizeof text, "diag_event code=%u class=0x%08X value=%u", code, cls, value);
    p->trace().line(text);
}

// Returns the text after the last '/', or the whole path when it has none, e.g.
// "fs:/~/dir/elk.cfg" gives "elk.cfg".
const char *hPathFileName(const char *path) {
    if (!path) return nullptr;
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Designated, so the compiler holds the entries to the table's order.
const XRTHelpers kHelpers = {
    .memmove = hMemmove,
    .memset = hMemset,
    .strcpy = hStrcpy,
    .strcat = hStrcat,
    .strcmp = hStrcmp,
    .strlen = hStrlen,
    .strchr = hStrchr,
    .wstrlen = hWstrlen,
    .widen = hWiden,
    .narrow = hNarrow,
    .malloc = hMalloc,
    .free = hFree,
    .realloc = hRealloc,
    .platform_version = hPlatformVersion,
    .atoi = hAtoi,
    .double_equal = hDoubleEqual,
    .dbgprintf = hDbgprintf,
    .random_fill = hRandomFill,
    .uptime_ms = hUptimeMs,
    .current_date = hCurrentDate,
    .current_applet = hCurrentApplet,
    .strtol = hStrtol,
    .strncmp = hStrncmp,
    .stricmp = hStricmp,
    .strnicmp = hStrnicmp,
    .strstr = hStrstr,
    .memcmp = hMemcmp,
    .wstrncmp = hWstrncmp,
    .strdup = hStrdup,
    .strchr_or_end = hStrchrOrEnd,
    .strlower = hStrlower,
    .snprintf = hSnprintf,
    .strlcpy = hStrlcpy,
    .strlcat = hStrlcat,
    .wstrlcat = hWstrlcat,
    .set_alloc_origin = hSetAllocOrigin,
    .pause_ms = hPauseMs,
    .diag_event = hDiagEvent,
    .path_file_name = hPathFileName,
};

} // namespace

// Every caller gets the address of the same constant table.
const XRTHelpers *helperTable() { return &kHelpers; }

} // namespace moss
