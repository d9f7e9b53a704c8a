/*
 * Kills the process with SIGKILL when MOSS_CRASH_AT equals the name of the point reached.
 */
#include "support/CrashPoint.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace moss::support {

void crashPoint(const char *name) {
    const char *wanted = std::getenv("MOSS_CRASH_AT");
    if (wanted && std::strcmp(wanted, name) == 0) std::raise(SIGKILL);
}

} // namespace moss::support
