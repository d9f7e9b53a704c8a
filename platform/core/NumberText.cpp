// Decimal and 0x-hexadecimal numbers (see NumberText.h).
#include "core/NumberText.h"

#include <charconv>

namespace moss {

// Strips a 0x or 0X prefix only when at least one character follows it, so "0x" alone is parsed as
// decimal and fails at 'x'. from_chars must then consume every remaining character: "0x1F" with
// max 31 gives 31, while "" and "12a" give nullopt.
std::optional<uint64_t> parseUnsigned(std::string_view text, uint64_t max) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

} // namespace moss
