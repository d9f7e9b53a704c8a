// A private folder for the length of a job (a copy of a device, a child's results), made under
// the host's temporary directory (TMPDIR when it is set, else /tmp) and removed with everything in
// it when the object goes, unless keep() was called.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace moss::support {

// The host's temporary directory: TMPDIR when set, else /tmp.
std::filesystem::path temporaryDirectory();

class TempFolder {
public:
    // A new folder "<prefix>-XXXXXX"; nullopt with `error` set when it cannot be made.
    static std::optional<TempFolder> create(std::string_view prefix, std::string &error);
    // The same for tests and tools that cannot go on without one: throws std::runtime_error.
    explicit TempFolder(std::string_view prefix = "moss");

    ~TempFolder();
    TempFolder(TempFolder &&other) noexcept;
    TempFolder &operator=(TempFolder &&other) noexcept;
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // Leaves the folder on disk when this object goes.
    void keep() { kept_ = true; }

private:
    struct Made {};
    explicit TempFolder(Made) {}
    static bool make(std::string_view prefix, std::filesystem::path &out, std::string &error);
    void removeNow();

    std::filesystem::path path_;
    bool kept_ = false;
};

} // namespace moss::support
