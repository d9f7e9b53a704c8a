// The device's file system: one host directory tree (the device root) that "fs:/" paths and bare
// names map into, with a switch that makes the device "full".
//
// Mapping:
//   "fs:/~/x"            the calling module's directory
//   "fs:/~0x0101abcd/x"  the directory of the module declaring that class ID (either letter case)
//   "fs:/shared/x"       <root>/shared
//   "fs:/x"              <root>/x
//   "x", "a/b/x"         relative names, subfolders included, lie in the calling module's directory
// Both '/' and '\' separate components. A path with a ".." component, an absolute host path, or one
// whose real location (after symbolic links) would lie outside the root is refused: nothing outside
// the device root is ever touched.
//
// Writes pass one more check (resolveForWrite), the same for a module's file objects and for the
// platform's own writers (its stores, the Java manager's copies, ELK's result logs): the folders
// the platform keeps for itself (kSystemFolders: the Java manager's install store, trust store and
// suites, the PIM stores' databases) may be read by modules but written only by the platform. The
// platform's own writers use the helpers below, which also refuse new content on a full device and
// say why a write failed.
#pragma once

#include <xrt/XRTBase.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace moss {

// Folders (below the root) that only the platform writes.
inline constexpr const char *kSystemFolders[] = {"jams", "shared/pim"};

class DeviceFiles {
public:
    using ClassDirectoryLookup = std::function<std::optional<std::filesystem::path>(XRTClsId)>;

    explicit DeviceFiles(const std::filesystem::path &root);

    const std::filesystem::path &root() const { return root_; }
    std::filesystem::path sharedDirectory() const { return root_ / "shared"; }
    void setClassDirectoryLookup(ClassDirectoryLookup lookup) { classDirectory_ = std::move(lookup); }

    // Maps a device path for a caller whose directory is `callerDirectory` (null: the platform
    // itself, whose relative names lie in the root). nullopt when refused; `why` says why.
    std::optional<std::filesystem::path> resolve(std::string_view path, const std::filesystem::path *callerDirectory,
                                                 std::string *why = nullptr) const;

    enum class Writer { Module, Platform };
    // resolve() for a write: a module may not write below kSystemFolders.
    std::optional<std::filesystem::path> resolveForWrite(std::string_view path,
                                                         const std::filesystem::path *callerDirectory, Writer writer,
                                                         std::string *why = nullptr) const;

    // The platform's own writes, each refused (false, `why` saying so) when the path is refused,
    // when the device is full, or when the host fails them (the host's reason: a read-only device
    // says "Read-only file system" or "Permission denied", never "full"). Folders on the way are
    // made. Paths are device paths as resolve() takes them, for the platform (no caller).
    bool makeFolders(std::string_view path, std::string &why);
    bool writeFile(std::string_view path, std::string_view bytes, std::string &why);
    // Copies a host file into the device; `why` tells a source that cannot be read from a device
    // that refuses the copy.
    bool copyIn(const std::filesystem::path &hostSource, std::string_view path, std::string &why);
    // Moves a file within the device (a rename, or a copy and a removal across host file systems).
    bool move(std::string_view from, std::string_view to, std::string &why);
    bool remove(std::string_view path, std::string &why);
    // "the device is full" while it is, else nullopt.
    std::optional<std::string> fullReason() const;

    // Free space for writes: unlimited by default. 0 makes the device full: writes are refused.
    void setFreeSpace(std::optional<uint64_t> bytes) { freeSpace_ = bytes; }
    std::optional<uint64_t> freeSpace() const { return freeSpace_; }
    bool full() const { return freeSpace_ && *freeSpace_ == 0; }
    // How many of `wanted` bytes may be written now; charges them against the free space.
    uint64_t grantWrite(uint64_t wanted);

private:
    std::filesystem::path root_;
    ClassDirectoryLookup classDirectory_;
    std::optional<uint64_t> freeSpace_;
};

} // namespace moss
