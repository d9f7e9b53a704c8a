/*
 * Converts vObject value bytes between their transfer encodings and character sets:
 * quoted-printable both ways, lenient base64 decoding, iconv-based conversion between a declared
 * charset and UTF-8, and UTF-8 to and from UTF-16. The functions share no state, and each takes
 * and returns whole values.
 */
#include "TextCodec.h"
#include "core/WideText.h"
#include "support/Base64.h"

#include <cerrno>
#include <iconv.h>
#include <strings.h>

namespace moss::vobject {

namespace {

// Returns -1 for any non-hex character, which decodeQuotedPrintable treats as a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The output buffer starts at four bytes per input byte plus 16, and it doubles whenever iconv
// reports E2BIG, resuming after the bytes already written. Any other iconv error, such as an
// invalid or truncated sequence, fails the whole conversion. An unknown charset fails at
// iconv_open, and empty input returns an empty string.
std::optional<std::string> convert(std::string_view bytes, const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.resize(bytes.size() * 4 + 16);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = bytes.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                size_t used = out.size() - outLeft;
                out.resize(out.size() * 2);
                dst = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

// An escape needs two characters after "=": "=41" gives "A", while "=G1" and a final "=4" are
// copied as written. A single "=" as the last byte is dropped.
std::string decodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '=' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        if (c == '=' && i + 1 == text.size()) break; // a soft break at the very end
        out.push_back(c);
    }
    return out;
}

// The column count starts at firstLineUsed, and a soft break goes before any piece that would pass
// column 75. With the trailing "=", no line therefore exceeds 76. Example: with firstLineUsed 70,
// four plain bytes fill to 74; a line feed, escaped as "=0A", would reach 77, so "=\r\n" comes
// first and the escape opens the new line at column 3. An escape is never split.
std::string encodeQuotedPrintable(std::string_view bytes, size_t firstLineUsed) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    size_t column = firstLineUsed;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::string piece;
        bool plain = c >= 33 && c <= 126 && c != '=';
        // A space or tab is plain except at the end, where a reader might strip it.
        if ((c == ' ' || c == '\t') && i + 1 < bytes.size()) plain = true;
        if (plain) {
            piece.assign(1, static_cast<char>(c));
        } else {
            piece = {'=', hex[c >> 4], hex[c & 15]};
        }
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    }
    return out;
}

std::string stripWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

// Whitespace left by folded lines is removed first. Every trailing "=" is then stripped, so the
// decoder always sees unpadded input. A length of 4n+1 symbols leaves six spare bits, so the last
// symbol is dropped: "QUJDR" (5 symbols) becomes "QUJD".
std::optional<std::string> decodeBase64Value(std::string_view text) {
    std::string symbols = stripWhitespace(text);
    while (!symbols.empty() && symbols.back() == '=') symbols.pop_back();
    if (symbols.size() % 4 == 1) symbols.pop_back();
    return support::base64Decode(symbols);
}

bool isUtf8Charset(std::string_view charset) {
    // The copy supplies the NUL terminator that strcasecmp needs. An empty charset, meaning none
    // was declared, counts as UTF-8.
    std::string c(charset);
    return c.empty() || strcasecmp(c.c_str(), "UTF-8") == 0 || strcasecmp(c.c_str(), "UTF8") == 0 ||
           strcasecmp(c.c_str(), "US-ASCII") == 0 || strcasecmp(c.c_str(), "ASCII") == 0;
}

std::optional<std::string> toUtf8(std::string_view bytes, std::string_view charset) {
    // Names accepted by isUtf8Charset pass through without any validation. Only other charsets go
    // through iconv, and only those can fail.
    if (isUtf8Charset(charset)) return std::string(bytes);
    return convert(bytes, "UTF-8", std::string(charset).c_str());
}

std::optional<std::string> fromUtf8(std::string_view text, std::string_view charset) {
    if (isUtf8Charset(charset)) return std::string(text);
    return convert(text, std::string(charset).c_str(), "UTF-8");
}

// After each decoded code point the scan skips its full length. A byte that does not decode is
// kept as one unit and the scan moves on by a single byte, so a stray 0xE9 byte becomes U+00E9.
std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        if (const std::optional<char32_t> cp = moss::decodeUtf8(text, i, length)) {
            moss::appendUtf16(out, *cp);
            i += length;
        } else {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
            ++i;
        }
    }
    return out;
}

// Unpaired surrogates are kept rather than rejected, so every UTF-16 input converts.
std::string utf16ToUtf8(std::u16string_view text) { return moss::utf16ToUtf8(text, moss::UnpairedSurrogates::Keep); }

} // namespace moss::vobject
