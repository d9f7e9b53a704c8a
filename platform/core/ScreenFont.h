// The device's built-in bitmap font: printable ASCII in 5x7 glyphs on a 6x8 cell. Characters
// outside printable ASCII draw as '?'.
#pragma once

#include <cstdint>

namespace moss {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kCellWidth = 6;  // glyph plus one column of spacing
constexpr int kCellHeight = 9; // glyph plus one row above and one below

// Seven rows, top first; bit 4 of each row is the leftmost pixel.
const uint8_t *glyphRows(char16_t c);

} // namespace moss
