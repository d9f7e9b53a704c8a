// The text a pointer event carries: "x=%08x,y=%08x,time=%08x,clkcnt=1,modifiers=...," (hex fields,
// in any order, separated by commas). Widgets read the position and pass the text on with the
// position made relative to the receiving widget.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace moss::widgets {

struct PointerPosition {
    int x = 0, y = 0;
};

// The x and y fields (two's complement 32-bit hex), or nullopt when either is missing or malformed.
std::optional<PointerPosition> parsePointerText(std::string_view text);

// The same text with x and y replaced (fields not present are appended).
std::string withPosition(std::string_view text, int x, int y);

} // namespace moss::widgets
