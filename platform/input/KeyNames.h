// Names of the device's keys as a tester writes them in scripts and at the terminal: CLR, END,
// SEND, SELECT, UP, DOWN, LEFT, RIGHT, STAR, POUND and the digits 0-9 (any case), or a key code
// in decimal or 0x hex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moss::input {

// The key code a name or number stands for; nullopt when it is neither (or does not fit 16 bits).
std::optional<uint16_t> keyCode(std::string_view nameOrCode);

// The name of a key code ("CLR"), or its code as "0xE0xx" when it has no name.
std::string keyName(uint16_t code);

} // namespace moss::input
