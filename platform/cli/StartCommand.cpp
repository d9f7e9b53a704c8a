// mossim start <class-id> [argument string]: starts an applet and runs the device until the applet
// has closed and nothing is left to run. An applet still running when nothing is left to run (it
// waits for keys) is closed at the end. Leaked blocks are reported on stderr by origin. --input
// plays an input script and --interactive hands the device to the terminal, both before the run
// goes on to its end.
#include "cli/Command.h"
#include "cli/DeviceInput.h"

#include <algorithm>
#include <cstdio>

namespace moss::cli {

namespace {

int runStart(Invocation &inv) {
    if (inv.positional.empty() || inv.positional.size() > 2)
        return fail(kExitUsage, "start needs a class ID and at most one argument string");
    auto cls = parseClassId(inv.positional[0]);
    if (!cls || *cls == 0) return fail(kExitUsage, "'" + inv.positional[0] + "' is not a class ID");
    DeviceInput input;
    std::string origin = "mossim start " + inv.positional[0];
    if (inv.positional.size() == 2) origin += " \"" + inv.positional[1] + "\"";
    if (auto status = readDeviceInput(inv, input, origin)) return *status;
    std::string error;
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);

    const char *args = inv.positional.size() == 2 ? inv.positional[1].c_str() : nullptr;
    if (!platform->startApplet(*cls, args, error)) return fail(kExitUsage, error);
    const int inputStatus = driveDevice(*platform, input);
    auto end = platform->runUntilIdle(inv.common.timeoutMs);

    int status = kExitOk;
    if (!platform->applets().startFailures().empty()) {
        status = kExitFailed; // the platform has already said which start failed and why
    } else if (end == EventLoop::RunEnd::TimeLimit) {
        status = fail(kExitFailed,
                      "the run did not finish within " + std::to_string(inv.common.timeoutMs) + " ms of device time");
    } else if (platform->applets().isRunning(*cls)) {
        char note[96];
        std::snprintf(note, sizeof note, "applet 0x%08X still running with nothing left to run; closing it", *cls);
        std::fprintf(stderr, "mossim: %s\n", note);
    }
    if (!writeScreenshot(*platform, inv.common, error)) return fail(kExitUsage, error);
    platform->shutdown();
    return std::max(status, inputStatus);
}

} // namespace

MOSS_REGISTER_COMMAND((Command{"start", "<class-id> [argument string]",
                               "start an applet and run until it has closed and nothing is left to run",
                               deviceInputOptions(), runStart}));

} // namespace moss::cli
