// A second simulator process that hosts objects for this one: started as
//   <executable> remote-host --fd <n> --device <dir>
// with one end of a socket pair as descriptor <n>; the other end is this side's link to it. The
// host runs until its end of the socket closes. Whoever holds the link closes it first; then
// destroying the HostProcess waits for the host to end (killing it when it does not end in time).
#pragma once

#include "SocketLink.h"

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

namespace moss::remote {

class HostProcess {
public:
    // Starts the host and hands out this side's end of the socket in `link`; null and a reason when
    // the socket pair or the process cannot be made.
    static std::unique_ptr<HostProcess> start(const std::filesystem::path &executable,
                                              const std::filesystem::path &deviceDir, std::unique_ptr<SocketLink> &link,
                                              std::string &error);
    ~HostProcess();
    HostProcess(const HostProcess &) = delete;
    HostProcess &operator=(const HostProcess &) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the host to end (the link must be closed); answers its exit status, -1 when it had
    // to be killed or did not exit normally.
    int stop();

private:
    explicit HostProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_;
    int status_ = -1;
};

} // namespace moss::remote
