// Starting and stopping the hosting simulator process (see HostProcess.h).
#include "HostProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace moss::remote {

// Checking for execute permission first gives a readable reason here; a failed execv in the child
// only shows up as exit status 127.
std::unique_ptr<HostProcess> HostProcess::start(const std::filesystem::path &executable,
                                                const std::filesystem::path &deviceDir,
                                                std::unique_ptr<SocketLink> &link, std::string &error) {
    if (::access(executable.c_str(), X_OK) != 0) {
        error = "hosting program " + executable.string() + " cannot be run: " + std::strerror(errno);
        return nullptr;
    }
    int fds[2];
    // Both ends start close-on-exec, so this side's end never reaches the host; the child clears
    // the flag on its own end only.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::string("socketpair failed: ") + std::strerror(errno);
        return nullptr;
    }
    // Everything the child needs is prepared before fork: between fork and exec it may only make
    // async-signal-safe calls.
    const std::string exe = executable.string();
    // The host's descriptor number is passed as text (descriptor 5 gives "--fd 5"); exec keeps the
    // number because only the close-on-exec flag changes.
    const std::string fdText = std::to_string(fds[1]);
    const std::string device = deviceDir.string();
    std::vector<const char *> argv = {exe.c_str(), "remote-host", "--fd", fdText.c_str()};
    // With an empty directory the --device pair is left out, giving four arguments and the null
    // terminator.
    if (!device.empty()) {
        argv.push_back("--device");
        argv.push_back(device.c_str());
    }
    argv.push_back(nullptr);

    // Every argument string is built before this point, so the child touches only memory that
    // already exists.
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork failed: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    if (pid == 0) {
        // The host's end must survive exec; this side's end must not reach the host.
        ::fcntl(fds[1], F_SETFD, 0);
        ::execv(argv[0], const_cast<char *const *>(argv.data()));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent closed fds[1] above, so the host holds the only copy of that end.
    link = std::make_unique<SocketLink>(fds[0]);
    return std::unique_ptr<HostProcess>(new HostProcess(pid));
}

int HostProcess::stop() {
    // After one stop pid_ is -1, so later calls, including the destructor's, answer the cached
    // status.
    if (pid_ <= 0) return status_;
    using namespace std::chrono;
    // Polls every 2 ms for up to 10 s; past the deadline the host is killed, reaped with a
    // blocking wait, and reported as -1.
    const auto deadline = steady_clock::now() + seconds(10);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A host ended by a signal, not by exit, is reported as -1.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        // A waitpid error other than EINTR ends the wait and keeps the previous status_ (-1 unless
        // set before).
        if (done < 0 && errno != EINTR) break;
        if (steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            status_ = -1;
            break;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    pid_ = -1;
    return status_;
}

HostProcess::~HostProcess() { stop(); }

} // namespace moss::remote
