// Files of one folder and nothing beyond it (see ConfinedPath.h).
#include "serve/ConfinedPath.h"

namespace moss::serve {

namespace fs = std::filesystem;

ConfinedFile confine(const fs::path &root, std::string_view relative) {
    ConfinedFile result;
    // A path with an embedded NUL is refused before it is turned into a path, since the NUL would
    // cut the name short.
    if (relative.find('\0') != std::string_view::npos) {
        result.verdict = Confinement::Outside;
        return result;
    }
    const fs::path asked(relative);
    // has_root_name also catches forms such as a drive letter with a relative path, which are not
    // absolute.
    if (asked.is_absolute() || asked.has_root_name()) {
        result.verdict = Confinement::Outside;
        return result;
    }
    // Any ".." component is refused outright, even one that would resolve back inside the folder.
    for (const fs::path &part : asked) {
        if (part == "..") {
            result.verdict = Confinement::Outside;
            return result;
        }
    }
    std::error_code ec;
    const fs::path base = fs::canonical(root, ec);
    // A root that cannot be resolved leaves the verdict at NotFound.
    if (ec) return result;
    // weakly_canonical follows the symbolic links of the part that exists, so a link that leads
    // out resolves to a path outside the base.
    const fs::path resolved = fs::weakly_canonical(base / asked, ec);
    if (ec) return result;
    // Inside when the resolved path starts with every part of the root's.
    auto r = resolved.begin();
    // The comparison is part by part, not by text: a base of /srv/dev does not contain
    // /srv/device/x, because "device" differs from "dev".
    for (auto b = base.begin(); b != base.end(); ++b, ++r) {
        if (r == resolved.end() || *r != *b) {
            result.verdict = Confinement::Outside;
            return result;
        }
    }
    // Folders and missing paths stay NotFound.
    if (!fs::is_regular_file(resolved, ec)) return result;
    result.verdict = Confinement::Inside;
    result.file = resolved;
    return result;
}

} // namespace moss::serve
