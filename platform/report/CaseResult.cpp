/*
 * Names case statuses for reports, decides which statuses fail a run, and renames cases that
 * repeat a (module, name) pair so that every pair in a run is unique.
 */
#include "report/CaseResult.h"

#include <algorithm>
#include <map>
#include <set>

namespace moss::report {

const char *statusName(CaseStatus status) {
    switch (status) {
    case CaseStatus::Passed: return "PASS";
    case CaseStatus::Failed: return "FAIL";
    case CaseStatus::Unsupported: return "UNSUPPORTED";
    case CaseStatus::NoVerdict: return "NO VERDICT";
    case CaseStatus::NotRun: return "NOT RUN";
    }
    // Only reached for a value outside the enumeration.
    return "NO VERDICT";
}

void makeNamesUnique(RunResults &results) {
    // Filled with every original name first, so a suffix given to one case can never equal another
    // case's real name.
    std::set<std::pair<std::string, std::string>> taken;
    for (const CaseResult &r : results) taken.emplace(r.module, r.name);
    std::map<std::pair<std::string, std::string>, int> seen;
    for (CaseResult &r : results) {
        // Example: in module M the names "X", "X (2)", "X", "X": the second "X" tries "X (2)",
        // finds it taken and gets "X (3)"; the third starts at k=3, finds that taken too and gets
        // "X (4)".
        const int n = ++seen[{r.module, r.name}];
        if (n == 1) continue;
        // Skip over a suffixed name a case already has (a case really named "X (2)").
        std::string name;
        for (int k = n;; ++k) {
            name = r.name + " (" + std::to_string(k) + ")";
            if (taken.emplace(r.module, name).second) break;
        }
        r.name = name;
    }
}

bool isFailing(CaseStatus status) { return status != CaseStatus::Passed && status != CaseStatus::Unsupported; }

bool anyFailed(const RunResults &results) {
    return std::any_of(results.begin(), results.end(), [](const CaseResult &r) { return isFailing(r.status); });
}

} // namespace moss::report
