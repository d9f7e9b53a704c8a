// Comparing a part of the screen with a reference picture. Two pixels match when none of their
// colour channels differs by more than kChannelTolerance; the pictures match when they have the
// same size and every pixel matches. The difference picture shows the reference faded to a fifth
// of its contrast with every differing pixel in pure red, so the faults stand out.
#pragma once

#include "PngImage.h"

namespace moss::ut {

constexpr int kChannelTolerance = 8;

struct Comparison {
    bool sameSize = false;
    size_t differing = 0; // pixels outside the tolerance (all of them when the sizes differ)
    Picture difference;   // size of the actual picture
    bool matches() const { return sameSize && differing == 0; }
};

Comparison compare(const Picture &actual, const Picture &reference);

} // namespace moss::ut
