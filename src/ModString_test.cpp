// The string and formatting routines newer-kind modules carry.
#include <mod/ModString.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

TEST(ModFormat, AgreesWithTheStandardFormatter)
{
    struct Case {
        const char *fmt;
        int i;
        const char *s;
    };
    // Each format takes (int, string) or just one of them; compared with the host's snprintf.
    const Case ints[] = {{"%d", -42, nullptr},      {"%5d|", 42, nullptr}, {"%-5d|", 42, nullptr},
                         {"%05d", -42, nullptr},    {"%+d", 7, nullptr},   {"% d", 7, nullptr},
                         {"%.3d", 5, nullptr},      {"%x", 255, nullptr},  {"%#X", 255, nullptr},
                         {"%08x", 0xbeef, nullptr}, {"%c!", 'A', nullptr}, {"%d", INT_MIN, nullptr},
                         {"%.0d|", 0, nullptr},     {"%u", -1, nullptr},   {"100%%", 0, nullptr}};
    // Each int case passes one int even where the format uses none, as in "100%%"; both formatters
    // ignore extra arguments.
    for (const auto &c : ints) {
        char mine[64], theirs[64];
        int a = mod_snprintf(mine, sizeof mine, c.fmt, c.i);
        int b = std::snprintf(theirs, sizeof theirs, c.fmt, c.i);
        EXPECT_STREQ(mine, theirs) << c.fmt;
        // Return values must match too, since both answer the length of the full formatted text.
        EXPECT_EQ(a, b) << c.fmt;
    }
    const Case texts[] = {{"%s", 0, "abc"}, {"%6s|", 0, "abc"}, {"%-6s|", 0, "abc"}, {"%.2s", 0, "abc"}};
    // Text cases compare only the output, not the returned length.
    for (const auto &c : texts) {
        char mine[64], theirs[64];
        mod_snprintf(mine, sizeof mine, c.fmt, c.s);
        std::snprintf(theirs, sizeof theirs, c.fmt, c.s);
        EXPECT_STREQ(mine, theirs) << c.fmt;
    }
    char buf[32];
    // A star takes its width or precision from the argument list before the value: precision 2
    // cuts "xyz" to "xy", and width 4 pads 7 to "   7".
    mod_snprintf(buf, sizeof buf, "%.*s|%*d", 2, "xyz", 4, 7);
    EXPECT_STREQ(buf, "xy|   7");
    // A null string argument is checked against fixed text rather than against the host's
    // snprintf.
    mod_snprintf(buf, sizeof buf, "%s", static_cast<const char *>(nullptr));
    EXPECT_STREQ(buf, "(null)");
    // A trailing lone percent sign is copied as it stands.
    mod_snprintf(buf, sizeof buf, "50%");
    EXPECT_STREQ(buf, "50%");
}

TEST(ModFormat, NeverWritesPastTheBuffer)
{
    char buf[8];
    std::memset(buf, 'z', sizeof buf);
    // Size 5 keeps four characters and the terminator, and 9 is the length of "abcdef-12".
    EXPECT_EQ(mod_snprintf(buf, 5, "%s-%d", "abcdef", 12), 9); // full length is still answered
    EXPECT_STREQ(buf, "abcd");
    // buf[5] keeps its fill byte, so nothing beyond the given size was touched; buf[4] holds the
    // terminator.
    EXPECT_EQ(buf[5], 'z');
    EXPECT_EQ(mod_snprintf(nullptr, 0, "%d", 12345), 5); // size query
    // The 'a' expected next was written by the first call, so a size-0 call must leave buf as it
    // was.
    EXPECT_EQ(mod_snprintf(buf, 0, "x"), 1);
    EXPECT_EQ(buf[0], 'a'); // untouched with size 0
}

TEST(ModString, BoundedCopyAndConcatenation)
{
    struct Case {
        const char *start;
        const char *add;
        size_t size;
        const char *copyResult;
        size_t copyLength;
        const char *catResult;
        size_t catLength;
    };
    const Case cases[] = {
        {"ab", "cde", 8, "cde", 3, "abcde", 5},
        {"ab", "cde", 4, "cde", 3, "abc", 5}, // truncated: the full length is answered
        {"ab", "cde", 1, "", 3, "", 4},       // size 1: only the terminator fits... and "ab" did not
    };
    for (const auto &c : cases) {
        char buf[16];
        EXPECT_EQ(mod_strlcpy(buf, c.add, c.size), c.copyLength);
        EXPECT_STREQ(buf, c.copyResult);
        // Refills buf with the start text, so the concatenation begins from it and not from the
        // copy's result.
        std::strcpy(buf, c.start);
        // Concatenation is checked only when start and its terminator fit in size, so the size-1
        // row's cat fields are never reached.
        if (c.size > std::strlen(c.start)) {
            EXPECT_EQ(mod_strlcat(buf, c.add, c.size), c.catLength);
            EXPECT_STREQ(buf, c.catResult);
        }
    }
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // With no terminator within 4 bytes, the answer is size plus the source length, 4+2.
    EXPECT_EQ(mod_strlcat(unterminated, "xy", sizeof unterminated), 6u); // left alone
    EXPECT_EQ(unterminated[3], 'd');
}

TEST(ModString, ComparisonsAndSearches)
{
    EXPECT_EQ(mod_stricmp("Hello", "hELLO"), 0);
    EXPECT_LT(mod_stricmp("abc", "abd"), 0);
    // Only the first 7 bytes count, so the "/x" after them is ignored.
    EXPECT_EQ(mod_strnicmp("PinType", "pinTYPE/x", 7), 0);
    EXPECT_GT(mod_strcmp("b", "a"), 0);
    EXPECT_LT(mod_strcmp("a", "ab"), 0);
    EXPECT_GT(mod_strcmp("\xff", "a"), 0); // bytes compare unsigned
    EXPECT_EQ(mod_strncmp("abcx", "abcy", 3), 0);
    EXPECT_STREQ(mod_strstr("3=true", "true"), "true");
    // The search is case-sensitive.
    EXPECT_EQ(mod_strstr("3=TRUE", "true"), nullptr);
    EXPECT_STREQ(mod_strchr("a=b", '='), "=b");
    EXPECT_TRUE(mod_startswith("elk:Platform", "elk:"));
    EXPECT_TRUE(mod_endswith("pin.ini", ".ini"));
    // A suffix longer than the text never matches.
    EXPECT_FALSE(mod_endswith("ini", "pin.ini"));
}

TEST(ModString, DecimalConversionReportsOverflow)
{
    struct Case {
        const char *text;
        int32_t value;
        int overflow;
        size_t consumed;
    };
    const Case cases[] = {
        {"42", 42, 0, 2},
        {"  -17x", -17, 0, 5},
        {"+5", 5, 0, 2},
        {"abc", 0, 0, 0},
        {"", 0, 0, 0},
        {"-", 0, 0, 0},
        {"2147483647", INT32_MAX, 0, 10},
        {"2147483648", INT32_MAX, 1, 10},
        {"-2147483648", INT32_MIN, 0, 11},
        {"-2147483649", INT32_MIN, 1, 11},
        {"99999999999999999999", INT32_MAX, 1, 20},
    };
    for (const auto &c : cases) {
        const char *end = nullptr;
        // Preset to -1 so that each case proves the routine writes the flag.
        int overflow = -1;
        EXPECT_EQ(mod_strtoi32(c.text, &end, &overflow), c.value) << c.text;
        EXPECT_EQ(overflow, c.overflow) << c.text;
        // Consumed counts whitespace and sign too: "  -17x" gives 5, stopping at the x.
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    }
    // Conversion stops at the first non-digit.
    EXPECT_EQ(mod_atoi("12ab"), 12);
}

TEST(ModString, LayoutCopy)
{
    const uint8_t src[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t dst[7] = {};
    // L, S and B cover 4+2+1 = 7 bytes, and the swap order reverses each field.
    EXPECT_EQ(mod_layout_copy(dst, src, "LSB", MOD_LAYOUT_SWAP_ORDER), 7);
    const uint8_t swapped[7] = {4, 3, 2, 1, 6, 5, 7};
    EXPECT_EQ(std::memcmp(dst, swapped, 7), 0);
    uint32_t words[5] = {};
    const uint32_t record[5] = {1, 2, 3, 4, 5};
    // Same order copies five 4-byte fields byte for byte, 20 bytes in all.
    EXPECT_EQ(mod_layout_copy(words, record, "LLLLL", MOD_LAYOUT_SAME_ORDER), 20);
    EXPECT_EQ(words[4], 5u);
    EXPECT_EQ(mod_layout_copy(dst, src, "LQ", MOD_LAYOUT_SAME_ORDER), -1); // unknown letter: nothing copied
}

} // namespace
