#include "CaseResult.h"

#include <algorithm>

namespace moss::report {

const char* statusName(CaseStatus status) {
    switch (status) {
        case CaseStatus::Passed: return "PASS";
        case CaseStatus::Failed: return "FAIL";
        case CaseStatus::Unsupported: return "UNSUPPORTED";
        case CaseStatus::Unknown: break;
    }
    return "UNKNOWN";
}

bool anyFailed(const RunResults& results) {
    return std::any_of(results.begin(), results.end(),
                       [](const CaseResult& r) { return r.status == CaseStatus::Failed; });
}

}  // namespace moss::report
