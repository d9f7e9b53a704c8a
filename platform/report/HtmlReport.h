// The whole-device report a person reads: one self-contained HTML page (no network, no files
// beside it: styles inline, pictures as data URIs) with a summary row per deliverable and, per
// case, its status, device time, the lines its result log holds and the screen as it was.
#pragma once

#include "CaseResult.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace moss::report {

struct DeliverableReport {
    std::string name;
    std::string runner; // the mossim command line that ran it
    int exitStatus = 0;
    double wallSeconds = 0;
    double deviceSeconds = 0;
    long peakKiB = 0; // peak memory of the runner process
    RunResults cases;
    std::vector<std::string> problems;                        // what the runner said on stderr
    std::map<std::string, std::vector<std::string>> logLines; // "module/case" -> result-log lines
    std::map<std::string, std::string> screenshots;           // "module/case" (or "(end)") -> PNG bytes
    // "module/case" -> the pictures of its failed image comparison, in order: (label, PNG bytes),
    // labels "expected", "actual", "difference".
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> comparisons;
};

// Passed / failed / not run (no verdict or never reached) / skipped counts of a deliverable.
struct Counts {
    int passed = 0, failed = 0, notRun = 0, skipped = 0;
};
Counts countCases(const RunResults &cases);

void writeHtml(std::ostream &out, const std::string &title, const std::vector<DeliverableReport> &deliverables);

} // namespace moss::report
