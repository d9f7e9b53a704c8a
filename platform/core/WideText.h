// Conversions between the platform's 16-bit wide text and host strings.
#pragma once

#include <xrt/XRTBase.h>

#include <optional>
#include <string>
#include <string_view>

namespace moss {

// UTF-8 (as the host and the .mif files write text) to UTF-16; nullopt for malformed UTF-8.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
// What UTF-16 to UTF-8 makes of a surrogate without its partner: U+FFFD, or the unit encoded as if
// it were a code point (so that a unit made from a stray byte can be told apart).
enum class UnpairedSurrogates { Replace, Keep };
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD unless asked to keep them.
std::string utf16ToUtf8(std::u16string_view text, UnpairedSurrogates unpaired = UnpairedSurrogates::Replace);

// The pieces of both conversions. decodeUtf8 reads the sequence at `at`: its code point and its
// length in bytes, or nullopt where the bytes there are not UTF-8 (a bad lead or follow byte, a cut
// sequence, an overlong form, a surrogate, a value past U+10FFFF).
std::optional<char32_t> decodeUtf8(std::string_view text, size_t at, size_t &length);
void appendUtf8(std::string &out, char32_t cp);
void appendUtf16(std::u16string &out, char32_t cp);
// Length of a terminated wide text.
size_t wideLength(const XRTWChar *text);

} // namespace moss
