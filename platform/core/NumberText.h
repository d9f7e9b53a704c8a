// Numbers as testers and module information files write them: decimal, or hexadecimal behind
// "0x" (either letter case).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace moss {

// The whole text as an unsigned number no larger than `max`; nullopt for anything else (empty,
// signs, blanks, trailing characters, too large).
std::optional<uint64_t> parseUnsigned(std::string_view text, uint64_t max = UINT64_MAX);

} // namespace moss
