// Plays a tester's input actions on a running device, in order, on the device's clock.
//
// Actions take no device time: before each one the device runs what is ready now (the events the
// last action posted, timers due now), then the action happens at the same moment. Only `wait`
// lets time pass, running whatever falls due meanwhile, so a script says exactly when each key
// arrives and a run repeats exactly. Keys, commands and pointer events are posted to the active
// applet the way the platform posts them, so they run from the loop like any other event.
//
// This is the one way a person's input enters the device (scripts, the terminal session and any
// other view drive it through a player): a recorder started on the device (InputRecorder.h) hears
// every action here, just before it happens and once its immediate effects have run.
#pragma once

#include "input/InputScript.h"

#include "components/elklog/LogEvents.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace moss {
class Platform;
}

namespace moss::input {

enum class ActionOutcome {
    Done,
    NoApplet,          // nothing was running to take it (a warning: the script goes on)
    ExpectationFailed, // expect-text did not find its text, or choose its item, or a wait-text or
                       // wait-case did not see what it waited for in time (the run fails, the
                       // script goes on)
    Error,             // the action could not be carried out (a screenshot could not be written)
};

struct ActionResult {
    ActionOutcome outcome = ActionOutcome::Done;
    std::string message; // what went wrong, without the line prefix
    std::string shown;   // what `show` printed
};

// What playing a whole script came to.
struct PlaySummary {
    bool expectationFailed = false;
    bool error = false; // stopped at an action that could not be carried out
};

class InputPlayer {
public:
    explicit InputPlayer(Platform &platform);

    // Runs what is ready now, without letting time pass.
    void settle();
    // Runs the device until it has nothing left to do, for at most `limitMs` of device time (an
    // applet with a timer that never stops would otherwise keep it busy forever).
    void runUntilQuiet(uint64_t limitMs);
    // Settles, then carries out one action and runs what it made ready (still at the same moment).
    ActionResult perform(const InputAction &action);
    // Performs every action in order; messages ("mossim: input line N: ...") go to `diagnostics`,
    // what `show` prints to `screenOut`. Stops at the first Error.
    PlaySummary play(const std::vector<InputAction> &actions, std::ostream &diagnostics, std::ostream &screenOut);

private:
    ActionResult postEvent(uint16_t evt, uint16_t wParam, uintptr_t dwParam, const std::string &what);
    ActionResult carryOut(const InputAction &action);
    ActionResult waitForText(const InputAction &action);
    ActionResult waitForCase(const InputAction &action);
    bool caseOpened(const std::string &name) const;

    Platform &platform_;
    // Cases the result logs opened since the last input event ("Module/Case"), for wait-case.
    std::vector<std::string> casesOpened_;
    elklog::LogEvents::Subscription caseWatch_;
};

} // namespace moss::input
