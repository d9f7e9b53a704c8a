// Playing input actions on the device (see InputPlayer.h).
#include "input/InputPlayer.h"

#include "input/InputRecorder.h"
#include "input/KeyNames.h"
#include "input/ScreenTextView.h"
#include "core/Platform.h"
#ifdef MOSS_INPUT_MENUS
#include "components/menu/MenuInspection.h"
#endif

#include <xrt/IShell.h>

#include <algorithm>
#include <cstdio>

namespace moss::input {

namespace {

// Builds a failed result: the outcome and message are set and `shown` stays empty, so play()
// writes nothing to the screen stream for it.
ActionResult problem(ActionOutcome outcome, std::string message) {
    ActionResult r;
    r.outcome = outcome;
    r.message = std::move(message);
    return r;
}

} // namespace

// Every CaseOpened event adds "Module/Case" to casesOpened_, and perform() empties the list at
// each input event, so wait-case sees only the cases opened since the last input.
InputPlayer::InputPlayer(Platform &platform) : platform_(platform) {
    caseWatch_ = elklog::LogEvents::of(platform_).subscribe([this](const elklog::LogEvent &e) {
        if (e.kind == elklog::LogEvent::Kind::CaseOpened) casesOpened_.push_back(e.module + "/" + e.caseName);
    });
}

// The time limit is the current moment, so only what is due now runs and the clock does not move.
void InputPlayer::settle() {
    EventLoop &loop = platform_.loop();
    loop.run({}, loop.now());
}

// With no condition, the run ends when the device is idle or when the limit, now plus limitMs, is
// reached.
void InputPlayer::runUntilQuiet(uint64_t limitMs) {
    EventLoop &loop = platform_.loop();
    loop.run({}, loop.now() + limitMs);
}

// The post is asynchronous, so the event is queued and runs from the loop; a failed post is
// reported as NoApplet, with `what` naming the input, e.g. "key END".
ActionResult InputPlayer::postEvent(uint16_t evt, uint16_t wParam, uintptr_t dwParam, const std::string &what) {
    // Class 0: the active applet, as the platform delivers keys and pointer events.
    if (!platform_.applets().post(XRT_POST_ASYNC, 0, evt, wParam, static_cast<XRTDWord>(dwParam)))
        return problem(ActionOutcome::NoApplet, "no applet is active to take " + what);
    return {};
}

// Settling first lets the recorder's beforeAction see the device after what was already due.
// Emptying casesOpened_ only at input events lets a wait-case after a wait-text still count cases
// opened since the key that caused them.
ActionResult InputPlayer::perform(const InputAction &action) {
    settle();
    InputRecorder &recorder = InputRecorder::of(platform_);
    recorder.beforeAction(action);
    if (isInputEvent(action.kind)) casesOpened_.clear();
    ActionResult result = carryOut(action);
    // What the action set going at this moment runs now: the recorder sees the screen it left.
    settle();
    recorder.afterAction(action);
    return result;
}

bool InputPlayer::caseOpened(const std::string &name) const {
    // "Module/Case" names one case; "Case" any module's case of that name.
    return std::any_of(casesOpened_.begin(), casesOpened_.end(), [&](const std::string &opened) {
        if (opened == name) return true;
        const size_t slash = opened.find('/');
        // Only a bare name is compared past the slash: opened "elkwindowtests/Resize" matches
        // "Resize" by comparing from index 15, while a name with its own slash needs the exact
        // match above.
        return name.find('/') == std::string::npos && opened.compare(slash + 1, std::string::npos, name) == 0;
    });
}

ActionResult InputPlayer::waitForText(const InputAction &action) {
    EventLoop &loop = platform_.loop();
    Screen &screen = platform_.screen();
    const auto end = loop.run([&] { return screen.showsText(action.text); }, loop.now() + action.number);
    if (end == EventLoop::RunEnd::Condition) return {};
    // Any end other than Condition or TimeLimit is taken to mean the device ran out of work before
    // the limit.
    const std::string why = end == EventLoop::RunEnd::TimeLimit
                                ? "within " + std::to_string(action.number) + " ms of device time"
                                : "and the device has nothing left to do";
    return problem(ActionOutcome::ExpectationFailed,
                   "the screen did not show \"" + action.text + "\" " + why + "; it shows:\n" + screen.shownTextDump());
}

ActionResult InputPlayer::waitForCase(const InputAction &action) {
    EventLoop &loop = platform_.loop();
    const auto end = loop.run([&] { return caseOpened(action.text); }, loop.now() + action.number);
    if (end == EventLoop::RunEnd::Condition) return {};
    std::string opened;
    // Joins the cases seen so far for the message, e.g. "A/x, B/y"; nothing is added when none
    // opened.
    for (const std::string &c : casesOpened_) opened += (opened.empty() ? "" : ", ") + c;
    return problem(ActionOutcome::ExpectationFailed,
                   "no result log opened the case \"" + action.text + "\" " +
                       (end == EventLoop::RunEnd::TimeLimit
                            ? "within " + std::to_string(action.number) + " ms of device time"
                            : "before the device had nothing left to do") +
                       (opened.empty() ? "" : " (opened: " + opened + ")"));
}

ActionResult InputPlayer::carryOut(const InputAction &action) {
    EventLoop &loop = platform_.loop();
    switch (action.kind) {
    case ActionKind::Key:
        return postEvent(EVT_KEY, static_cast<uint16_t>(action.number), 0, "key " + keyName(action.number));
    case ActionKind::Command:
        return postEvent(EVT_COMMAND, static_cast<uint16_t>(action.number), 0,
                         "command " + std::to_string(action.number));
    case ActionKind::Pointer: {
        // The platform's pointer text: position and the time of the event, in hexadecimal.
        char text[48];
        // Only the low 32 bits of the clock go in. At 2500 ms, a press at (16, 32) reads
        // "x=00000010,y=00000020,time=000009c4", which is 35 characters and fits the 48-byte
        // buffer.
        std::snprintf(text, sizeof text, "x=%08x,y=%08x,time=%08x", static_cast<unsigned>(action.x),
                      static_cast<unsigned>(action.y), static_cast<unsigned>(loop.now() & 0xFFFFFFFFu));
        // Any phase other than Down or Move is sent as an up event.
        const uint16_t evt = action.phase == PointerPhase::Down   ? EVT_POINTER_DOWN
                             : action.phase == PointerPhase::Move ? EVT_POINTER_MOVE
                                                                  : EVT_POINTER_UP;
        // The queued event owns its text: the player may be gone before the event is delivered.
        if (!platform_.applets().postText(XRT_POST_ASYNC, 0, evt, 0, text))
            return problem(ActionOutcome::NoApplet, "no applet is active to take a pointer event");
        return {};
    }
    case ActionKind::Suspend:
        if (!platform_.applets().suspendActive())
            return problem(ActionOutcome::NoApplet, "no running applet to suspend");
        return {};
    case ActionKind::Resume:
        if (!platform_.applets().resumeActive())
            return problem(ActionOutcome::NoApplet, "no suspended applet to resume");
        return {};
    case ActionKind::Wait: {
        // A wait lets exactly action.number milliseconds pass: events due in between run in order,
        // and the clock ends at `until` even if the loop stopped sooner.
        const uint64_t until = loop.now() + action.number;
        loop.run({}, until);
        loop.clock().advanceTo(until); // an idle device still lets the time pass
        return {};
    }
    case ActionKind::WaitText: return waitForText(action);
    case ActionKind::WaitCase: return waitForCase(action);
    case ActionKind::Screenshot: {
        std::string error;
        // A write failure is an Error, which makes play() stop the script.
        if (!platform_.screen().writePng(action.text, error)) return problem(ActionOutcome::Error, error);
        return {};
    }
    case ActionKind::Show: {
        ActionResult shown;
        // Show changes nothing on the device; its text travels in `shown`, and play() writes it to
        // screenOut.
        shown.shown = renderScreenText(platform_.screen());
        return shown;
    }
    // Only builds with MOSS_INPUT_MENUS can pick menu items; in other builds choose is an Error
    // and stops the script.
    case ActionKind::Choose: {
#ifdef MOSS_INPUT_MENUS
        const menu::ItemChoice choice = menu::chooseItemByText(platform_, action.text);
        if (choice.chosen) return {};
        return problem(ActionOutcome::ExpectationFailed, choice.message);
#else
        return problem(ActionOutcome::Error, "choose: this build has no menus");
#endif
    }
    case ActionKind::ExpectText:
        // Checks the screen at this moment only, without running the device; wait-text is the
        // action that waits for a text.
        if (platform_.screen().showsText(action.text)) return {};
        return problem(ActionOutcome::ExpectationFailed, "the screen does not show \"" + action.text +
                                                             "\"; it shows:\n" + platform_.screen().shownTextDump());
    }
    // Reached only for a kind the switch does not list, which counts as done.
    return {};
}

PlaySummary InputPlayer::play(const std::vector<InputAction> &actions, std::ostream &diagnostics,
                              std::ostream &screenOut) {
    PlaySummary summary;
    // NoApplet and ExpectationFailed print their message and play goes on; only Error ends the
    // loop. Every result's `shown` is written, and it is empty for all actions but show.
    for (const InputAction &action : actions) {
        const ActionResult result = perform(action);
        screenOut << result.shown;
        if (result.outcome == ActionOutcome::Done) continue;
        diagnostics << "mossim: input line " << action.line << ": " << result.message << "\n";
        if (result.outcome == ActionOutcome::ExpectationFailed) summary.expectationFailed = true;
        if (result.outcome == ActionOutcome::Error) {
            summary.error = true;
            break;
        }
    }
    return summary;
}

} // namespace moss::input
