// The movies of the Flash widget suite, made by the project's own writer.
#pragma once

#include <cstdint>
#include <vector>

namespace moss::swfgen {

// 88 x 110 pixels, one frame: a pale field with a red square near the top-left corner, a green
// disc in the middle and a blue triangle near the bottom-right corner. Uncompressed.
std::vector<uint8_t> positionTestMovie();

// 176 x 117 pixels: two buttons along the bottom (the right one covers (132, 102)); releasing the
// right one goes to the second frame, which lights a green lamp in the top-right corner. Both
// frames stop. Compressed.
std::vector<uint8_t> touchButtonsMovie();

} // namespace moss::swfgen
