/*
 * Lists a directory's entry names in sorted byte order, each followed by a NUL, as one string; a
 * non-directory or a failed read gives nullopt.
 */
#include "DirectoryListing.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace moss::filesystem2 {

std::optional<std::string> listDirectory(const std::filesystem::path &dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) return std::nullopt;
    // Sorting makes the listing independent of the order the host returns entries in.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto &name : names) {
        out += name;
        out.push_back('\0');
    }
    return out;
}

} // namespace moss::filesystem2
