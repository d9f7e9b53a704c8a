// The tester's input that mossim start and mossim run share: --input FILE (an input script played
// on the device's clock), --interactive (the screen on the terminal, driven by hand) and
// --record FILE (what the script or the person did, written as a script that replays it, see
// input/InputRecorder.h).
#pragma once

#include "cli/Command.h"

#include "input/InputScript.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace moss::cli {

// The options, for a command's option list.
std::vector<CommandOption> deviceInputOptions();

struct DeviceInput {
    std::vector<input::InputAction> script;
    bool interactive = false;
    std::optional<std::filesystem::path> record; // --record FILE
    std::string origin;                          // how the run was started
};

// Reads the script named by --input before anything boots, so that a bad script costs nothing, and
// makes sure the file --record names can be written (it is made empty).
// nullopt on success; otherwise the exit status, with the reason (file and line) on stderr.
// `origin` says how the run was started, for the recording's header ("mossim run elkwindowtests").
std::optional<int> readDeviceInput(const Invocation &inv, DeviceInput &input, const std::string &origin);

// Plays the script, then runs the interactive session if one was asked for, recording both when
// --record asked for it (the file is written when the session ends). Returns kExitOk, kExitFailed
// when an expect-text did not find its text (or a wait did not see what it waited for), or
// kExitUsage when an action could not be carried out or the recording could not be written.
int driveDevice(Platform &platform, const DeviceInput &input);

} // namespace moss::cli
