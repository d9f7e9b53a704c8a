// Case outcomes of a log's latest session.
#include "LogSummary.h"

#include <algorithm>
#include <fstream>

namespace moss::elklog {

std::vector<CaseOutcome> latestOutcomes(const LogDocument &doc) {
    std::vector<CaseOutcome> out;
    const LoggedSession *session = doc.latest();
    // A document without a session gives an empty list.
    if (!session) return out;
    for (const LoggedRun &run : session->runs) {
        for (const LoggedCase &c : run.cases) {
            CaseOutcome o;
            o.module = run.module;
            o.name = c.name;
            o.verdict = c.verdict();
            o.text = c.summaryText();
            o.userMode = run.userMode;
            o.lines = c.lines;
            // Seconds are set only when the case closed no earlier than it started. For example, a
            // start of 300 and an end of 1500 give 1.2.
            if (c.endMs && *c.endMs >= c.startMs) o.seconds = static_cast<double>(*c.endMs - c.startMs) / 1000.0;
            out.push_back(std::move(o));
        }
        uint32_t loggedPasses = 0;
        for (const LoggedCase &c : run.cases) loggedPasses += c.verdict() == Verdict::Passed ? 1 : 0;
        // Passes the run's closing count reports beyond those logged as cases. A passedCount of 5
        // with 2 logged passes leaves 3, which go to the first 3 unlogged planned cases in PLAN
        // order.
        uint32_t unwrittenPasses =
            run.passedCount && *run.passedCount > loggedPasses ? *run.passedCount - loggedPasses : 0;
        for (const LoggedRun::PlannedCase &p : run.planned) {
            // A module that closes its log after each case has its later cases in later runs of
            // the same session: a planned case counts as logged wherever its module logged it.
            const bool logged = std::any_of(session->runs.begin(), session->runs.end(), [&](const LoggedRun &other) {
                // Matching is by module, mode and number only, so a planned case logged under
                // another name still counts as logged.
                return other.module == run.module && other.userMode == run.userMode &&
                       std::any_of(other.cases.begin(), other.cases.end(),
                                   [&](const LoggedCase &c) { return c.number == p.number; });
            });
            if (logged) continue;
            CaseOutcome o;
            o.module = run.module;
            o.name = p.name;
            o.userMode = run.userMode;
            if (unwrittenPasses > 0) {
                --unwrittenPasses;
                o.verdict = Verdict::Passed;
            } else {
                // The verdict stays NoResult, the default, and the case is marked as not run.
                o.ran = false;
                o.text = "no record: it never ran or logged nothing";
            }
            out.push_back(std::move(o));
        }
    }
    return out;
}

std::optional<std::vector<CaseOutcome>> readLatestOutcomes(const std::filesystem::path &logFile) {
    std::ifstream in(logFile, std::ios::binary);
    // A file that cannot be opened gives nullopt, unlike a readable log without a session, which
    // gives an empty list.
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return latestOutcomes(parseLog(text));
}

} // namespace moss::elklog
