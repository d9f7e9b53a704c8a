/*
 * Makes a uniquely named folder under the host's temporary directory with mkdtemp. It owns that
 * folder and removes it recursively on destruction or move-assignment unless keep() was set. A
 * move transfers ownership by clearing the source's path, so only one object ever removes a given
 * folder.
 */
#include "support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace moss::support {

std::filesystem::path temporaryDirectory() {
    const char *dir = std::getenv("TMPDIR");
    // An empty TMPDIR is treated the same as an unset one.
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

bool TempFolder::make(std::string_view prefix, std::filesystem::path &out, std::string &error) {
    std::string pattern = (temporaryDirectory() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        error = "cannot make a temporary folder in " + temporaryDirectory().string() + ": " + std::strerror(errno);
        return false;
    }
    out = buffer.data();
    return true;
}

std::optional<TempFolder> TempFolder::create(std::string_view prefix, std::string &error) {
    // The tag constructor makes no folder and cannot throw, so failure here can be reported as
    // nullopt.
    TempFolder folder{Made{}};
    if (!make(prefix, folder.path_, error)) return std::nullopt;
    return folder;
}

TempFolder::TempFolder(std::string_view prefix) {
    std::string error;
    if (!make(prefix, path_, error)) throw std::runtime_error(error);
}

TempFolder::~TempFolder() { removeNow(); }

TempFolder::TempFolder(TempFolder &&other) noexcept : path_(std::move(other.path_)), kept_(other.kept_) {
    // With an empty path, the source's destructor removes nothing.
    other.path_.clear();
}

TempFolder &TempFolder::operator=(TempFolder &&other) noexcept {
    if (this != &other) {
        // Drops the folder this object held before it takes over the other's.
        removeNow();
        path_ = std::move(other.path_);
        kept_ = other.kept_;
        other.path_.clear();
    }
    return *this;
}

void TempFolder::removeNow() {
    // Empty after a move or a removal, or kept: nothing to do.
    if (path_.empty() || kept_) return;
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failed removal is left as it
    // is.
    std::filesystem::remove_all(path_, ec);
    path_.clear();
}

} // namespace moss::support
