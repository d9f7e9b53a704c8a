// Drawing the screen's text layer as text (see ScreenTextView.h).
#include "input/ScreenTextView.h"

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

    // Lines of text sit closer than a cell apart or further (menus pad their items): each line of
    // text takes the next row, unless a wide gap (two cells or more) separates it from the line
    // above, which then keeps its place on the screen (a soft-key bar at the bottom, say).
    std::vector<int> lineTops;
    for (const ScreenText &t : screen.textLayer()) lineTops.push_back(t.y);
    std::sort(lineTops.begin(), lineTops.end());
    lineTops.erase(std::unique(lineTops.begin(), lineTops.end()), lineTops.end());
    std::vector<int> rowOfLine(lineTops.size());
    int lastRow = -1;
    for (size_t i = 0; i < lineTops.size(); ++i) {
        const bool wideGap = i == 0 || lineTops[i] - lineTops[i - 1] >= 2 * kCellHeight;
        int row = lastRow + 1;
        if (wideGap) row = std::max(row, lineTops[i] / kCellHeight);
        rowOfLine[i] = lastRow = std::min(row, rows - 1);
    }

    // Texts drawn later cover earlier ones, as on the screen. A selected text is set in brackets
    // where the cells on both sides are free, so that of two soft keys on a row the selected one shows.
    struct Selection {
        int row, first, last;
    };
    std::vector<Selection> brackets;
    for (const ScreenText &t : screen.textLayer()) {
        const size_t line =
            static_cast<size_t>(std::lower_bound(lineTops.begin(), lineTops.end(), t.y) - lineTops.begin());
        const int row = rowOfLine[line];
        int column = t.x / kCellWidth;
        for (unsigned char c : t.text) {
            if (column >= columns) break;
            if (column >= 0) grid[row][column] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
            ++column;
        }
        if (t.inverted) {
            selected[row] = true;
            brackets.push_back({row, t.x / kCellWidth - 1, column});
        }
    }
    for (const Selection &b : brackets) {
        std::string &line = grid[b.row];
        const auto free = [&](int column) { return column >= 0 && column < columns && line[column] == ' '; };
        if (!free(b.first) || !free(b.last)) continue; // the row's '>' has to do
        line[b.first] = '[';
        line[b.last] = ']';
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
