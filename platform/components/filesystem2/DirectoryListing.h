// The bytes a directory listing port reads: the directory's entry names, sorted, each ended by NUL.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace moss::filesystem2 {

// nullopt when `dir` is not a readable directory.
std::optional<std::string> listDirectory(const std::filesystem::path &dir);

} // namespace moss::filesystem2
