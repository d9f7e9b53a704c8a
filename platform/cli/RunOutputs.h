// The one way every runner command (run, ut, rdx, gpio) ends: the outcome judged by the one rule
// (report/RunVerdict.h), its summary and problems printed, its JUnit report written, result files
// copied. The folders the outputs go to are made before the run starts, so that a run is never
// lost for want of a folder after it ran.
#pragma once

#include "cli/Command.h"

#include "report/DeviceReport.h"
#include "report/RunVerdict.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace moss::cli {

struct RunOutputs {
    std::optional<std::filesystem::path> junit;   // --junit FILE
    std::optional<std::filesystem::path> results; // --results DIR: result files (and the JUnit report)
    bool printSummary = true;                     // false where standard output carries the run's own answers
};

// The --junit and --results options of `inv` (those the command has), with their folders made.
// Returns an exit status when they cannot be made: the run must not start.
std::optional<int> prepareOutputs(const Invocation &inv, RunOutputs &outputs);

// Makes the folder `dir` (and those on the way); false with a message printed when it cannot.
bool makeOutputFolder(const std::filesystem::path &dir, const char *what);

// Judges `outcome`, prints its notes, summary and problems, writes the JUnit report and copies
// `resultFiles` into the results folder. Returns the exit status: 0 green, 1 the run failed, 2 an
// output could not be written (after the summary was printed: the verdict is never lost).
int finishCommand(const report::RunOutcome &outcome, const RunOutputs &outputs,
                  const std::vector<std::filesystem::path> &resultFiles = {});

// The whole device's reports (mossim test, mossim report merge): the JUnit report, with each
// deliverable's pictures saved beside it ("<report>.pictures/<deliverable>/"), and the HTML report
// in html/index.html. false when one could not be written, said on stderr.
bool writeDeviceReports(const std::vector<report::DeliverableReport> &reports,
                        const std::optional<std::filesystem::path> &junit,
                        const std::optional<std::filesystem::path> &html);

} // namespace moss::cli
