// The device's file system mapping (see DeviceFiles.h).
#include "core/DeviceFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace moss {

namespace {

// Compares bytes through tolower on unsigned char, so only letter case is ignored; an empty prefix
// always matches.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Fills `why` when given and returns false, so callers can write `return refuse(...),
// std::nullopt`.
bool refuse(std::string *why, const char *reason) {
    if (why) *why = reason;
    return false;
}

// Appends the components of `rel` to `base`, refusing "..".
bool appendRelative(fs::path &base, std::string_view rel, std::string *why) {
    size_t i = 0;
    // The <= lets the part after the last separator be read: "./a//b" splits into ".", "a", "" and
    // "b", and only "a" and "b" are appended; an empty `rel` runs once and appends nothing.
    while (i <= rel.size()) {
        size_t end = rel.find_first_of("/\\", i);
        if (end == std::string_view::npos) end = rel.size();
        std::string_view part = rel.substr(i, end - i);
        if (part == "..") return refuse(why, "'..' would leave the device root");
        if (!part.empty() && part != ".") base /= std::string(part);
        // When end is rel.size(), i passes it and the loop ends.
        i = end + 1;
    }
    return true;
}

// Where `path` really leads: every symbolic link on the way followed, a dangling one too (a link
// whose target does not exist yet is where a write would create the file).
std::optional<fs::path> realLocation(const fs::path &path) {
    // Components are stacked in reverse so back() is the next one; a link's target is stacked the
    // same way, so it is walked before the remaining parts.
    std::vector<fs::path> rest(path.begin(), path.end());
    std::reverse(rest.begin(), rest.end());
    fs::path out;
    int links = 0;
    while (!rest.empty()) {
        fs::path part = rest.back();
        rest.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." drops the last component resolved so far, so it climbs the real parent of a
            // followed link, not the written one.
            out = out.parent_path();
            continue;
        }
        // A root component restarts the walk, so an absolute link target replaces everything
        // resolved before it.
        if (part == part.root_path()) {
            out = part;
            continue;
        }
        fs::path candidate = out / part;
        std::error_code ec;
        // symlink_status does not follow the link, and a component that does not exist is no link,
        // so a missing tail is appended as written.
        if (!fs::is_symlink(fs::symlink_status(candidate, ec))) {
            out = candidate;
            continue;
        }
        if (++links > 40) return std::nullopt; // a loop of links
        // A relative target is walked from `out`, the folder holding the link, since only its
        // components are stacked.
        fs::path target = fs::read_symlink(candidate, ec);
        if (ec) return std::nullopt;
        std::vector<fs::path> parts(target.begin(), target.end());
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) rest.push_back(*it);
    }
    return out;
}

bool isInside(const fs::path &candidate, const fs::path &root) {
    // Compares whole components, so "/dev/rootx" is not inside "/dev/root" though it shares the
    // text.
    auto rootEnd = std::distance(root.begin(), root.end());
    if (std::distance(candidate.begin(), candidate.end()) < rootEnd) return false;
    return std::equal(root.begin(), root.end(), candidate.begin());
}

} // namespace

DeviceFiles::DeviceFiles(const fs::path &root) {
    std::error_code ec;
    // Resolving links in the root makes it comparable with the real locations that realLocation
    // computes.
    root_ = fs::weakly_canonical(fs::absolute(root, ec), ec);
    // This overload throws when the path cannot be made absolute.
    if (ec) root_ = fs::absolute(root);
    // weakly_canonical keeps a trailing separator as an empty last element; drop it so prefix
    // comparison works component by component.
    if (!root_.empty() && root_.filename().empty()) root_ = root_.parent_path();
}

std::optional<fs::path> DeviceFiles::resolve(std::string_view path, const fs::path *callerDirectory,
                                             std::string *why) const {
    // A NUL would cut the name short once passed to the host as a C string.
    if (path.find('\0') != std::string_view::npos) return refuse(why, "embedded NUL"), std::nullopt;
    fs::path base;
    std::string_view rel;
    if (startsWithNoCase(path, "fs:/")) {
        std::string_view rest = path.substr(4);
        // "~" alone or followed by a separator; "~x" falls through to the root branch as a folder
        // named "~x".
        if (rest == "~" || rest.starts_with("~/") || rest.starts_with("~\\")) {
            if (!callerDirectory) return refuse(why, "fs:/~/ needs a calling module"), std::nullopt;
            base = *callerDirectory;
            rel = rest.size() > 1 ? rest.substr(2) : std::string_view{};
        } else if (startsWithNoCase(rest, "~0x")) {
            // from_chars must take all eight: "~0x0101/x" stops after four digits, and
            // "~0x0101000100" parses eight but rest[11] is '0', not a separator, so both are
            // refused.
            std::string_view digits = rest.substr(3, 8);
            uint32_t cls = 0;
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cls, 16);
            bool eight = digits.size() == 8 && r.ec == std::errc{} && r.ptr == digits.data() + 8;
            bool ended = eight && (rest.size() == 11 || rest[11] == '/' || rest[11] == '\\');
            if (!eight || !ended) return refuse(why, "fs:/~0x needs eight hex digits"), std::nullopt;
            // Without a lookup every class is refused.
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

    // Symbolic links inside the tree (dangling ones too) must not lead out of it.
    auto real = realLocation(base);
    if (!real) return refuse(why, "path cannot be resolved (a loop of links)"), std::nullopt;
    // A trailing separator leaves an empty last component, which would defeat the component-wise
    // comparison.
    if (!real->empty() && real->filename().empty()) real = real->parent_path();
    if (!isInside(*real, root_)) return refuse(why, "path lies outside the device root"), std::nullopt;
    return base;
}

std::optional<fs::path> DeviceFiles::resolveForWrite(std::string_view path, const fs::path *callerDirectory,
                                                     Writer writer, std::string *why) const {
    auto host = resolve(path, callerDirectory, why);
    // The platform may write wherever resolve allows; only module writes get the system-folder
    // check.
    if (!host || writer == Writer::Platform) return host;
    // Checking the real location refuses a link into a system folder too, such as
    // "jamslink/trust/x.pem"; "shared/pimmy" passes since its components differ from "shared/pim".
    auto real = realLocation(*host);
    if (!real) return refuse(why, "path cannot be resolved (a loop of links)"), std::nullopt;
    for (const char *folder : kSystemFolders)
        if (isInside(*real, root_ / folder)) {
            if (why)
                *why = std::string("fs:/") + folder + " is kept by the platform: modules may read it, not write it";
            return std::nullopt;
        }
    return host;
}

std::optional<std::string> DeviceFiles::fullReason() const {
    if (full()) return std::string("the device is full");
    return std::nullopt;
}

namespace {

std::string hostError(const char *what, std::string_view path) {
    // Reads errno, so it must be called right after the failing C call.
    return std::string("cannot ") + what + " " + std::string(path) + ": " + std::strerror(errno);
}

} // namespace

bool DeviceFiles::makeFolders(std::string_view path, std::string &why) {
    auto host = resolveForWrite(path, nullptr, Writer::Platform, &why);
    if (!host) return false;
    std::error_code ec;
    // An existing folder succeeds even on a full device; only creating one is refused, and folders
    // are charged no space.
    if (fs::is_directory(*host, ec)) return true;
    if (auto reason = fullReason()) {
        why = *reason;
        return false;
    }
    fs::create_directories(*host, ec);
    if (ec) {
        why = "cannot make the folder " + std::string(path) + ": " + ec.message();
        return false;
    }
    return true;
}

bool DeviceFiles::writeFile(std::string_view path, std::string_view bytes, std::string &why) {
    auto host = resolveForWrite(path, nullptr, Writer::Platform, &why);
    if (!host) return false;
    std::string text(path);
    size_t slash = text.find_last_of('/');
    // slash > 3 skips the slash of "fs:/", so "fs:/x" makes no folder while
    // "fs:/jams/incoming/a.jad" makes "fs:/jams/incoming".
    if (slash != std::string::npos && slash > 3 && !makeFolders(text.substr(0, slash), why)) return false;
    if (auto reason = fullReason()) {
        why = *reason;
        return false;
    }
    std::error_code ec;
    // Only growth is charged: rewriting a 10-byte file with 15 bytes charges 5, and shrinking
    // charges nothing and frees nothing.
    uint64_t old = fs::is_regular_file(*host, ec) ? fs::file_size(*host, ec) : 0;
    uint64_t growth = bytes.size() > old ? bytes.size() - old : 0;
    // A short grant still uses up what it granted: with 4 bytes free and a growth of 6, free space
    // drops to 0 and the write is refused.
    if (grantWrite(growth) != growth) {
        why = "the device is full";
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> out(std::fopen(host->c_str(), "wb"), &std::fclose);
    if (!out) {
        why = hostError("write", path);
        return false;
    }
    // The flush brings write errors out here, since the deleter's fclose result is dropped.
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size() || std::fflush(out.get()) != 0) {
        why = hostError("write", path);
        return false;
    }
    return true;
}

bool DeviceFiles::copyIn(const fs::path &hostSource, std::string_view path, std::string &why) {
    std::unique_ptr<FILE, int (*)(FILE *)> in(std::fopen(hostSource.c_str(), "rb"), &std::fclose);
    if (!in) {
        why = hostError("read", hostSource.string());
        return false;
    }
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, n);
    if (std::ferror(in.get())) {
        why = hostError("read", hostSource.string());
        return false;
    }
    return writeFile(path, bytes, why);
}

bool DeviceFiles::move(std::string_view from, std::string_view to, std::string &why) {
    auto source = resolveForWrite(from, nullptr, Writer::Platform, &why);
    // The target is resolved only when the source was, so `why` keeps the first refusal.
    auto target = source ? resolveForWrite(to, nullptr, Writer::Platform, &why) : std::nullopt;
    if (!target) return false;
    std::string folder(to);
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 3 && !makeFolders(folder.substr(0, slash), why)) return false;
    std::error_code ec;
    fs::rename(*source, *target, ec);
    if (!ec) return true;
    // A rename across host file systems fails with cross_device_link; only then is it a copy and a
    // removal. A move is charged no space.
    if (ec != std::errc::cross_device_link) {
        why = "cannot move " + std::string(from) + " to " + std::string(to) + ": " + ec.message();
        return false;
    }
    if (!fs::copy_file(*source, *target, fs::copy_options::overwrite_existing, ec) || ec) {
        why = "cannot copy " + std::string(from) + " to " + std::string(to) + ": " + ec.message();
        // A partial copy is removed.
        fs::remove(*target, ec);
        return false;
    }
    // The result of removing the source is not checked; the move reports success once the copy
    // succeeded.
    fs::remove(*source, ec);
    return true;
}

bool DeviceFiles::remove(std::string_view path, std::string &why) {
    auto host = resolveForWrite(path, nullptr, Writer::Platform, &why);
    if (!host) return false;
    std::error_code ec;
    // fs::remove on a missing path reports no error, so removing an absent file succeeds; a
    // non-empty folder fails.
    fs::remove(*host, ec);
    if (ec) {
        why = "cannot remove " + std::string(path) + ": " + ec.message();
        return false;
    }
    return true;
}

uint64_t DeviceFiles::grantWrite(uint64_t wanted) {
    // With no limit set every byte is granted and nothing is charged.
    if (!freeSpace_) return wanted;
    uint64_t granted = std::min(wanted, *freeSpace_);
    *freeSpace_ -= granted;
    return granted;
}

} // namespace moss
