/*
 * Turns what a runner collected into one verdict. judge() copies the cases, rewrites known
 * failures that failed with their expected text as unsupported, adds a problem when nothing was
 * logged and sets green. finishRun() judges once and prints notes, summary and problems, and
 * writes the JUnit report, all from that verdict. withCasesNotRun() completes the results before
 * judging by appending the selected cases that never reported.
 */
#include "report/RunVerdict.h"

#include "report/JUnitReport.h"
#include "report/RunSummary.h"

#include <algorithm>

namespace moss::report {

// A case matches on module and name together. `missing` keeps a case selected twice from being
// appended twice: selecting Platform/a, Platform/b, Other/a and Platform/b with only Platform/a
// reported appends Platform/b and then Other/a.
RunResults withCasesNotRun(const std::vector<CaseId> &selected, RunResults results) {
    std::vector<CaseId> missing;
    for (const CaseId &id : selected) {
        const bool ran = std::any_of(results.begin(), results.end(),
                                     [&](const CaseResult &r) { return r.module == id.module && r.name == id.name; });
        const bool listed = std::any_of(missing.begin(), missing.end(),
                                        [&](const CaseId &m) { return m.module == id.module && m.name == id.name; });
        if (!ran && !listed) missing.push_back(id);
    }
    for (const CaseId &id : missing) results.push_back({id.module, id.name, CaseStatus::NotRun, "never ran", 0.0});
    return results;
}

Verdict judge(const RunOutcome &outcome) {
    Verdict verdict;
    verdict.cases = outcome.cases;
    makeNamesUnique(verdict.cases);
    for (CaseResult &c : verdict.cases) {
        // The lookup runs after makeNamesUnique, on the names it leaves, keyed "<module>/<name>".
        // A case is rewritten only when it failed and its text equals the expected text exactly,
        // so "crashed" against an expected "leaks" stays failed.
        auto known = outcome.knownFailures.find(c.module + "/" + c.name);
        if (known == outcome.knownFailures.end() || c.status != CaseStatus::Failed || c.text != known->second) continue;
        c.status = CaseStatus::Unsupported;
        c.text = "fails by design: " + c.text;
    }
    verdict.problems = outcome.problems;
    // A run that says why it has no case (its setup failed, say) needs no second line for it.
    if (outcome.cases.empty() && outcome.problems.empty()) verdict.problems.push_back("the run logged no case");
    // This tests outcome.cases, so a run with no case is never green, even when the outcome's own
    // problem lines made the added line unnecessary.
    verdict.green = verdict.problems.empty() && !anyFailed(verdict.cases) && !outcome.cases.empty();
    return verdict;
}

bool isGreen(const RunOutcome &outcome) { return judge(outcome).green; }

std::vector<std::string> allProblems(const RunOutcome &outcome) { return judge(outcome).problems; }

int finishRun(const RunOutcome &outcome, std::ostream &out, std::ostream &err, std::ostream *junit) {
    const Verdict verdict = judge(outcome);
    // Each stream is flushed before the other is written, so on a shared terminal the notes come
    // before the summary and the problems after it.
    for (const std::string &note : outcome.notes) err << "mossim: " << note << "\n";
    err.flush();
    if (!verdict.cases.empty()) printSummary(out, verdict.cases);
    out.flush();
    for (const std::string &p : verdict.problems) err << "mossim: " << p << "\n";
    err.flush();
    if (junit) writeJUnit(*junit, outcome.runName, verdict.cases, verdict.problems);
    return verdict.exitStatus();
}

} // namespace moss::report
