// Recording what a person does on the device as an input script (InputScript.h), so that a run
// done once by hand can be replayed unattended with --input.
//
// The recorder hears every action where input enters the device (InputPlayer::perform): keys,
// commands, pointer events, suspend and resume are written as they are, an expect-text the person
// typed is kept. What it never writes is how long the person took: a replay must not depend on it.
// Instead, before each input it writes the wait that brings a replay to the moment the person
// acted, in the device's own terms, chosen from what changed since the previous input had run:
//
//   - a text the screen shows now that it did not show then (the topmost such text; one that is
//     part of a text shown then would be found at once, so it does not count):
//         wait-text <bound> <text>
//   - else, a case a result log opened meanwhile:    wait-case <bound> <Module/Case>
//   - else, when device time passed with nothing to see: wait <ms>   (device time, exact on the
//     device's virtual clock)
//   - else nothing: a replay is at that moment already.
//
// The bound of a wait-text or wait-case is twice the device time the person's device took, at
// least 10 s, so that a slower device still passes and one that never gets there fails in time.
//
// A checkpoint ("expect this on the screen") writes the wait as above, then one expect-text per
// text the screen shows, top to bottom: a replay fails at that line when the screen differs.
//
// One recorder per device (a DeviceState), used on the thread that runs the device. Views call it
// directly: start() and stop() for a Record button, addCheckpoint() for a checkpoint key or
// button, script() to save or download what was recorded (also while recording goes on).
#pragma once

#include "input/InputScript.h"

#include "components/elklog/LogEvents.h"
#include "core/Platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace moss::input {

class InputRecorder : public DeviceState {
public:
    explicit InputRecorder(Platform &platform) : platform_(platform) {}
    static InputRecorder &of(Platform &platform) { return platform.deviceState<InputRecorder>(); }

    // Starts a new recording (what an earlier one recorded is dropped) from the device as it is now.
    // `origin` (how the run was started, say "mossim run elkwindowtests") heads the script as a comment.
    void start(const std::string &origin = {});
    // Stops recording; the script stays until the next start.
    void stop();
    bool recording() const { return recording_; }
    // The script recorded so far, a header comment first.
    std::string script() const;
    // Adds a checkpoint of the screen as it is now; the number of texts it expects (0 when not
    // recording or when the screen shows no text).
    size_t addCheckpoint();

    // Heard from InputPlayer::perform: an action is about to happen (the device has run what was
    // ready), and it has happened with what it made ready.
    void beforeAction(const InputAction &action);
    void afterAction(const InputAction &action);

    // The waits' least bound, device milliseconds.
    static constexpr uint64_t kLeastBoundMs = 10'000;

private:
    // What a replay sees right after the previous input: the texts on the screen, the time.
    void look();
    // Writes the wait that brings a replay from the last look to now.
    void writeWait();
    std::vector<std::string> visibleTexts() const;

    Platform &platform_;
    bool recording_ = false;
    std::string origin_;
    std::vector<std::string> lines_;
    std::vector<std::string> textsSeen_;
    uint64_t seenAt_ = 0;
    // Cases the result logs opened since the last input ("Module/Case"), and how many of them
    // opened before the last look (while the input's own effects ran).
    std::vector<std::string> casesOpened_;
    size_t casesBeforeLook_ = 0;
    elklog::LogEvents::Subscription caseWatch_;
};

} // namespace moss::input
