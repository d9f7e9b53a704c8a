// The helper table's entries whose bounds, conversions or clock readings a module relies on.
#include "core/HelperTable.h"

#include "core/Platform.h"
#include "testing/TestDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace moss {
namespace {

// All tests reach the helpers through the one shared table, as a loaded module would.
const XRTHelpers &h = *helperTable();

TEST(HelperTable, BoundedCopiesNeverOverrunAndReportTheWantedLength) {
    struct Case {
        const char *dst;
        const char *src;
        size_t size;
        const char *expect;
        size_t returned;
    } cats[] = {
        {"ab", "cdef", 8, "abcdef", 6},
        {"ab", "cdef", 4, "abc", 6},
        {"ab", "cdef", 3, "ab", 6},
        {"abcd", "xy", 2, "abcd", 4}, // no terminator within size: left alone
    };
    for (const Case &c : cats) {
        char buf[16] = {};
        std::strcpy(buf, c.dst);
        EXPECT_EQ(h.strlcat(buf, c.src, c.size), c.returned) << c.dst << "+" << c.src << "/" << c.size;
        EXPECT_STREQ(buf, c.expect);
    }
    char small[4];
    // The result is the full length 8 even though only three chars and the terminator fit.
    EXPECT_EQ(h.strlcpy(small, "Platform", sizeof small), 8u);
    EXPECT_STREQ(small, "Pla");

    XRTWChar wide[6] = u"ab";
    EXPECT_EQ(h.wstrlcat(wide, u"cdefgh", 6), 8u); // size in units
    EXPECT_EQ(std::u16string(wide), u"abcde");
}

TEST(HelperTable, WidenAndNarrowKeepOneUnitPerByteWithinTheBuffer) {
    XRTWChar wide[4];
    h.widen("Hello", wide, sizeof wide); // 8 bytes: three units and the terminator
    EXPECT_EQ(std::u16string(wide), u"Hel");
    // Bytes above 0x7F widen to units of the same value.
    h.widen("\xE9t\xE9", wide, sizeof wide);
    EXPECT_EQ(std::u16string(wide), u"été");
    char narrow[4];
    // The unit above 0xFF turns into '?', and the 4-byte buffer then holds only three chars.
    h.narrow(u"a\u20ACbcd", narrow, sizeof narrow);
    EXPECT_STREQ(narrow, "a?b");
    XRTWChar untouched[2] = {u'x', u'y'};
    h.widen("abc", untouched, 1); // no room even for a terminator
    EXPECT_EQ(untouched[0], u'x');
    EXPECT_EQ(h.wstrlen(u"four"), 4);
}

TEST(HelperTable, SmallHelpers) {
    EXPECT_TRUE(h.double_equal(1.0001, 1.0002, 3));
    EXPECT_FALSE(h.double_equal(1.01, 1.02, 3));
    char word[] = "MiXeD";
    EXPECT_STREQ(h.strlower(word), "mixed");
    EXPECT_EQ(*h.strchr_or_end("abc", 'z'), '\0');
    EXPECT_STREQ(h.path_file_name("fs:/~/dir/elk.cfg"), "elk.cfg");
    EXPECT_EQ(h.stricmp("ELK", "elk"), 0);
    EXPECT_GT(h.platform_version(nullptr, nullptr, nullptr), 0x0200FFFFu);
}

TEST(HelperTable, TimeAndMemoryComeFromTheActivePlatform) {
    testing::FixtureDevice device;
    // Booting makes this platform the active one, which the helpers reach through
    // Platform::active().
    auto booted = testing::boot(testing::testOptions(device.root()));
    Platform &p = *booted->platform;

    XRTDateTime dt{};
    h.current_date(0, &dt); // the fixed test start: 2026-01-01 00:00:00, a Thursday
    EXPECT_EQ(dt.year, 2026);
    EXPECT_EQ(dt.month, 1);
    EXPECT_EQ(dt.day, 1);
    EXPECT_EQ(dt.weekDay, 3);
    // The pause moves the loop clock ahead by 61000 ms without running anything, so uptime and the
    // date both move by 61 seconds.
    h.pause_ms(61000);
    EXPECT_EQ(h.uptime_ms(), 61000u);
    h.current_date(0, &dt);
    EXPECT_EQ(dt.minute, 1);
    EXPECT_EQ(dt.second, 1);
    h.current_date(86400 + 3600, &dt); // seconds from the device epoch, 1980-01-01
    EXPECT_EQ(dt.year, 1980);
    EXPECT_EQ(dt.day, 2);
    EXPECT_EQ(dt.hour, 1);

    auto *block = static_cast<uint8_t *>(h.set_alloc_origin(h.malloc(32), "Mine.c", 7));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(block[i], 0);
    EXPECT_EQ(p.heap().blockInfo(block)->origin, "Mine.c:7");
    // A null block is handed back as is, with nothing labelled.
    EXPECT_EQ(h.set_alloc_origin(nullptr, "Mine.c", 8), nullptr);
    char *copy = h.strdup("text");
    EXPECT_STREQ(copy, "text");
    h.free(copy);
    h.free(block);
    // Both blocks, including the strdup copy, came from the tracked heap, so freeing them brings
    // live bytes back to zero.
    EXPECT_EQ(p.heap().liveBytes(), 0u);
}

} // namespace
} // namespace moss
