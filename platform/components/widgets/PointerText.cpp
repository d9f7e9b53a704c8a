/*
 * Reads and rewrites the comma-separated "name=hex" text that pointer events carry. A shared
 * scanner finds one named field and decodes up to eight hex digits as a two's-complement 32-bit
 * value. parsePointerText needs both x and y to succeed. withPosition rebuilds the text with new x
 * and y fields at the front and keeps every other non-empty field in its original order.
 */
#include "PointerText.h"

#include <cstdint>
#include <cstdio>

namespace moss::widgets {

namespace {

// Splits the text at commas and takes the first field that is exactly the name followed by '='.
// With "y=2,x=00000001" and name "x", the scan skips "y=2" and decodes "00000001" as 1. The search
// stops at the first match, so a later duplicate field is never examined.
std::optional<int> hexField(std::string_view text, std::string_view name) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view field = text.substr(at, end - at);
        if (field.size() > name.size() && field.substr(0, name.size()) == name && field[name.size()] == '=') {
            std::string_view digits = field.substr(name.size() + 1);
            // An empty value is rejected, and so is a value of more than eight digits, which would
            // overflow 32 bits; "x=000000001" therefore fails rather than being truncated.
            if (digits.empty() || digits.size() > 8) return std::nullopt;
            uint32_t v = 0;
            for (char c : digits) {
                int d = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
                if (d < 0) return std::nullopt;
                v = v << 4 | uint32_t(d);
            }
            // Reinterprets the bits as signed, so "fffffffd" (0xFFFFFFFD) yields -3.
            return int(int32_t(v));
        }
        at = end + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<PointerPosition> parsePointerText(std::string_view text) {
    auto x = hexField(text, "x"), y = hexField(text, "y");
    if (!x || !y) return std::nullopt;
    return PointerPosition{*x, *y};
}

std::string withPosition(std::string_view text, int x, int y) {
    char head[32];
    // Each value is printed as eight hex digits of its unsigned bit pattern, so -1 becomes
    // "ffffffff", which hexField reads back as -1. The longest head is 22 characters plus the
    // terminator, which fits in 32 bytes.
    std::snprintf(head, sizeof head, "x=%08x,y=%08x,", uint32_t(x), uint32_t(y));
    std::string out = head;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view field = text.substr(at, end - at);
        // Drops empty fields (from doubled or trailing commas) and every existing x or y field, so
        // the result has exactly one of each, at the front. Each kept field gets a trailing comma.
        if (!field.empty() && field.substr(0, 2) != "x=" && field.substr(0, 2) != "y=") {
            out += field;
            out += ',';
        }
        at = end + 1;
    }
    return out;
}

} // namespace moss::widgets
