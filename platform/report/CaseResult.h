// One test case as a run reports it: the unit every report (terminal summary, JUnit XML, the HTML
// page) is made of.
#pragma once

#include <string>
#include <vector>

namespace moss::report {

// Only Passed and Unsupported (reported as skipped) leave a run green: a case that ended without a
// verdict, or that the run selected and never reached, fails it as a failed case does.
enum class CaseStatus { Passed, Failed, Unsupported, NoVerdict, NotRun };

struct CaseResult {
    std::string module; // the test module's name, e.g. "Platform"
    std::string name;   // the case's name, e.g. "ApplicationsOnDevice"
    CaseStatus status = CaseStatus::NoVerdict;
    std::string text;     // what the case logged with its verdict, may be empty
    double seconds = 0.0; // simulated device time the case took
    // What the case logged, readable, in order (its result-log lines, its harness lines).
    std::vector<std::string> lines = {};
};

// Results in the order the cases ran; several modules may follow one another.
using RunResults = std::vector<CaseResult>;

const char *statusName(CaseStatus status);
// Failed, without verdict, or never run.
bool isFailing(CaseStatus status);
bool anyFailed(const RunResults &results);

} // namespace moss::report
