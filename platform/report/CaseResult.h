// One test case as a run reports it: the unit every report (terminal summary, JUnit XML) is made of.
#pragma once

#include <string>
#include <vector>

namespace moss::report {

enum class CaseStatus { Passed, Failed, Unsupported, Unknown };

struct CaseResult {
    std::string module;   // the test module's name, e.g. "Platform"
    std::string name;     // the case's name, e.g. "ApplicationsOnDevice"
    CaseStatus status = CaseStatus::Unknown;
    std::string text;     // what the case logged with its verdict, may be empty
    double seconds = 0.0; // simulated device time the case took
};

// Results in the order the cases ran; several modules may follow one another.
using RunResults = std::vector<CaseResult>;

const char* statusName(CaseStatus status);
bool anyFailed(const RunResults& results);

}  // namespace moss::report
