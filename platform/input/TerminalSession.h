// A tester at a terminal driving the device by hand (mossim --interactive).
//
// The first screen shows the device as the session begins (what is ready has run, no time has
// passed), so the tester can act before the applet's first timers. After every step the device
// runs until it has nothing left to do (at most kQuietLimitMs of device time, so a step never
// hangs on a timer that never stops) and the screen is shown as text. Input comes in one of two
// ways:
//   - line mode (input is not a terminal, or keys are not wanted): each line is an input action as
//     in a script ("key DOWN", "command 3001", "wait 500", ...), or just a key name ("down",
//     "select", "clr", "5"); "screen" shows the screen again, "checkpoint" adds a checkpoint to the
//     recording, "help" lists this, "quit" or the end of input stops;
//   - key mode (input is a terminal): arrows are UP/DOWN/LEFT/RIGHT, Enter is SELECT, Backspace is
//     CLR, 'e' END, 's' SEND, digits, '*' and '#' their keys, 'm' ELK's main menu (command 3001),
//     'c' adds a checkpoint to the recording, ':' reads one action line, 'q' stops. A lone Esc is
//     passed over.
// While the device's input is recorded (mossim --record, InputRecorder.h), a checkpoint writes the
// screen as it is into the script as texts a replay must find there.
// The selected item and soft key are shown in brackets; the first screen says how to go on.
#pragma once

#include "input/InputPlayer.h"

#include <istream>
#include <ostream>

namespace moss::input {

struct SessionSummary {
    bool expectationFailed = false;
    bool error = false;
};

class TerminalSession {
public:
    static constexpr uint64_t kQuietLimitMs = 10'000;

    TerminalSession(Platform &platform, std::ostream &out) : platform_(platform), player_(platform), out_(out) {}

    // Reads lines from `in` until "quit" or its end.
    SessionSummary runLines(std::istream &in);
    // Reads keys from the terminal on file descriptor `fd` (raw mode while it runs).
    SessionSummary runKeys(int fd);

private:
    // Lets the device run (until quiet, or only what is ready now), then prints the screen.
    void show(bool letTimePass = true);
    void perform(const InputAction &action);
    void checkpoint();
    // A line typed by the tester; false when it asks to stop.
    bool takeLine(const std::string &line);
    static void printHelp(std::ostream &out);

    Platform &platform_;
    InputPlayer player_;
    std::ostream &out_;
    SessionSummary summary_;
    bool redrawInPlace_ = false; // key mode on a terminal: each screen replaces the last
    bool shownOnce_ = false;
};

} // namespace moss::input
