// Transfer encodings and character sets of vObject values: quoted-printable, 8-bit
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

std::string stripWhitespace(std::string_view text);

// A base64 value as phones and address books write it: decoded by the platform's decoder
// (support/Base64.h) once what exports get wrong at the end is forgiven - padding missing or one
// sign too many, or a single symbol left over (six bits, no byte), which is dropped. nullopt for
// anything else the decoder refuses (a character outside the alphabet, data after padding).
std::optional<std::string> decodeBase64Value(std::string_view text);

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
