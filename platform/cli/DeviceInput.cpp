// --input and --interactive (see DeviceInput.h).
#include "cli/DeviceInput.h"

#include "input/InputPlayer.h"
#include "input/InputRecorder.h"
#include "input/TerminalSession.h"

#include <fstream>
#include <iostream>
#include <unistd.h>

namespace moss::cli {

std::vector<CommandOption> deviceInputOptions() {
    return {{"--input", true, "FILE", "play the input script FILE (keys, commands, pointer, waits, checks)"},
            {"--interactive", false, "", "show the screen on the terminal and take keys from it"},
            {"--record", true, "FILE", "write what --input or --interactive did as an input script that replays it"}};
}

std::optional<int> readDeviceInput(const Invocation &inv, DeviceInput &input, const std::string &origin) {
    input.origin = origin;
    // Only the flag's presence counts; flags are stored with an empty value.
    input.interactive = inv.options.count("--interactive") != 0;
    if (auto record = inv.options.find("--record"); record != inv.options.end()) {
        // This is checked before anything boots, so a pointless --record fails fast with a usage
        // error.
        if (!input.interactive && !inv.options.count("--input"))
            return fail(kExitUsage, "--record needs --interactive or --input: there is nothing else to record");
        input.record = record->second;
        // Opening with trunc here both proves the file can be written before boot and empties any
        // old recording, so a failed run leaves no stale script behind.
        if (!std::ofstream(*input.record, std::ios::binary | std::ios::trunc))
            return fail(kExitUsage, "cannot write the recording " + record->second);
    }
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

namespace {

int playAndSession(Platform &platform, const DeviceInput &input) {
    int status = kExitOk;
    // The script runs before the interactive session; a player error returns kExitUsage at once
    // and skips the session, while a failed expectation only sets kExitFailed and carries on.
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

} // namespace

int driveDevice(Platform &platform, const DeviceInput &input) {
    if (!input.record) return playAndSession(platform, input);
    input::InputRecorder &recorder = input::InputRecorder::of(platform);
    // From the device as a replay finds it at its first action: what was ready has run.
    input::InputPlayer(platform).settle();
    recorder.start(input.origin);
    const int status = playAndSession(platform, input);
    recorder.stop();
    // What was recorded is written whatever came of the session: a tester's work is never lost.
    std::ofstream out(*input.record, std::ios::binary | std::ios::trunc);
    out << recorder.script();
    // A failed write overrides the session's status with kExitUsage.
    if (!out.flush()) return fail(kExitUsage, "cannot write the recording " + input.record->string());
    return status;
}

} // namespace moss::cli
