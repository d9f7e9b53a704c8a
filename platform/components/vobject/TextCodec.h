// Transfer encodings and character sets of vObject values: quoted-printable, base64, 8-bit
// charsets declared by CHARSET (converted to and from UTF-8), and UTF-8 <-> UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace moss::vobject {

// Quoted-printable: "=XX" escapes and "=" soft line breaks (already joined by the line reader).
// Malformed escapes are kept as written, so nothing is lost.
std::string decodeQuotedPrintable(std::string_view text);
// Encodes every byte outside printable ASCII (and "="); lines are broken with soft breaks so that
// none is longer than 76 characters after `firstLineUsed` characters of the first line.
std::string encodeQuotedPrintable(std::string_view bytes, size_t firstLineUsed);

// Base64 without whitespace; nullopt when the text holds anything but base64 symbols and padding
// at its end. Missing or surplus padding is accepted, and a single symbol left over (no byte) dropped.
std::optional<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);
std::string stripWhitespace(std::string_view text);

// True for the names that need no conversion ("UTF-8", "US-ASCII", empty).
bool isUtf8Charset(std::string_view charset);
// Converts between a declared charset and UTF-8; nullopt when the charset is unknown or the bytes
// do not convert.
std::optional<std::string> toUtf8(std::string_view bytes, std::string_view charset);
std::optional<std::string> fromUtf8(std::string_view text, std::string_view charset);

// UTF-8 -> UTF-16. Bytes that are not valid UTF-8 become one unit each (their byte value), so
// that any byte string has a wide form; utf16ToUtf8 maps such units back to the same bytes only
// when they came from valid text, which is all the comparisons need.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

} // namespace moss::vobject
