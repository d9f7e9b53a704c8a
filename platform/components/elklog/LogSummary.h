// What a finished run reports from a result log: one outcome per case of the log's latest session,
// in the order the cases ran (kernel-mode part first, then the user-mode part), followed by the
// cases ELK meant to run (PLAN) that left no record: passed when the run's closing count says
// passed cases went unwritten (the failures-only filter), else never run. `mossim run` turns
// these into its summary and JUnit report.
#pragma once

#include "LogDocument.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace moss::elklog {

struct CaseOutcome {
    std::string module;
    std::string name;
    Verdict verdict = Verdict::NoResult;
    std::string text;     // explains the verdict (the first failure's text), may be empty
    double seconds = 0.0; // device time from the case's start to its close
    bool userMode = false;
    bool ran = true;                // false: ELK named the case for the run (PLAN) and it never ran or logged nothing
    std::vector<std::string> lines; // what the case logged, readable, in order
};

std::vector<CaseOutcome> latestOutcomes(const LogDocument &doc);
// Reads a log file; nullopt when it cannot be read.
std::optional<std::vector<CaseOutcome>> readLatestOutcomes(const std::filesystem::path &logFile);

} // namespace moss::elklog
