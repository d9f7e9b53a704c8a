// Drawing the screen's text layer as text (see ScreenTextView.h).
#include "ScreenTextView.h"

#include "core/Screen.h"
#include "core/ScreenFont.h"

#include <algorithm>
#include <vector>

namespace moss::input {

std::string renderScreenText(const Screen &screen) {
    const int columns = std::max(1, screen.width() / kCellWidth);
    const int rows = std::max(1, screen.height() / kCellHeight);
    std::vector<std::string> grid(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), ' '));
    std::vector<bool> selected(static_cast<size_t>(rows), false);

    // Texts drawn later cover earlier ones, as on the screen.
    for (const ScreenText &t : screen.textLayer()) {
        const int row = t.y / kCellHeight;
        if (row < 0 || row >= rows) continue;
        int column = t.x / kCellWidth;
        for (unsigned char c : t.text) {
            if (column >= columns) break;
            if (column >= 0) grid[row][column] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
            ++column;
        }
        if (t.inverted) selected[row] = true;
    }

    const std::string edge = "+" + std::string(static_cast<size_t>(columns), '-') + "+\n";
    std::string out = edge;
    for (int r = 0; r < rows; ++r) {
        std::string line = grid[r];
        out += (selected[r] ? ">" : "|") + line + "|\n";
    }
    return out + edge;
}

} // namespace moss::input
