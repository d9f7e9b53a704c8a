#include "CaseResult.h"

#include <algorithm>

namespace moss::report {

const char *statusName(CaseStatus status) {
    switch (status) {
    case CaseStatus::Passed: return "PASS";
    case CaseStatus::Failed: return "FAIL";
    case CaseStatus::Unsupported: return "UNSUPPORTED";
    case CaseStatus::NoVerdict: return "NO VERDICT";
    case CaseStatus::NotRun: return "NOT RUN";
    }
    return "NO VERDICT";
}

bool isFailing(CaseStatus status) { return status != CaseStatus::Passed && status != CaseStatus::Unsupported; }

bool anyFailed(const RunResults &results) {
    return std::any_of(results.begin(), results.end(), [](const CaseResult &r) { return isFailing(r.status); });
}

} // namespace moss::report
