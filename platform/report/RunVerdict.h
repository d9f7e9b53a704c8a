// The verdict of a run, the same for every runner (`mossim run` for ELK suites, and the unit-test
// and component-test runners): a run is green - exit status 0 - only when it selected at least one
// case, every selected case ran and ended with a pass (or an explicit "unsupported", reported as
// skipped), and nothing went wrong around the cases. Everything else exits 1 and says why.
//
// A runner collects what it knows - the cases it selected, the results that came back, and the
// problems it saw around them (a module that did not load, a run cut short, a file left behind) -
// into a RunOutcome, and hands it to finishRun(), which prints the summary, the problems and
// writes the JUnit report from that one outcome, so that the three never disagree.
#pragma once

#include "CaseResult.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace moss::report {

struct CaseId {
    std::string module;
    std::string name;
};

// The results as they came, followed by every selected case that has none, marked not run.
RunResults withCasesNotRun(const std::vector<CaseId> &selected, RunResults results);

struct RunOutcome {
    std::string runName; // the deliverable: names the JUnit report
    RunResults cases;
    // One line each, saying what went wrong beside the cases' own results; any problem fails the run.
    std::vector<std::string> problems;
};

// Green: cases present, none failing, no problem.
bool isGreen(const RunOutcome &outcome);

// The problems a run has once its cases are counted: the outcome's own, and "the run logged no
// case" when there is no case at all.
std::vector<std::string> allProblems(const RunOutcome &outcome);

// Summary on `out`, each problem on `err` ("mossim: " + problem), the JUnit report to `junit` when
// given. Returns the exit status: 0 green, 1 otherwise.
int finishRun(const RunOutcome &outcome, std::ostream &out, std::ostream &err, std::ostream *junit = nullptr);

} // namespace moss::report
