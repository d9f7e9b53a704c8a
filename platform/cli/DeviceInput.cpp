// --input and --interactive (see DeviceInput.h).
#include "cli/DeviceInput.h"

#include "input/InputPlayer.h"
#include "input/TerminalSession.h"

#include <iostream>
#include <unistd.h>

namespace moss::cli {

std::vector<CommandOption> deviceInputOptions() {
    return {{"--input", true, "FILE", "play the input script FILE (keys, commands, pointer, waits, checks)"},
            {"--interactive", false, "", "show the screen on the terminal and take keys from it"}};
}

std::optional<int> readDeviceInput(const Invocation &inv, DeviceInput &input) {
    input.interactive = inv.options.count("--interactive") != 0;
    auto file = inv.options.find("--input");
    if (file == inv.options.end()) return std::nullopt;
    input::ParsedScript parsed = input::readScriptFile(file->second);
    if (parsed.error) {
        if (parsed.error->line == 0) return fail(kExitUsage, parsed.error->message);
        return fail(kExitUsage, file->second + ":" + std::to_string(parsed.error->line) + ": " + parsed.error->message);
    }
    input.script = std::move(parsed.actions);
    return std::nullopt;
}

int driveDevice(Platform &platform, const DeviceInput &input) {
    int status = kExitOk;
    if (!input.script.empty()) {
        input::InputPlayer player(platform);
        const input::PlaySummary summary = player.play(input.script, std::cerr, std::cout);
        if (summary.error) return kExitUsage;
        if (summary.expectationFailed) status = kExitFailed;
    }
    if (input.interactive) {
        input::TerminalSession session(platform, std::cout);
        const input::SessionSummary summary =
            isatty(STDIN_FILENO) ? session.runKeys(STDIN_FILENO) : session.runLines(std::cin);
        if (summary.error) return kExitUsage;
        if (summary.expectationFailed) status = kExitFailed;
    }
    return status;
}

} // namespace moss::cli
