// Base64 (the standard alphabet, "=" padding) for every part of the simulator that needs it: the
// Java manager's signatures and certificates, the report's embedded pictures, vObject values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace moss::support {

// The padded encoding, without line breaks.
std::string base64Encode(std::string_view bytes);

// The bytes of `text`. Blanks, tabs and line breaks anywhere are skipped; padding may be left out,
// but where it is written it must be right and must end the text. nullopt for anything else (a
// character outside the alphabet, a lone last symbol, data after padding).
std::optional<std::string> base64Decode(std::string_view text);

} // namespace moss::support
