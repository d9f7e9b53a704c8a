// A tester's input script: one action per line, taken in order on the device's clock.
//
//   key NAME|CODE            a key (see KeyNames.h) to the active applet
//   command N                event 512 with word N to the active applet
//   pointer down|move|up X Y a pointer event at (X, Y) with the platform's pointer text
//   suspend | resume         the active applet is suspended / resumed
//   wait MS                  the device runs for MS milliseconds
//   wait-text MS TEXT        the device runs until the screen's text layer shows TEXT (the rest of
//                            the line), at most MS milliseconds of device time
//   wait-case MS NAME        the device runs until a result log opens the case NAME ("Case" or
//                            "Module/Case"), at most MS milliseconds; a case opened since the last
//                            key, command, pointer event, suspend or resume counts
//   screenshot FILE          a PNG of the screen as it is now
//   expect-text TEXT         the screen's text layer must show TEXT (the rest of the line)
//   choose TEXT              chooses the item whose text is TEXT (the rest of the line) in the
//                            active menus, as the select key chooses it
//   show                     prints the screen as text (see ScreenTextView.h) on standard output
//
// Blank lines and lines starting with '#' are skipped. Words are separated by blanks. A wait-text
// or wait-case that does not see its text or case in time fails the run like an expect-text that
// does not find its text; waits written by the recorder (InputRecorder.h) are of these two kinds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moss::input {

enum class ActionKind {
    Key,
    Command,
    Pointer,
    Suspend,
    Resume,
    Wait,
    WaitText,
    WaitCase,
    Screenshot,
    ExpectText,
    Show,
    Choose
};

// Input events: what a person does on the device (the rest only waits, looks or checks).
bool isInputEvent(ActionKind kind);
enum class PointerPhase { Down, Move, Up };

struct InputAction {
    ActionKind kind = ActionKind::Key;
    int line = 0;        // where it was written (1-based), for messages
    uint32_t number = 0; // key code, command word or milliseconds (the bound of wait-text and wait-case)
    PointerPhase phase = PointerPhase::Down;
    int x = 0, y = 0;
    std::string text; // screenshot file, expected text, case name or the item to choose
};

struct ScriptError {
    int line = 0;
    std::string message;
};

struct ParsedScript {
    std::vector<InputAction> actions;
    std::optional<ScriptError> error; // the first line that could not be read
};

// Reads one action from a line; nullopt for a blank or comment line. `error` is set (and nullopt
// returned) when the line is not an action.
std::optional<InputAction> parseAction(std::string_view line, int lineNumber, std::optional<ScriptError> &error);

// Reads a whole script. Stops at the first line that is not an action.
ParsedScript parseScript(std::string_view text);
ParsedScript readScriptFile(const std::filesystem::path &path);

// The action as a script line (without its line end); parseAction reads it back as the same action.
std::string formatAction(const InputAction &action);

} // namespace moss::input
