/*
 * Builds the two fixed test movies with SwfWriter. Each movie defines all its shapes and buttons
 * first, so their ids run from 1 in call order, then places them at depths, where higher depths
 * draw on top, and ends each frame with showFrame() before finish() encodes the file.
 */
#include "TestMovies.h"

#include "SwfWriter.h"

namespace moss::swfgen {

namespace {

// Starts at the rightmost point and uses the bounding square's corners as controls: disc(44, 55,
// 18) starts at (62, 55) and first curves via (62, 73) to (44, 73).
std::vector<PathStep> disc(double cx, double cy, double r)
{
    // Four quadratic arcs.
    return {{PathStep::MoveTo, cx + r, cy},
            {PathStep::CurveTo, cx, cy + r, cx + r, cy + r},
            {PathStep::CurveTo, cx - r, cy, cx - r, cy + r},
            {PathStep::CurveTo, cx, cy - r, cx - r, cy - r},
            {PathStep::CurveTo, cx + r, cy, cx + r, cy - r}};
}

} // namespace

std::vector<uint8_t> positionTestMovie()
{
    SwfWriter w(88, 110, 12.0);
    w.background({0xDD, 0xEE, 0xFF});
    // Fill alpha 0 leaves only the 1-pixel dark stroke, drawn as a border inset by one pixel.
    const uint16_t frame = w.shape({{PathStep::MoveTo, 1, 1},
                                    {PathStep::LineTo, 87, 1},
                                    {PathStep::LineTo, 87, 109},
                                    {PathStep::LineTo, 1, 109},
                                    {PathStep::LineTo, 1, 1}},
                                   {0xDD, 0xEE, 0xFF, 0}, 1.0, {0x30, 0x30, 0x30});
    const uint16_t square = w.rectangle(6, 6, 24, 24, {0xD0, 0x20, 0x20});
    const uint16_t ring = w.shape(disc(44, 55, 18), {0x20, 0xA0, 0x40});
    const uint16_t triangle = w.shape({{PathStep::MoveTo, 82, 104},
                                       {PathStep::LineTo, 52, 104},
                                       {PathStep::LineTo, 82, 74},
                                       {PathStep::LineTo, 82, 104}},
                                      {0x20, 0x40, 0xC0});
    w.place(1, frame);
    w.place(2, square);
    w.place(3, ring);
    w.place(4, triangle);
    w.showFrame();
    return w.finish(false);
}

std::vector<uint8_t> touchButtonsMovie()
{
    SwfWriter w(176, 117, 12.0);
    w.background({0xF0, 0xF0, 0xF0});
    const uint16_t bar = w.rectangle(0, 0, 176, 20, {0x40, 0x40, 0x48});
    const uint16_t up = w.rectangle(0, 0, 50, 26, {0x40, 0x60, 0xA0});
    const uint16_t over = w.rectangle(0, 0, 50, 26, {0x70, 0xB0, 0xF0});
    const uint16_t down = w.rectangle(0, 0, 50, 26, {0x18, 0x28, 0x58});
    const uint16_t mark = w.rectangle(0, 0, 50, 4, {0xFF, 0xC0, 0x00});
    // kUp | kHit makes the up rectangle the hit area as well; the right button also shows a bar 22
    // pixels lower while pressed and jumps to frame 1.
    const uint16_t left = w.button({{kUp | kHit, up}, {kOver, over}, {kDown, down}});
    const uint16_t right = w.button({{kUp | kHit, up}, {kOver, over}, {kDown, down}, {kDown, mark, 0, 22}}, 1);
    const uint16_t lamp = w.shape(disc(160, 10, 6), {0x30, 0xE0, 0x50});
    w.place(1, bar);
    w.place(2, left, 16, 86);
    w.place(3, right, 110, 86);
    w.stop();
    w.showFrame();
    // Placed after the first showFrame(), so the lamp appears only in the second frame.
    w.place(4, lamp);
    w.stop();
    w.showFrame();
    return w.finish(true);
}

} // namespace moss::swfgen
