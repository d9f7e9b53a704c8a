// Key names and codes (see KeyNames.h).
#include "input/KeyNames.h"

#include "core/NumberText.h"

#include <xrt/IShell.h>

#include <cctype>
#include <cstdio>

namespace moss::input {

namespace {

struct NamedKey {
    std::string_view name;
    uint16_t code;
};

// The same table serves both directions; keyName returns the first entry whose code matches.
constexpr NamedKey kNamedKeys[] = {
    {"CLR", XRT_KEY_CLR},   {"END", XRT_KEY_END},     {"SEND", XRT_KEY_SEND}, {"SELECT", XRT_KEY_SELECT},
    {"UP", XRT_KEY_UP},     {"DOWN", XRT_KEY_DOWN},   {"LEFT", XRT_KEY_LEFT}, {"RIGHT", XRT_KEY_RIGHT},
    {"STAR", XRT_KEY_STAR}, {"POUND", XRT_KEY_POUND},
};

// Each char is cast to unsigned char before toupper, since a negative char value is not a valid
// argument to it.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::optional<uint16_t> keyCode(std::string_view text) {
    // A single digit is taken as a digit key before names or numbers are tried, so "7" means the
    // key XRT_KEY_0 + 7 and not the code 7.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return static_cast<uint16_t>(XRT_KEY_0 + (text[0] - '0'));
    for (const NamedKey &k : kNamedKeys)
        if (sameIgnoringCase(text, k.name)) return k.code;
    // Anything else is read as a number capped at UINT16_MAX; the tests show "0x1FFFF" refused.
    auto code = parseUnsigned(text, UINT16_MAX);
    if (!code) return std::nullopt;
    return static_cast<uint16_t>(*code);
}

std::string keyName(uint16_t code) {
    if (code >= XRT_KEY_0 && code < XRT_KEY_0 + 10) return std::string(1, static_cast<char>('0' + (code - XRT_KEY_0)));
    for (const NamedKey &k : kNamedKeys)
        if (k.code == code) return std::string(k.name);
    char hex[8];
    // The buffer holds "0x", four hex digits and the terminator, enough for any 16-bit code, and
    // keyCode reads this form back as the same code.
    std::snprintf(hex, sizeof hex, "0x%04X", code);
    return hex;
}

} // namespace moss::input
