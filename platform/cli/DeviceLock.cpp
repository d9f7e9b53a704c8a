/*
 * Guards a device folder with a non-blocking flock on its lock file: exclusive for Mode::Use,
 * shared for Mode::Copy, so a held lock is refused at once. A DeviceLock whose descriptor is -1
 * guards nothing, either because the environment says a parent holds this device or because no
 * lock file could be opened; the destructor closes only real descriptors.
 */
#include "cli/DeviceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace moss::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char *kLockFile = "mossim.lock";
constexpr const char *kInheritedLock = "MOSSIM_DEVICE_LOCK";

fs::path canonicalOf(const fs::path &root) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(root, ec);
    // If the path cannot be made canonical, the given path is used as it stands.
    return ec ? root : canonical;
}

} // namespace

std::unique_ptr<DeviceLock> DeviceLock::acquire(const fs::path &root, Mode mode, std::string &error) {
    const fs::path device = canonicalOf(root);
    // shareWithChildren writes the canonical root, so a child naming the same folder by another
    // path still matches here.
    if (const char *inherited = std::getenv(kInheritedLock); inherited && fs::path(inherited) == device)
        return std::unique_ptr<DeviceLock>(new DeviceLock(-1, device));
    const fs::path file = device / kLockFile;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A read-only open is enough for flock.
    if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unique_ptr<DeviceLock>(new DeviceLock(-1, device)); // nothing to guard
    if (::flock(fd, (mode == Mode::Use ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int why = errno;
        ::close(fd);
        error = why == EWOULDBLOCK
                    ? "the device " + device.string() + " is in use by another mossim (it holds " + file.string() + ")"
                    : "cannot lock the device " + device.string() + ": " + std::strerror(why);
        return nullptr;
    }
    return std::unique_ptr<DeviceLock>(new DeviceLock(fd, device));
}

DeviceLock::~DeviceLock() {
    if (fd_ >= 0) ::close(fd_); // closing the last descriptor releases the lock
}

void DeviceLock::shareWithChildren() const { ::setenv(kInheritedLock, root_.c_str(), 1); }

} // namespace moss::cli
