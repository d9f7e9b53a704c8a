// Wide-text conversions (see WideText.h).
#include "core/WideText.h"

namespace moss {

// The lead byte chooses the payload bits and the follow count, and each follow byte must be
// 10xxxxxx and adds six bits. For E2 82 AC, the value goes 0x2, then 0x82, then 0x20AC.
std::optional<char32_t> decodeUtf8(std::string_view text, size_t at, size_t &length) {
    // Reset first so every refusal leaves length at 0.
    length = 0;
    if (at >= text.size()) return std::nullopt;
    const unsigned char c = static_cast<unsigned char>(text[at]);
    char32_t cp;
    size_t extra;
    if (c < 0x80) {
        cp = c;
        extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        return std::nullopt;
    }
    // The last follow byte must lie inside text: "\xE2\x82" at 0 gives 0 + 2 >= 2, so it is
    // refused.
    if (at + extra >= text.size()) return std::nullopt; // truncated sequence
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(text[at + k]);
        if ((cc & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past the Unicode range are not text.
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    // minimum[extra] is the smallest value that needs that many follow bytes; "\xC0\xAF" decodes
    // to 0x2F, below 0x80, and is refused.
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    length = extra + 1;
    return cp;
}

// U+1F600 minus 0x10000 is 0xF600, which splits into high unit 0xD83D and low unit 0xDC00 + 0x200.
// Lower values, lone surrogates included, pass through as one unit.
void appendUtf16(std::u16string &out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Surrogate values are not rejected, which Keep relies on: 0xD800 becomes ED A0 80.
void appendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::optional<std::u16string> utf8ToUtf16(std::string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        const std::optional<char32_t> cp = decodeUtf8(text, i, length);
        // One malformed sequence anywhere rejects the whole text; there is no partial result.
        if (!cp) return std::nullopt;
        appendUtf16(out, *cp);
        i += length;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text, UnpairedSurrogates unpaired) {
    std::string out;
    // A lower bound only, since every unit yields at least one byte.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Merges only a high unit directly followed by a low unit: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF && unpaired == UnpairedSurrogates::Replace) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

// A null pointer counts as length 0.
size_t wideLength(const XRTWChar *text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

} // namespace moss
