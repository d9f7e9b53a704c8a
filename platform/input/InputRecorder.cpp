// Recording a person's input as a script (see InputRecorder.h).
#include "input/InputRecorder.h"

#include "core/Screen.h"

#include <algorithm>

namespace moss::input {

namespace {

// A screen text as a script line can carry it: blanks trimmed, nothing that would end the line or
// be taken for something else; empty when there is nothing left worth waiting for.
std::string scriptable(const std::string &text) {
    std::string out;
    // Bytes below 0x20 and DEL become blanks, so a tab or newline cannot split a script line;
    // bytes from 0x80 up pass unchanged. A tab and newline around "Menu" leave just "Menu".
    for (unsigned char c : text) out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    return out;
}

uint32_t boundFor(uint64_t elapsedMs) {
    // Twice the elapsed time, at least kLeastBoundMs, rounded up to a whole second: 3200 ms gives
    // 10000 and 7300 gives 15000. The cap keeps the value, still in whole seconds, within
    // uint32_t.
    const uint64_t bound = std::max<uint64_t>(InputRecorder::kLeastBoundMs, 2 * elapsedMs);
    return static_cast<uint32_t>(std::min<uint64_t>((bound + 999) / 1000 * 1000, UINT32_MAX / 1000 * 1000));
}

} // namespace

void InputRecorder::start(const std::string &origin) {
    origin_ = origin;
    lines_.clear();
    casesOpened_.clear();
    casesBeforeLook_ = 0;
    recording_ = true;
    // Cases opened before start() are left out, since the list was just emptied; the look below
    // sets the time and texts the first wait starts from.
    caseWatch_ = elklog::LogEvents::of(platform_).subscribe([this](const elklog::LogEvent &e) {
        if (e.kind == elklog::LogEvent::Kind::CaseOpened) casesOpened_.push_back(e.module + "/" + e.caseName);
    });
    look();
}

void InputRecorder::stop() {
    recording_ = false;
    // Ends the case subscription; lines_ stays for script().
    caseWatch_ = {};
}

std::string InputRecorder::script() const {
    std::string out = "# Recorded with mossim --record: what a person did on the device, and the waits that bring\n"
                      "# a replay (--input) to each moment they acted.\n";
    if (!origin_.empty()) out += "# Recorded on: " + origin_ + "\n";
    for (const std::string &line : lines_) out += line + "\n";
    return out;
}

std::vector<std::string> InputRecorder::visibleTexts() const {
    std::vector<ScreenText> shown = platform_.screen().textLayer();
    // Sorts top to bottom, then left to right; the stable sort keeps texts at one spot in layer
    // order, and a repeated text keeps only its first place.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const ScreenText &a, const ScreenText &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::vector<std::string> texts;
    for (const ScreenText &t : shown) {
        std::string text = scriptable(t.text);
        if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    return texts;
}

void InputRecorder::look() {
    textsSeen_ = visibleTexts();
    seenAt_ = platform_.loop().now();
    casesBeforeLook_ = casesOpened_.size();
}

void InputRecorder::writeWait() {
    const uint64_t now = platform_.loop().now();
    // The min stops a clock earlier than seenAt_ from wrapping the subtraction; elapsed is then 0.
    const uint64_t elapsed = now - std::min(now, seenAt_);
    const uint32_t bound = boundFor(elapsed);

    // A new text, unless a replay would already find it in a text shown before (as a part of it).
    for (const std::string &text : visibleTexts()) {
        // A seen "Run Option" hides a new "Run", which a replay's wait-text would find at once.
        const bool foundBefore = std::any_of(textsSeen_.begin(), textsSeen_.end(), [&](const std::string &seen) {
            return seen.find(text) != std::string::npos;
        });
        if (foundBefore) continue;
        lines_.push_back("wait-text " + std::to_string(bound) + " " + text);
        return;
    }
    // A case opened after the last look, by a name no case took while the input's effects ran.
    const auto beforeLook = casesOpened_.begin() + static_cast<std::ptrdiff_t>(casesBeforeLook_);
    // Walks from the newest case back to the first one after the look: it.base() lies one past its
    // element, so the loop stops at index casesBeforeLook_, and the newest qualifying case is
    // written.
    for (auto it = casesOpened_.rbegin(); it != casesOpened_.rend() && it.base() > beforeLook; ++it) {
        if (std::find(casesOpened_.begin(), beforeLook, *it) != beforeLook) continue;
        lines_.push_back("wait-case " + std::to_string(bound) + " " + *it);
        return;
    }
    if (elapsed > 0) {
        lines_.push_back("# nothing new on the screen or in the result logs: device time");
        lines_.push_back("wait " + std::to_string(elapsed));
    }
}

void InputRecorder::beforeAction(const InputAction &action) {
    if (!recording_) return;
    // Waits, screenshots and other actions that are not input leave no line; expect-text is kept
    // because the person typed it.
    if (!isInputEvent(action.kind) && action.kind != ActionKind::ExpectText) return;
    writeWait();
    lines_.push_back(formatAction(action));
    if (isInputEvent(action.kind)) {
        // Matches InputPlayer::perform, which empties its own list at input events, so a replayed
        // wait-case looks at the same cases.
        casesOpened_.clear();
        casesBeforeLook_ = 0;
    }
}

void InputRecorder::afterAction(const InputAction &action) {
    if (!recording_) return;
    // perform() calls this after settling, so the look holds the screen with the action's
    // immediate effects.
    if (isInputEvent(action.kind) || action.kind == ActionKind::ExpectText) look();
}

size_t InputRecorder::addCheckpoint() {
    if (!recording_) return 0;
    writeWait();
    const std::vector<std::string> texts = visibleTexts();
    lines_.push_back("# checkpoint: the screen as the tester saw it");
    for (const std::string &text : texts) lines_.push_back("expect-text " + text);
    // Looking again makes the next wait start from the checkpoint, so its texts do not count as
    // new.
    look();
    return texts.size();
}

} // namespace moss::input
