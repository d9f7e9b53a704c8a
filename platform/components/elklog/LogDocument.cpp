// Reading a result log back into sessions, runs and cases.
#include "LogDocument.h"

#include <algorithm>

#include <charconv>

namespace moss::elklog {

namespace {

// Cuts the first blank-separated word off `rest`.
std::string_view takeWord(std::string_view &rest) {
    // An all-blank rest is emptied and yields an empty word, which is what ends the END/HANDOVER
    // loop.
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    size_t end = rest.find(' ', start);
    std::string_view word = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Only the one blank after the word is dropped; any further blanks are skipped by the next
    // call.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return word;
}

// A parse failure leaves 0, so a missing or bad number reads as 0 instead of rejecting the line;
// "12x" gives 12.
int32_t toInt(std::string_view word) {
    int32_t value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    return value;
}

// Fed one line at a time by parseLog. It creates a session, run or "(module)" case on demand when
// records come before their header, so a log without SESSION or RUN still reads.
class Reader {
public:
    LogDocument doc;

    void line(std::string_view text) {
        // Accepts CRLF line ends.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text.empty() || text.front() == '#') return;
        std::string_view rest = text;
        std::string_view keyword = takeWord(rest);
        // The session is pushed before the record is stored, so a SESSION record heads its own
        // session's list.
        if (keyword == "SESSION") doc.sessions.push_back({toInt(takeWord(rest)), {}, {}});
        session().records.emplace_back(text);
        // These keywords close the open case before the copy below, so a case's records stop short
        // of DONE, END, RUN or the next SESSION.
        const bool closesCase = keyword == "DONE" || keyword == "END" || keyword == "RUN" || keyword == "SESSION";
        if (openCase_ && closesCase) openCase_ = false;
        // A CASE record lands in the previous case when that one never got its DONE, because the
        // new case is pushed only further down.
        if (openCase_) currentRun().cases.back().records.emplace_back(text);

        if (keyword == "SESSION") {
        } else if (keyword == "RUN") {
            LoggedRun run;
            // "RUN <mode> <date> t=<s> <module>": only the mode "user" sets userMode (the test's
            // "kernel" does not), and an unreadable time gives 0.
            run.userMode = takeWord(rest) == "user";
            run.date = std::string(takeWord(rest));
            std::string_view t = takeWord(rest);
            run.startMs = parseTimeField(t).value_or(0);
            run.module = unescapeText(rest);
            session().runs.push_back(std::move(run));
        } else if (keyword == "RESUMED") {
            currentRun().resumed = true;
        } else if (keyword == "VERSION") {
            currentRun().version = unescapeText(rest);
        } else if (keyword == "CASE") {
            LoggedCase c;
            c.number = toInt(takeWord(rest));
            c.startMs = parseTimeField(takeWord(rest)).value_or(0);
            c.name = unescapeText(rest);
            currentRun().cases.push_back(std::move(c));
            openCase_ = true;
        } else if (keyword == "RESULT") {
            LoggedResult r;
            r.status = statusValue(takeWord(rest));
            r.subCase = toInt(takeWord(rest));
            r.text = unescapeText(rest);
            LoggedCase &c = currentCase();
            c.lines.push_back(statusWord(r.status) + (r.text.empty() ? "" : " " + r.text));
            c.results.push_back(std::move(r));
        } else if (keyword == "DONE") {
            takeWord(rest); // the verdict; recomputed from the results
            // With no readable time the case ends at its start: zero length rather than no end.
            currentCase().endMs = parseTimeField(takeWord(rest)).value_or(currentCase().startMs);
        } else if (keyword == "START" || keyword == "LOG" || keyword == "NOTE" || keyword == "INFO" ||
                   keyword == "VALUE") {
            std::string shown = unescapeText(rest);
            if (keyword == "START") {
                std::string_view r2 = rest;
                std::string_view sub = takeWord(r2);
                // "START 3 Sub three" is shown as "#3 Sub three".
                shown = "#" + std::string(sub) + " " + unescapeText(r2);
            }
            currentCase().lines.push_back(std::move(shown));
        } else if (keyword == "PLAN") {
            LoggedRun::PlannedCase planned;
            planned.number = toInt(takeWord(rest));
            planned.name = unescapeText(rest);
            LoggedRun &run = currentRun();
            // A repeated PLAN for a number already planned is dropped, keeping the first name.
            const bool known = std::any_of(run.planned.begin(), run.planned.end(),
                                           [&](const LoggedRun::PlannedCase &p) { return p.number == planned.number; });
            if (!known) run.planned.push_back(std::move(planned));
        } else if (keyword == "HANDOVER" || keyword == "END") {
            LoggedRun &run = currentRun();
            (keyword == "END" ? run.ended : run.handedOver) = true;
            // "... passed=N ...": the count of cases that passed.
            for (std::string_view word = takeWord(rest); !word.empty(); word = takeWord(rest)) {
                // A later passed= word overwrites an earlier one; "passed=1" gives 1.
                if (word.starts_with("passed=")) run.passedCount = static_cast<uint32_t>(toInt(word.substr(7)));
            }
        }
    }

private:
    bool openCase_ = false; // a CASE record was read and its DONE not yet

    LoggedSession &session() {
        // Records before any SESSION go to an implicit session numbered 0.
        if (doc.sessions.empty()) doc.sessions.push_back({});
        return doc.sessions.back();
    }
    LoggedRun &currentRun() {
        LoggedSession &s = session();
        if (s.runs.empty()) s.runs.push_back({});
        return s.runs.back();
    }
    LoggedCase &currentCase() {
        LoggedRun &run = currentRun();
        if (run.cases.empty()) {
            LoggedCase c;
            // Records outside any case go to a placeholder case named "(module)", number 0.
            c.name = "(module)";
            run.cases.push_back(std::move(c));
        }
        return run.cases.back();
    }
};

} // namespace

// Collects across all runs, so a case logged again in a later run contributes its records after
// the earlier ones.
std::vector<std::string> LoggedSession::caseRecords(std::string_view caseName) const {
    std::vector<std::string> out;
    for (const LoggedRun &run : runs) {
        for (const LoggedCase &c : run.cases) {
            if (c.name == caseName) out.insert(out.end(), c.records.begin(), c.records.end());
        }
    }
    return out;
}

// Only RESULT records count; the verdict written in DONE is never used.
Verdict LoggedCase::verdict() const {
    VerdictBuilder builder;
    for (const LoggedResult &r : results) builder.add(r.status);
    return builder.verdict();
}

std::string LoggedCase::summaryText() const {
    for (const LoggedResult &r : results) {
        if (r.status == kFailed && !r.text.empty()) return r.text;
    }
    for (auto it = results.rbegin(); it != results.rend(); ++it) {
        if (!it->text.empty()) return it->text;
    }
    return {};
}

// The seconds must be non-empty digits. Up to three fraction digits count, fewer are padded:
// "t=1.5" gives 1500, "t=0.1234" gives 123, "t=12." gives 12000.
std::optional<uint64_t> parseTimeField(std::string_view field) {
    if (field.substr(0, 2) != "t=") return std::nullopt;
    field.remove_prefix(2);
    size_t dot = field.find('.');
    std::string_view whole = field.substr(0, dot);
    uint64_t seconds = 0;
    auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    if (ec != std::errc{} || end != whole.data() + whole.size() || whole.empty()) return std::nullopt;
    uint64_t ms = 0;
    if (dot != std::string_view::npos) {
        std::string_view frac = field.substr(dot + 1, 3);
        for (size_t i = 0; i < 3; ++i) {
            ms *= 10;
            if (i < frac.size()) {
                if (frac[i] < '0' || frac[i] > '9') return std::nullopt;
                ms += static_cast<uint64_t>(frac[i] - '0');
            }
        }
    }
    return seconds * 1000 + ms;
}

// A last line without a newline is still read; an empty remainder after a final newline is not
// passed on.
LogDocument parseLog(std::string_view text) {
    Reader reader;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        reader.line(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    }
    return std::move(reader.doc);
}

// Each line keeps its newline, so the preamble followed by the blocks gives back the text
// unchanged. Only lines starting exactly with "SESSION " open a block.
SessionBlocks splitSessions(std::string_view text) {
    SessionBlocks out;
    // Re-aimed right after each push_back, because growing the vector may move the earlier blocks.
    std::string *into = &out.preamble;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
        text.remove_prefix(line.size());
        if (line.substr(0, 8) == "SESSION ") {
            std::string_view rest = line.substr(8);
            out.blocks.push_back({toInt(takeWord(rest)), {}});
            into = &out.blocks.back().text;
        }
        into->append(line);
    }
    return out;
}

} // namespace moss::elklog
