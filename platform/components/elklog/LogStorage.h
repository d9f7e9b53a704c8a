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

private:
    bool granted(uint64_t growth);

    DeviceFiles *files_;
    std::filesystem::path path_;
};

} // namespace moss::elklog
