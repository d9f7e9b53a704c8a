// One mossim at a time on a device: an advisory lock (flock) on the file "mossim.lock" in the device
// folder, held for as long as the device runs. A second mossim that runs the same device is refused
// with a message instead of writing into the first one's files. Copying a device (mossim test makes
// a copy per runner) takes the lock shared: copies may be made side by side, never while a run
// writes the device. `mossim test --in-place` holds the lock itself and lets its runners in (they
// inherit it: MOSSIM_DEVICE_LOCK names the device they may use without taking it again).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace moss::cli {

class DeviceLock {
public:
    // The lock of the device at `root`; null with `error` set when another mossim holds it. A device
    // whose folder cannot hold the lock file (a read-only device) is not locked: nothing can be
    // written into it anyway.
    enum class Mode { Use, Copy };
    static std::unique_ptr<DeviceLock> acquire(const std::filesystem::path &root, Mode mode, std::string &error);
    ~DeviceLock();
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // Lets child processes use the device while this lock is held (sets MOSSIM_DEVICE_LOCK).
    void shareWithChildren() const;

private:
    DeviceLock(int fd, std::filesystem::path root) : fd_(fd), root_(std::move(root)) {}
    int fd_ = -1;
    std::filesystem::path root_;
};

} // namespace moss::cli
