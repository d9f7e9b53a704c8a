// Reads the module information / resource file text format (doc/mif-format.md).
#pragma once

#include "core/ResourceFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace moss {

struct ParseError {
    std::string message; // "<file>:<line>: <what is wrong>"
};

// Parses `text`; `fileName` only labels error messages. On error `error` is filled and nullopt
// returned.
std::optional<ResourceFile> parseResourceText(std::string_view text, const std::string &fileName, ParseError &error);
// Reads and parses a file; an unreadable file is an error too.
std::optional<ResourceFile> parseResourceFile(const std::filesystem::path &path, ParseError &error);

} // namespace moss
