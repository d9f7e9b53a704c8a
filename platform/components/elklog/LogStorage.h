// The file behind one result log, written through the device's file system so that a full device
// refuses the write (the log then reports the file system full) exactly as it would for a module.
#pragma once

#include "core/DeviceFiles.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace moss::elklog {

class LogStorage {
public:
    // `files` accounts for the space written (null: no accounting); `path` is the host file.
    LogStorage(DeviceFiles *files, std::filesystem::path path) : files_(files), path_(std::move(path)) {}

    const std::filesystem::path &path() const { return path_; }
    // The file's text; empty when it does not exist.
    std::string readAll() const;
    uint64_t size() const;
    // Each answers false when the device refused the write or the host failed it; a refused write
    // leaves the file as it was.
    bool append(std::string_view text);
    bool replace(std::string_view text);
    bool truncate(uint64_t size);
    // After a false answer: whether the device was full, else the host's reason ("Read-only file
    // system", "Permission denied").
    bool refusedForSpace() const { return refusedForSpace_; }
    const std::string &hostError() const { return hostError_; }

private:
    bool granted(uint64_t growth);
    bool hostFailed();

    DeviceFiles *files_;
    std::filesystem::path path_;
    bool refusedForSpace_ = false;
    std::string hostError_;
};

} // namespace moss::elklog
