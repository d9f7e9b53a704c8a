// The UTF-8 / UTF-16 conversions the platform and the vObject codec share.
#include "core/WideText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace moss {
namespace {

// Every case decodes at offset 0. length starts at 99 so refusals prove the reset to 0. For "past
// the Unicode range", F4 90 80 80 decodes to 0x110000, above 0x10FFFF.
TEST(WideText, Utf8SequencesDecodeOrAreRefusedWithTheirLength) {
    struct Case {
        const char *what;
        std::string bytes;
        std::optional<char32_t> cp;
        size_t length;
    } cases[] = {
        {"ASCII", "A", U'A', 1},
        {"two bytes", "\xC3\xA9", U'\u00E9', 2},
        {"three bytes", "\xE2\x82\xAC", U'\u20AC', 3},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"highest code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
        {"past the Unicode range", "\xF4\x90\x80\x80", std::nullopt, 0},
        {"overlong two bytes", "\xC0\xAF", std::nullopt, 0},
        {"overlong three bytes", "\xE0\x80\xAF", std::nullopt, 0},
        {"overlong four bytes", "\xF0\x80\x80\xAF", std::nullopt, 0},
        {"encoded surrogate", "\xED\xA0\x80", std::nullopt, 0},
        {"cut sequence", "\xE2\x82", std::nullopt, 0},
        {"bad follow byte", "\xE2\x41\xAC", std::nullopt, 0},
        {"lone follow byte", "\x80", std::nullopt, 0},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        size_t length = 99;
        EXPECT_EQ(decodeUtf8(c.bytes, 0, length), c.cp);
        EXPECT_EQ(length, c.length);
    }
    size_t length = 99;
    // at equal to the size is refused before any byte is read.
    EXPECT_EQ(decodeUtf8("A", 1, length), std::nullopt); // past the end
    EXPECT_EQ(length, 0u);
}

TEST(WideText, WholeTextsConvertBothWays) {
    EXPECT_EQ(utf8ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80"), std::u16string(u"a\u00E9\U0001F600"));
    // 0xFF matches no lead-byte pattern, so the whole text is refused.
    EXPECT_EQ(utf8ToUtf16("ab\xFF"), std::nullopt);
    EXPECT_EQ(utf16ToUtf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

// Keep encodes each lone unit as three bytes, so 0xD800 becomes ED A0 80. A high unit at the end
// has no next unit to pair with.
TEST(WideText, UnpairedSurrogatesAreReplacedOrKeptAsAsked) {
    struct Case {
        const char *what;
        std::u16string units;
        std::string replaced;
        std::string kept;
    } cases[] = {
        {"lone high", std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx", "\xED\xA0\x80x"},
        {"lone low", u"x" + std::u16string(1, char16_t(0xDC01)), "x\xEF\xBF\xBD", "x\xED\xB0\x81"},
        {"high at the end", u"x" + std::u16string(1, char16_t(0xDBFF)), "x\xEF\xBF\xBD", "x\xED\xAF\xBF"},
        {"pair", std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf16ToUtf8(c.units), c.replaced);
        EXPECT_EQ(utf16ToUtf8(c.units, UnpairedSurrogates::Keep), c.kept);
    }
}

} // namespace
} // namespace moss
