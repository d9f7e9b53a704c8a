// Runs a shell command line for the whole-run tests and collects what it printed on stdout.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace e2e {

struct CommandOutcome {
    int exitCode = -1; // -1 when it did not exit normally
    std::string out;
};

// `s` as one word of a shell command line.
inline std::string shellQuoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline CommandOutcome runShellCommand(const std::string &commandLine)
{
    CommandOutcome o;
    FILE *p = popen(commandLine.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        o.out += buf;
    const int status = p ? pclose(p) : -1;
    o.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

} // namespace e2e
