// The text a pointer event carries in its double word: "x=XXXXXXXX,y=YYYYYYYY,time=TTTTTTTT", the
// coordinates and the time in hexadecimal (the layout ELK reads by position).
#pragma once

#include <xrt/XRTBase.h>

#include <optional>

namespace moss::menu {

struct PointerPosition {
    int x = 0;
    int y = 0;
};

// Reads x and y from a pointer text; nullopt for a missing or malformed text. At most 8 digits are
// read per number and at most 64 characters of the text are looked at.
std::optional<PointerPosition> parsePointerText(const char *text);

} // namespace moss::menu
