#include "RunVerdict.h"

#include "JUnitReport.h"
#include "RunSummary.h"

#include <algorithm>

namespace moss::report {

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

std::vector<std::string> allProblems(const RunOutcome &outcome) {
    std::vector<std::string> problems = outcome.problems;
    if (outcome.cases.empty()) problems.push_back("the run logged no case");
    return problems;
}

bool isGreen(const RunOutcome &outcome) { return allProblems(outcome).empty() && !anyFailed(outcome.cases); }

int finishRun(const RunOutcome &outcome, std::ostream &out, std::ostream &err, std::ostream *junit) {
    const std::vector<std::string> problems = allProblems(outcome);
    if (!outcome.cases.empty()) printSummary(out, outcome.cases);
    out.flush();
    for (const std::string &p : problems) err << "mossim: " << p << "\n";
    err.flush();
    if (junit) writeJUnit(*junit, outcome.runName, outcome.cases, problems);
    return isGreen(outcome) ? 0 : 1;
}

} // namespace moss::report
