/*
 * Turns a resume record's little-endian index at bytes 4 to 7 into a case number; index 2 gives 3.
 */
#include "ElkFiles.h"

namespace moss::elklog {

std::optional<uint32_t> caseInProgress(std::string_view record) {
    if (record.size() < 8) return std::nullopt;
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(record[i])); };
    return (b(4) | b(5) << 8 | b(6) << 16 | b(7) << 24) + 1;
}

} // namespace moss::elklog
