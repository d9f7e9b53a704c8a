// Runs the mossim program built beside the tests (MOSSIM_PATH, given to e2e tests) with a command
// line's arguments, collecting what it printed on stdout and stderr together and its exit status.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace moss::testing {

struct MossimOutcome {
    int status = -1;    // the exit status; -1 when it did not exit normally
    std::string output; // stdout and stderr together
};

#ifdef MOSSIM_PATH
inline MossimOutcome runMossim(const std::string &args) {
    const std::string command = std::string(MOSSIM_PATH) + " " + args + " 2>&1";
    MossimOutcome out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.output.append(buf, n);
    const int raw = pclose(pipe);
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}
#endif

} // namespace moss::testing
