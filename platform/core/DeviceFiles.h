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
#pragma once

#include <xrt/XRTBase.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace moss {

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
