// The screen as a terminal can show it: the text layer laid out on a grid of character cells
// (one cell per glyph cell of the device font), in a frame the size of the device screen. Lines of
// text stack row after row; one that stands apart from the line above keeps its place on the
// screen. Rows holding an inverted (selected) text are marked with '>' in the left margin, and the
// selected text itself is set in brackets ("[No]") where the cells beside it are free.
#pragma once

#include <string>

namespace moss {
class Screen;
}

namespace moss::input {

std::string renderScreenText(const Screen &screen);

} // namespace moss::input
