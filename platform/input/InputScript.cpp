// Reading input scripts (see InputScript.h).
#include "input/InputScript.h"

#include "input/KeyNames.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace moss::input {

namespace {

// Space, tab and carriage return count as blanks; with the carriage return here, a line that ended
// in CRLF reads like one that ended in LF, because parseScript splits only on '\n'.
constexpr std::string_view kBlanks = " \t\r";

// An all-blank or empty view gives an empty result; otherwise blanks go from both ends only, so "
// key 0xE031  " becomes "key 0xE031" and blanks inside are kept.
std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// Splits off the first word; `rest` keeps what follows it, trimmed.
std::string_view firstWord(std::string_view s, std::string_view &rest) {
    s = trim(s);
    const size_t end = s.find_first_of(kBlanks);
    // Without a blank after the word, nothing is left. Because s is a copy, a caller may pass the
    // same view as both s and rest, as words does.
    rest = end == std::string_view::npos ? std::string_view{} : trim(s.substr(end));
    // With no blank, end is npos and substr returns the whole trimmed text as the word.
    return s.substr(0, end);
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::string_view rest;
    // Since rest is always trimmed, the first empty word means the text is used up, so "a   b"
    // gives two words and never an empty one between them.
    for (std::string_view w = firstWord(s, rest); !w.empty(); w = firstWord(rest, rest)) out.push_back(w);
    return out;
}

template <typename T>
std::optional<T> number(std::string_view text) {
    T value{};
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number: "12x" stops early, "-1" fails for unsigned types, and
    // "70000" is out of range for uint16_t, so each gives nullopt. from_chars reads decimal only,
    // so "0x10" fails at the 'x'.
    if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

// A blank line or one whose first word begins with '#' (even "#note") returns nullopt without
// touching error. Callers tell a skipped line from a bad one only by whether error was set.
std::optional<InputAction> parseAction(std::string_view raw, int lineNumber, std::optional<ScriptError> &error) {
    std::string_view rest;
    const std::string_view verb = firstWord(raw, rest);
    if (verb.empty() || verb[0] == '#') return std::nullopt;
    // Every failure goes through here, so error always carries this line's number.
    auto bad = [&](std::string message) -> std::optional<InputAction> {
        error = ScriptError{lineNumber, std::move(message)};
        return std::nullopt;
    };
    InputAction a;
    a.line = lineNumber;
    // Verbs that take free text (screenshot, expect-text, choose) use rest itself rather than
    // these words, which keeps their inner blanks, as in "shots/main menu.png".
    const auto args = words(rest);
    if (verb == "key") {
        if (args.size() != 1) return bad("key needs one key name or code");
        auto code = keyCode(args[0]);
        if (!code) return bad("'" + std::string(args[0]) + "' is not a key");
        a.kind = ActionKind::Key;
        a.number = *code;
    } else if (verb == "command") {
        // Too many words, "70000" (beyond uint16_t) and "-1" all end in the same message.
        auto word = args.size() == 1 ? number<uint16_t>(args[0]) : std::nullopt;
        if (!word) return bad("command needs a number from 0 to 65535");
        a.kind = ActionKind::Command;
        a.number = *word;
    } else if (verb == "pointer") {
        if (args.size() != 3) return bad("pointer needs down, move or up and two coordinates");
        if (args[0] == "down")
            a.phase = PointerPhase::Down;
        else if (args[0] == "move")
            a.phase = PointerPhase::Move;
        else if (args[0] == "up")
            a.phase = PointerPhase::Up;
        else
            return bad("pointer needs down, move or up, not '" + std::string(args[0]) + "'");
        // The coordinates are read as int so that negative values parse and meet the range check,
        // rather than failing to parse.
        auto x = number<int>(args[1]), y = number<int>(args[2]);
        // The pointer text carries 8 hex digits per coordinate: keep them positive and sane.
        if (!x || !y || *x < 0 || *y < 0 || *x > 0xFFFF || *y > 0xFFFF)
            return bad("pointer coordinates must be numbers from 0 to 65535");
        a.kind = ActionKind::Pointer;
        a.x = *x;
        a.y = *y;
    } else if (verb == "suspend" || verb == "resume" || verb == "show") {
        if (!args.empty()) return bad(std::string(verb) + " takes nothing more");
        // Each of the three verbs must stand alone on its line: "show all" is an error, not a
        // show.
        a.kind = verb == "suspend" ? ActionKind::Suspend : verb == "resume" ? ActionKind::Resume : ActionKind::Show;
    } else if (verb == "wait") {
        auto ms = args.size() == 1 ? number<uint32_t>(args[0]) : std::nullopt;
        if (!ms) return bad("wait needs a number of milliseconds");
        a.kind = ActionKind::Wait;
        a.number = *ms;
    } else if (verb == "wait-text" || verb == "wait-case") {
        std::string_view what;
        // Only the bound is split off; the text keeps its inner blanks. "wait-text 10000 Is this
        // message readable?" gives 10000 and "Is this  message readable?", while "wait-text Choose
        // Yes" fails because "Choose" is not a number.
        const std::string_view bound = firstWord(rest, what);
        auto ms = number<uint32_t>(bound);
        if (!ms || what.empty())
            return bad(std::string(verb) + " needs a number of milliseconds and the " +
                       (verb == "wait-text" ? "text to wait for" : "case to wait for"));
        a.kind = verb == "wait-text" ? ActionKind::WaitText : ActionKind::WaitCase;
        a.number = *ms;
        a.text = std::string(what);
    } else if (verb == "screenshot") {
        if (rest.empty()) return bad("screenshot needs a file name");
        a.kind = ActionKind::Screenshot;
        a.text = std::string(rest);
    } else if (verb == "expect-text") {
        if (rest.empty()) return bad("expect-text needs the text to look for");
        a.kind = ActionKind::ExpectText;
        a.text = std::string(rest);
    } else if (verb == "choose") {
        if (rest.empty()) return bad("choose needs the text of the menu item");
        a.kind = ActionKind::Choose;
        a.text = std::string(rest);
    } else {
        return bad("unknown action '" + std::string(verb) + "'");
    }
    return a;
}

// Choose counts as an input event because it acts as the select key would; the waits, screenshot,
// expect-text and show only wait, look or check.
bool isInputEvent(ActionKind kind) {
    switch (kind) {
    case ActionKind::Key:
    case ActionKind::Command:
    case ActionKind::Pointer:
    case ActionKind::Suspend:
    case ActionKind::Resume:
    case ActionKind::Choose: return true;
    default: return false;
    }
}

std::string formatAction(const InputAction &a) {
    switch (a.kind) {
    // Keys go out through keyName, so digits and named keys are written as names and other codes
    // as hex, each of which keyCode reads back as the same code.
    case ActionKind::Key: return "key " + keyName(static_cast<uint16_t>(a.number));
    case ActionKind::Command: return "command " + std::to_string(a.number);
    case ActionKind::Pointer: {
        const char *phase = a.phase == PointerPhase::Down ? "down" : a.phase == PointerPhase::Move ? "move" : "up";
        return std::string("pointer ") + phase + " " + std::to_string(a.x) + " " + std::to_string(a.y);
    }
    case ActionKind::Suspend: return "suspend";
    case ActionKind::Resume: return "resume";
    case ActionKind::Wait: return "wait " + std::to_string(a.number);
    case ActionKind::WaitText: return "wait-text " + std::to_string(a.number) + " " + a.text;
    case ActionKind::WaitCase: return "wait-case " + std::to_string(a.number) + " " + a.text;
    case ActionKind::Screenshot: return "screenshot " + a.text;
    case ActionKind::ExpectText: return "expect-text " + a.text;
    case ActionKind::Show: return "show";
    case ActionKind::Choose: return "choose " + a.text;
    }
    // Reached only for a value outside the listed kinds.
    return {};
}

// Every line is counted, blank and comment lines included, so a message names the line as it
// stands in the file. A final '\n' adds no extra line, because the loop stops once the text is
// empty.
ParsedScript parseScript(std::string_view text) {
    ParsedScript script;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        auto action = parseAction(line, lineNumber, script.error);
        // The first bad line ends the reading; actions read before it stay in script.actions.
        if (script.error) break;
        if (action) script.actions.push_back(std::move(*action));
    }
    return script;
}

ParsedScript readScriptFile(const std::filesystem::path &path) {
    // Binary mode leaves carriage returns in the text; trim removes them from each line.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ParsedScript script;
        script.error = ScriptError{0, path.string() + ": cannot be read"};
        return script;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseScript(text.str());
}

} // namespace moss::input
