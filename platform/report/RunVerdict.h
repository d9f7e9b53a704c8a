// The verdict of a run, the same for every runner (ELK suites, unit-test and component-test
// modules, the GPIO proxy) and every command that runs one (mossim run, ut, rdx, gpio, and mossim
// test, which merges its runners' outcomes): a run is green - exit status 0 - only when it selected
// at least one case, every selected case ran and ended with a pass (or an explicit "unsupported",
// reported as skipped), and nothing went wrong around the cases. Everything else exits 1 and says
// why.
//
// A runner collects what it knows - the cases it selected, the results that came back, the
// problems it saw around them (a module that did not load, a run cut short, a file left behind) and
// the cases its suite file says fail by design - into a RunOutcome. judge() turns that into the
// verdict; finishRun() prints the summary and the problems and writes the JUnit report from that
// one verdict, so that the three never disagree.
#pragma once

#include "report/CaseResult.h"

#include <map>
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

// Cases that fail by design: "<module>/<case>" -> the text their failure must carry.
using KnownFailures = std::map<std::string, std::string>;

struct RunOutcome {
    std::string runName; // the deliverable: names the JUnit report
    RunResults cases;
    // One line each, saying what went wrong beside the cases' own results; any problem fails the run.
    std::vector<std::string> problems;
    // Lines that explain the run without failing it (a resume record ELK discarded, say).
    std::vector<std::string> notes = {};
    KnownFailures knownFailures = {};
};

struct Verdict {
    // The cases as reported, each (module, name) once (report/CaseResult.h): a known failure that failed with its expected text is skipped
    // ("fails by design: <text>"); one that passes, or fails otherwise, counts as it is.
    RunResults cases;
    // The outcome's problems, and "the run logged no case" when there is no case at all and no
    // problem says why.
    std::vector<std::string> problems;
    bool green = false;
    int exitStatus() const { return green ? 0 : 1; }
};

Verdict judge(const RunOutcome &outcome);

// Shorthands of judge().
bool isGreen(const RunOutcome &outcome);
std::vector<std::string> allProblems(const RunOutcome &outcome);

// Notes and problems on `err` ("mossim: " + line), the summary on `out`, the JUnit report to
// `junit` when given. Returns the exit status: 0 green, 1 otherwise.
int finishRun(const RunOutcome &outcome, std::ostream &out, std::ostream &err, std::ostream *junit = nullptr);

} // namespace moss::report
