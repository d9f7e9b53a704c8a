// The interactive terminal session (see TerminalSession.h).
#include "input/TerminalSession.h"

#include "input/InputRecorder.h"
#include "input/KeyNames.h"
#include "input/ScreenTextView.h"
#include "core/Platform.h"

#include <xrt/IShell.h>

#include <cstdio>
#include <string>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace moss::input {

namespace {

InputAction keyAction(uint16_t code) {
    InputAction a;
    a.kind = ActionKind::Key;
    a.number = code;
    return a;
}

// Puts a terminal into raw mode (no echo, no line editing) for its lifetime.
class RawTerminal {
public:
    explicit RawTerminal(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        active_ = true;
        lineMode(false);
    }
    ~RawTerminal() {
        if (active_) tcsetattr(fd_, TCSANOW, &saved_);
    }
    RawTerminal(const RawTerminal &) = delete;
    RawTerminal &operator=(const RawTerminal &) = delete;

    // Line editing as the terminal had it (while the tester types an action line), or raw keys.
    void lineMode(bool on) {
        if (!active_) return;
        termios t = saved_;
        if (!on) {
            t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
        }
        tcsetattr(fd_, TCSANOW, &t);
    }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

int readByte(int fd) {
    unsigned char c;
    return read(fd, &c, 1) == 1 ? c : -1;
}

// The next byte if one comes within `ms`, else -1: an escape sequence's bytes follow its ESC at
// once, a lone Esc has nothing behind it.
int readByteWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return -1;
    return readByte(fd);
}

// The key a single keystroke stands for in key mode; 0 when none.
uint16_t keyForStroke(int c) {
    switch (c) {
    case '\r':
    case '\n': return XRT_KEY_SELECT;
    case 127:
    case 8: return XRT_KEY_CLR;
    case 'e': return XRT_KEY_END;
    case 's': return XRT_KEY_SEND;
    case '*': return XRT_KEY_STAR;
    case '#': return XRT_KEY_POUND;
    default: break;
    }
    if (c >= '0' && c <= '9') return static_cast<uint16_t>(XRT_KEY_0 + (c - '0'));
    return 0;
}

} // namespace

// ELK's main menu, as its applets answer the command (see the README's input scripts).
constexpr uint16_t kElkMainMenu = 3001;

void TerminalSession::printHelp(std::ostream &out) {
    out << "actions: key NAME|CODE, command N, pointer down|move|up X Y, suspend, resume, wait MS,\n"
           "         screenshot FILE, expect-text TEXT, choose TEXT, show; or just a key name (up,\n"
           "         down, select, clr, 5); screen shows the screen again, checkpoint adds the screen\n"
           "         to the recording (--record) as texts a replay must find, quit stops\n";
}

void TerminalSession::show(bool letTimePass) {
    if (letTimePass)
        player_.runUntilQuiet(kQuietLimitMs);
    else
        player_.settle();
    if (redrawInPlace_) out_ << "\033[H\033[2J";
    out_ << renderScreenText(platform_.screen());
    const XRTClsId active = platform_.applets().active();
    char line[64];
    if (active)
        std::snprintf(line, sizeof line, "applet 0x%08X  %llu ms\n", active,
                      static_cast<unsigned long long>(platform_.loop().now()));
    else
        std::snprintf(line, sizeof line, "no applet running  %llu ms\n",
                      static_cast<unsigned long long>(platform_.loop().now()));
    out_ << line;
    // The selected item and soft key are the bracketed ones; the first screen says how to go on
    // (nothing has run yet: the first key lets the applet's start-up run).
    const bool recording = InputRecorder::of(platform_).recording();
    if (redrawInPlace_)
        out_ << "keys: arrows, Enter=SELECT, Backspace=CLR, e=END, s=SEND, digits, m=ELK's menu; ':' an action "
                "line; "
             << (recording ? "c=checkpoint (recording); " : "") << "q quits\n";
    else if (!shownOnce_)
        out_ << "type a key name (down, select, clr, 5), an action (command 3001 opens ELK's menu), "
             << (recording ? "checkpoint (recording), " : "") << "help, or quit\n";
    if (redrawInPlace_ && !shownOnce_) out_ << "(nothing has run yet: the first key starts the applet's run)\n";
    shownOnce_ = true;
    out_.flush();
}

void TerminalSession::perform(const InputAction &action) {
    const ActionResult result = player_.perform(action);
    out_ << result.shown;
    if (result.outcome == ActionOutcome::ExpectationFailed) summary_.expectationFailed = true;
    if (result.outcome == ActionOutcome::Error) summary_.error = true;
    if (result.outcome != ActionOutcome::Done) out_ << "mossim: " << result.message << "\n";
}

void TerminalSession::checkpoint() {
    InputRecorder &recorder = InputRecorder::of(platform_);
    if (!recorder.recording()) {
        out_ << "mossim: nothing is being recorded (--record FILE): no checkpoint\n";
        return;
    }
    const size_t texts = recorder.addCheckpoint();
    out_ << "checkpoint: a replay must show the " << texts << " text" << (texts == 1 ? "" : "s")
         << " on the screen here\n";
    out_.flush();
}

bool TerminalSession::takeLine(const std::string &raw) {
    const size_t first = raw.find_first_not_of(" \t\r");
    if (first == std::string::npos) return true;
    const std::string line = raw.substr(first, raw.find_last_not_of(" \t\r") - first + 1);
    if (line == "quit" || line == "q" || line == "exit") return false;
    if (line == "help" || line == "?") {
        printHelp(out_);
        return true;
    }
    if (line == "screen") {
        show();
        return true;
    }
    if (line == "checkpoint") {
        checkpoint();
        return true;
    }
    if (auto code = keyCode(line); code && line.find(' ') == std::string::npos) {
        perform(keyAction(*code));
        show();
        return true;
    }
    std::optional<ScriptError> error;
    auto action = parseAction(line, 0, error);
    if (error) {
        out_ << "mossim: " << error->message << " (help lists the actions)\n";
        return true;
    }
    if (action) {
        perform(*action);
        show();
    }
    return true;
}

SessionSummary TerminalSession::runLines(std::istream &in) {
    show(false);
    std::string line;
    while (out_ << "> " << std::flush, std::getline(in, line))
        if (!takeLine(line)) break;
    out_ << "\n";
    return summary_;
}

SessionSummary TerminalSession::runKeys(int fd) {
    RawTerminal terminal(fd);
    redrawInPlace_ = isatty(STDOUT_FILENO);
    show(false);
    for (;;) {
        int c = readByte(fd);
        if (c < 0 || c == 'q' || c == 4 /* ^D */) break;
        uint16_t key = 0;
        if (c == 0x1B) {
            // Arrow keys arrive as ESC [ A..D at once; a lone Esc is passed over without taking
            // the key typed after it.
            if (readByteWithin(fd, 50) != '[') continue;
            switch (readByteWithin(fd, 50)) {
            case 'A': key = XRT_KEY_UP; break;
            case 'B': key = XRT_KEY_DOWN; break;
            case 'C': key = XRT_KEY_RIGHT; break;
            case 'D': key = XRT_KEY_LEFT; break;
            default: continue;
            }
        } else if (c == 'm') {
            InputAction menu;
            menu.kind = ActionKind::Command;
            menu.number = kElkMainMenu;
            perform(menu);
            show();
            continue;
        } else if (c == 'c') {
            checkpoint();
            continue;
        } else if (c == ':') {
            terminal.lineMode(true);
            out_ << ": " << std::flush;
            std::string line;
            for (int ch = readByte(fd); ch >= 0 && ch != '\n'; ch = readByte(fd)) line += static_cast<char>(ch);
            terminal.lineMode(false);
            if (!takeLine(line)) break;
            continue;
        } else {
            key = keyForStroke(c);
        }
        if (!key) continue;
        perform(keyAction(key));
        show();
    }
    return summary_;
}

} // namespace moss::input
