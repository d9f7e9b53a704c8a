/*
 * Parses the semicolon-separated behaviour text into a BehaviourScript, stopping at the first
 * error. parseBehaviour cuts the text at each ';', splits each piece into blank-separated words
 * and strips an optional "if <answers>:" prefix into onlyIf. It then hands the remaining words to
 * parseStep, which picks the step kind from the first word and checks its arguments. Errors are
 * returned in BehaviourScript::error with a "step N: " prefix, and the steps parsed before the
 * error are kept. answerFromName and answerName map between answer names and the Answer enum.
 */
#include "BehaviourScript.h"

#include <charconv>

namespace moss::jams {

namespace {

// Splits on spaces and tabs only, and runs of them count as one gap, so "  wait\t500 " gives
// "wait" and "500". The views point into `s`, so they are valid only while the caller's text
// lives.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Accepts only plain decimal digits that fill the whole text, with no sign or blanks, and a value
// of at most `max`; `out` may be written even when false is returned.
bool parseNumber(std::string_view text, uint64_t max, uint64_t &out) {
    // Ten digits at most keeps any accepted text within uint64_t, so from_chars cannot overflow
    // here.
    if (text.empty() || text.size() > 10) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size() && out <= max;
}

// Parses one step (without a condition); empty error on success.
std::string parseStep(const std::vector<std::string_view> &w, BehaviourStep &step) {
    using K = BehaviourStep::Kind;
    std::string_view verb = w[0];
    // Builds the error for a wrong word count; n includes the verb, so want(2) means one argument,
    // as in "wait 500".
    auto want = [&](size_t n) -> std::string {
        if (w.size() != n) return "\"" + std::string(verb) + "\" takes " + std::to_string(n - 1) + " argument(s)";
        return "";
    };
    if (verb == "started" || verb == "exit") {
        step.kind = verb == "started" ? K::Started : K::Exit;
        return want(1);
    }
    if (verb == "wait") {
        step.kind = K::Wait;
        if (auto e = want(2); !e.empty()) return e;
        uint64_t ms = 0;
        // A wait is bounded to 3600000 ms, so the narrowing to uint32_t cannot lose bits.
        if (!parseNumber(w[1], 3600000, ms)) return "bad wait time \"" + std::string(w[1]) + "\"";
        step.waitMs = static_cast<uint32_t>(ms);
        return "";
    }
    if (verb == "alert" || verb == "uri") {
        step.kind = verb == "alert" ? K::Alert : K::Uri;
        if (auto e = want(2); !e.empty()) return e;
        step.text = std::string(w[1]);
        return "";
    }
    if (verb == "await") {
        step.kind = K::AwaitAlert;
        // Only the exact form "await alert" is accepted; the kind is set before the check, but an
        // error makes the caller drop the step.
        if (w.size() != 2 || w[1] != "alert") return "\"await\" takes \"alert\"";
        return "";
    }
    if (verb == "ask") {
        step.kind = K::Ask;
        // The word count runs from 2 to 4: the permission, then zero, one or two options, as in
        // "ask perm group=3 resource=x".
        if (w.size() < 2 || w.size() > 4) return "\"ask\" takes a permission and up to two options";
        step.text = std::string(w[1]);
        for (size_t k = 2; k < w.size(); ++k) {
            std::string_view option = w[k];
            // Options are matched by prefix and may repeat, with the later one winning;
            // "resource=" may leave an empty resource, while a group must be 0 to INT32_MAX.
            if (option.rfind("group=", 0) == 0) {
                uint64_t n = 0;
                if (!parseNumber(option.substr(6), INT32_MAX, n)) return "bad group \"" + std::string(option) + "\"";
                step.group = static_cast<int32_t>(n);
            } else if (option.rfind("resource=", 0) == 0) {
                step.resource = std::string(option.substr(9));
            } else {
                return "unknown option \"" + std::string(option) + "\"";
            }
        }
        return "";
    }
    return "unknown step \"" + std::string(verb) + "\"";
}

} // namespace

std::optional<Answer> answerFromName(std::string_view name) {
    if (name == "none") return Answer::None;
    if (name == "denied") return Answer::Denied;
    if (name == "granted") return Answer::Granted;
    if (name == "aborted") return Answer::Aborted;
    if (name == "interrupted") return Answer::Interrupted;
    return std::nullopt;
}

const char *answerName(Answer a) {
    switch (a) {
    case Answer::None: return "none";
    case Answer::Denied: return "denied";
    case Answer::Granted: return "granted";
    case Answer::Aborted: return "aborted";
    case Answer::Interrupted: return "interrupted";
    }
    // Reached only for a value outside the listed enumerators; it falls back to the "none" name.
    return "none";
}

// Rejects text over kMaxScriptBytes before any parsing. On success, steps holds one entry per
// non-empty segment, in text order, and error is empty.
BehaviourScript parseBehaviour(std::string_view text) {
    BehaviourScript script;
    if (text.size() > kMaxScriptBytes) {
        script.error = "script longer than " + std::to_string(kMaxScriptBytes) + " bytes";
        return script;
    }
    size_t start = 0;
    int index = 0;
    // The loop uses <= so that text after the last ';' is still read. Empty text yields one empty
    // segment and an empty script; "wait 5;" yields one step and then an empty tail.
    while (start <= text.size()) {
        size_t semi = text.find(';', start);
        if (semi == std::string_view::npos) semi = text.size();
        std::string_view raw = text.substr(start, semi - start);
        start = semi + 1;
        // Empty segments are skipped but still counted, so in "a;;b" the third segment is reported
        // as step 3.
        ++index;
        auto w = words(raw);
        if (w.empty()) continue;
        std::string where = "step " + std::to_string(index) + ": ";
        BehaviourStep step;
        if (w[0] == "if") {
            // "if granted,denied: step"; the colon ends the answer list (it may stick to the last answer)
            std::string answers;
            // Answer words are joined until one ends in ':'. "if granted, denied: exit" gives
            // "granted,denied", and k ends just past the closing word because ++k runs before the
            // loop test sees closed.
            size_t k = 1;
            bool closed = false;
            for (; k < w.size() && !closed; ++k) {
                std::string_view part = w[k];
                if (!part.empty() && part.back() == ':') {
                    part.remove_suffix(1);
                    closed = true;
                }
                answers += std::string(part);
            }
            if (!closed) {
                script.error = where + "\"if\" needs \"<answers>:\"";
                return script;
            }
            size_t a = 0;
            // Each comma-separated name must be known; an empty name, as from "if :" or "if
            // granted,:", is rejected as unknown.
            while (a <= answers.size()) {
                size_t comma = answers.find(',', a);
                if (comma == std::string::npos) comma = answers.size();
                auto answer = answerFromName(std::string_view(answers).substr(a, comma - a));
                if (!answer) {
                    script.error = where + "unknown answer in \"" + answers + "\"";
                    return script;
                }
                step.onlyIf.push_back(*answer);
                a = comma + 1;
            }
            // Drops "if" and the answer words so that the step verb is w[0] again for the
            // nested-if check and parseStep.
            w.erase(w.begin(), w.begin() + static_cast<long>(k));
            if (w.empty()) {
                script.error = where + "\"if\" without a step";
                return script;
            }
            if (w[0] == "if") {
                script.error = where + "nested \"if\"";
                return script;
            }
        }
        if (auto e = parseStep(w, step); !e.empty()) {
            script.error = where + e;
            return script;
        }
        script.steps.push_back(std::move(step));
        // Checked after pushing, so a script may hold exactly kMaxScriptSteps steps and the next
        // one fails.
        if (script.steps.size() > kMaxScriptSteps) {
            script.error = "more than " + std::to_string(kMaxScriptSteps) + " steps";
            return script;
        }
    }
    return script;
}

} // namespace moss::jams
