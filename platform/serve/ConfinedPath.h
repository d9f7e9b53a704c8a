// Serving files of one folder and nothing beyond it: the device's own files, the run reports. A
// requested path is taken relative to the folder; it is refused when it names anything outside
// (a "..", an absolute path, a symbolic link that leads out) or something that is not a regular
// file. The check is on the resolved path, so a link inside the folder that points out is refused
// as well.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace moss::serve {

enum class Confinement {
    Inside,   // a regular file inside the folder
    Outside,  // the path leads out of the folder (refused: 403)
    NotFound, // nothing there, or not a file (404)
};

struct ConfinedFile {
    Confinement verdict = Confinement::NotFound;
    std::filesystem::path file; // the resolved file, when Inside
};

// `relative` is the request's path below the mount point, already percent-decoded.
ConfinedFile confine(const std::filesystem::path &root, std::string_view relative);

} // namespace moss::serve
