/*
 * Compares two pictures pixel by pixel over the actual picture's area and counts the mismatches.
 * It also builds a difference picture of the same size. Pixels that lie beyond the reference count
 * as differing.
 */
#include "ImageComparison.h"

#include <cstdlib>

namespace moss::ut {

namespace {

bool close(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kChannelTolerance) return false;
    return true;
}

uint32_t faded(uint32_t c) {
    // 204 + v/5 maps 0 to 204 and 255 to 255.
    auto f = [](uint32_t v) { return 204 + v / 5; };
    return f((c >> 16) & 0xFF) << 16 | f((c >> 8) & 0xFF) << 8 | f(c & 0xFF);
}

} // namespace

Comparison compare(const Picture &actual, const Picture &reference) {
    Comparison result;
    result.sameSize = actual.width == reference.width && actual.height == reference.height;
    result.difference = actual;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const uint32_t a = actual.at(x, y);
            const bool inside = x < reference.width && y < reference.height;
            const bool same = inside && close(a, reference.at(x, y));
            result.difference.pixels[size_t(y) * actual.width + x] = same ? faded(reference.at(x, y)) : 0xFF0000;
            if (!same) ++result.differing;
        }
    // When the sizes differ but every overlapping pixel matched, the count is kept above zero.
    if (!result.sameSize && result.differing == 0) result.differing = 1;
    return result;
}

} // namespace moss::ut
