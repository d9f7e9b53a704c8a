/*
 * Tests the codec against the standard vectors in both directions, a binary round trip with zero
 * and high bytes, and the decoder's handling of blanks, left-out padding and malformed input.
 */
#include "support/Base64.h"

#include <gtest/gtest.h>

namespace {

using moss::support::base64Decode;
using moss::support::base64Encode;

// The test vectors of the encoding's definition, both ways.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<const char *, const char *> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[plain, coded] : vectors) {
        EXPECT_EQ(base64Encode(plain), coded);
        EXPECT_EQ(base64Decode(coded), plain) << coded;
    }
    // Built with an explicit length so that the leading NUL byte is kept.
    const std::string binary("\x00\xff\xfe\x80", 4);
    EXPECT_EQ(base64Decode(base64Encode(binary)), binary);
}

TEST(Base64, DecodingSkipsLineBreaksAndRefusesWhatIsNotBase64) {
    EXPECT_EQ(base64Decode("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(base64Decode(" Zm8 "), "fo");
    EXPECT_EQ(base64Decode("Zm8"), "fo"); // padding left out
    // Each text breaks one rule: a bad character, a lone symbol, a symbol count of 5, data after
    // padding, three pads, data after a pad, and a padded group that is short.
    const char *refused[] = {"Zm9v!", "Z", "Zm9vY", "Zg==Zg==", "Zg===", "Zm8=x", "Zg="};
    for (const char *text : refused) EXPECT_FALSE(base64Decode(text)) << text;
}

} // namespace
