// Conversions between the platform's 16-bit wide text and host strings.
#pragma once

#include <xrt/XRTBase.h>

#include <optional>
#include <string>
#include <string_view>

namespace moss {

// UTF-8 (as the host and the .mif files write text) to UTF-16; nullopt for malformed UTF-8.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
// Length of a terminated wide text.
size_t wideLength(const XRTWChar *text);

} // namespace moss
