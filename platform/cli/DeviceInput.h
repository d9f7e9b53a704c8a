// The tester's input that mossim start and mossim run share: --input FILE (an input script played
// on the device's clock) and --interactive (the screen on the terminal, driven by hand).
#pragma once

#include "cli/Command.h"

#include "input/InputScript.h"

#include <optional>
#include <vector>

namespace moss::cli {

// The options, for a command's option list.
std::vector<CommandOption> deviceInputOptions();

struct DeviceInput {
    std::vector<input::InputAction> script;
    bool interactive = false;
};

// Reads the script named by --input before anything boots, so that a bad script costs nothing.
// nullopt on success; otherwise the exit status, with the reason (file and line) on stderr.
std::optional<int> readDeviceInput(const Invocation &inv, DeviceInput &input);

// Plays the script, then runs the interactive session if one was asked for. Returns kExitOk,
// kExitFailed when an expect-text did not find its text, or kExitUsage when an action could not
// be carried out.
int driveDevice(Platform &platform, const DeviceInput &input);

} // namespace moss::cli
