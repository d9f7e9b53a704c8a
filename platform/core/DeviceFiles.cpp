// The device's file system mapping (see DeviceFiles.h).
#include "DeviceFiles.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace fs = std::filesystem;

namespace moss {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool refuse(std::string *why, const char *reason) {
    if (why) *why = reason;
    return false;
}

// Appends the components of `rel` to `base`, refusing "..".
bool appendRelative(fs::path &base, std::string_view rel, std::string *why) {
    size_t i = 0;
    while (i <= rel.size()) {
        size_t end = rel.find_first_of("/\\", i);
        if (end == std::string_view::npos) end = rel.size();
        std::string_view part = rel.substr(i, end - i);
        if (part == "..") return refuse(why, "'..' would leave the device root");
        if (!part.empty() && part != ".") base /= std::string(part);
        i = end + 1;
    }
    return true;
}

bool isInside(const fs::path &candidate, const fs::path &root) {
    auto rootEnd = std::distance(root.begin(), root.end());
    if (std::distance(candidate.begin(), candidate.end()) < rootEnd) return false;
    return std::equal(root.begin(), root.end(), candidate.begin());
}

} // namespace

DeviceFiles::DeviceFiles(const fs::path &root) {
    std::error_code ec;
    root_ = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec) root_ = fs::absolute(root);
    // weakly_canonical keeps a trailing separator as an empty last element; drop it so prefix
    // comparison works component by component.
    if (!root_.empty() && root_.filename().empty()) root_ = root_.parent_path();
}

std::optional<fs::path> DeviceFiles::resolve(std::string_view path, const fs::path *callerDirectory,
                                             std::string *why) const {
    if (path.find('\0') != std::string_view::npos) return refuse(why, "embedded NUL"), std::nullopt;
    fs::path base;
    std::string_view rel;
    if (startsWithNoCase(path, "fs:/")) {
        std::string_view rest = path.substr(4);
        if (rest == "~" || rest.starts_with("~/") || rest.starts_with("~\\")) {
            if (!callerDirectory) return refuse(why, "fs:/~/ needs a calling module"), std::nullopt;
            base = *callerDirectory;
            rel = rest.size() > 1 ? rest.substr(2) : std::string_view{};
        } else if (startsWithNoCase(rest, "~0x")) {
            std::string_view digits = rest.substr(3, 8);
            uint32_t cls = 0;
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cls, 16);
            bool eight = digits.size() == 8 && r.ec == std::errc{} && r.ptr == digits.data() + 8;
            bool ended = eight && (rest.size() == 11 || rest[11] == '/' || rest[11] == '\\');
            if (!eight || !ended) return refuse(why, "fs:/~0x needs eight hex digits"), std::nullopt;
            auto dir = classDirectory_ ? classDirectory_(cls) : std::nullopt;
            if (!dir) return refuse(why, "no module declares that class"), std::nullopt;
            base = *dir;
            rel = rest.size() > 11 ? rest.substr(12) : std::string_view{};
        } else if (rest == "shared" || rest.starts_with("shared/") || rest.starts_with("shared\\")) {
            base = sharedDirectory();
            rel = rest.size() > 6 ? rest.substr(7) : std::string_view{};
        } else {
            base = root_;
            rel = rest;
        }
    } else {
        if (path.empty()) return refuse(why, "empty path"), std::nullopt;
        if (path[0] == '/' || path[0] == '\\') return refuse(why, "absolute host paths are refused"), std::nullopt;
        base = callerDirectory ? *callerDirectory : root_;
        rel = path;
    }
    if (!appendRelative(base, rel, why)) return std::nullopt;

    // Symbolic links inside the tree must not lead out of it.
    std::error_code ec;
    fs::path real = fs::weakly_canonical(base, ec);
    if (ec) return refuse(why, "path cannot be resolved"), std::nullopt;
    if (!real.empty() && real.filename().empty()) real = real.parent_path();
    if (!isInside(real, root_)) return refuse(why, "path lies outside the device root"), std::nullopt;
    return base;
}

uint64_t DeviceFiles::grantWrite(uint64_t wanted) {
    if (!freeSpace_) return wanted;
    uint64_t granted = std::min(wanted, *freeSpace_);
    *freeSpace_ -= granted;
    return granted;
}

} // namespace moss
