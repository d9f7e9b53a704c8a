// Pointer event texts.
#include "PointerText.h"

#include <cstring>
#include <string_view>

namespace moss::menu {

namespace {

// Finds the first occurrence of `key` and reads the hex digits right after it. Reading stops at
// the first non-hex character or after 8 digits. For example, "x=00000010," gives 16; "x=zz" gives
// no digits and so nullopt.
std::optional<int> hexField(std::string_view text, std::string_view key) {
    size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    text.remove_prefix(at + key.size());
    int value = 0, digits = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0 || digits == 8) break;
        value = value * 16 + d;
        ++digits;
        // The check comes after each digit, so the value never exceeds 0x7FFF * 16 + 15 and cannot
        // overflow an int.
        if (value > 0x7FFF) return std::nullopt; // beyond any screen
    }
    if (digits == 0) return std::nullopt;
    return value;
}

} // namespace

std::optional<PointerPosition> parsePointerText(const char *text) {
    if (!text) return std::nullopt;
    // strnlen caps the view at 64 characters, so a text that is long or has no terminator is read
    // no further.
    std::string_view view(text, strnlen(text, 64));
    auto x = hexField(view, "x=");
    // y counts only after ",y=", so a text that starts with "y=" yields no y.
    auto y = hexField(view, ",y=");
    if (!x || !y) return std::nullopt;
    return PointerPosition{*x, *y};
}

} // namespace moss::menu
