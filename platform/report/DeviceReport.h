// What `mossim test` knows of each deliverable it ran, and how that travels: into one JUnit report
// (a <testsuite> per deliverable, its cases named "<module>.<case>", the runner's facts as
// properties) and back, so that shard reports merge into the report one unsharded run gives; and
// the pictures of a run kept in a folder beside the report (index.txt as the pictures folder of a
// suite file's `shots`, see platform/doc/suite-file-format.md).
#pragma once

#include "report/CaseResult.h"
#include "report/JUnitReport.h"

#include <filesystem>
#include <map>
#include <optional>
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
    // The cases as the runner judged them; module "(run)" for what went wrong around them.
    RunResults cases;
    std::vector<std::string> problems;              // what the runner said on stderr, when it failed
    std::map<std::string, std::string> screenshots; // "module/case" (or "(end)") -> PNG bytes
    // "module/case" -> the pictures of its failed image comparison, in order: (label, PNG bytes),
    // labels "expected", "actual", "difference".
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> comparisons;
};

// Passed / failed / not run (no verdict or never reached) / skipped counts of a deliverable.
struct Counts {
    int passed = 0, failed = 0, notRun = 0, skipped = 0;
};
Counts countCases(const RunResults &cases);

// The failing cases first (deliverable, module.case, status, text; at most 20 a deliverable), then
// a row per deliverable (passed, failed, not run, skipped, device and wall time), a row for all, and
// the closing line CI systems read ("N passed, M failed, K skipped"; cases without a verdict or never
// run count as failed).
void printDeviceSummary(std::ostream &out, const std::vector<DeliverableReport> &reports);

// The whole device's report: a suite per deliverable. `picturesFolders` names, per deliverable,
// where its pictures were saved (a property of its suite), if they were.
JUnitDocument deviceJUnit(const std::vector<DeliverableReport> &reports,
                          const std::map<std::string, std::string> &picturesFolders = {});
// The deliverables of a device report read back; the pictures come from the folders its suites
// name, relative to `reportFolder`.
std::vector<DeliverableReport> deliverablesOf(const JUnitDocument &document,
                                              const std::filesystem::path &reportFolder = {});

// Saves a deliverable's pictures into `folder` (PNG files and index.txt); false with `error` set
// when they cannot be written.
bool savePictures(const DeliverableReport &report, const std::filesystem::path &folder, std::string &error);
// Reads pictures a runner (or savePictures) left in `folder` into `report`.
void loadPictures(const std::filesystem::path &folder, DeliverableReport &report);

} // namespace moss::report
