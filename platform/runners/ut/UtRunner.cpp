/*
 * Runs one unit-test deliverable in three calls, made in this order: start, runToEnd, finish.
 * start looks up the deliverable's first applet, resets the platform's journal with the request's
 * settings and starts the applet. runToEnd runs the device until nothing is left to run or the
 * device-time limit is reached. finish shuts the platform down, copies the journal out of the
 * platform and turns each check record into a case. The journal lives on the platform, so finish
 * copies it before forgetting it, and the destructor forgets it again for a run that never reached
 * finish.
 */
#include "runners/ut/UtRunner.h"

#include "runners/Deliverable.h"

namespace moss::runners {

UtRunner::UtRunner(Platform &platform, UtRunRequest request) : platform_(platform), request_(std::move(request)) {}

UtRunner::~UtRunner() { ut::UtJournal::forget(platform_); }

// A record with no message is a check; so is any failed record, so a failed message still becomes
// a case.
bool UtRunner::isCheck(const ut::UtRecord &r) { return !r.message() || r.failed(); }

report::CaseResult UtRunner::caseOf(const ut::UtJournal &journal, const ut::UtRecord &r) {
    report::CaseResult c;
    // The case's module is the record's group; without one, the suite's name; without that either,
    // "Suite".
    c.module = r.group.empty() ? (journal.suiteName.empty() ? "Suite" : journal.suiteName) : r.group;
    c.name = r.kind + ": " + r.description;
    c.status = r.failed()        ? report::CaseStatus::Failed
               : r.unsupported() ? report::CaseStatus::Unsupported
                                 : report::CaseStatus::Passed;
    c.text = "actual " + r.actual + ", expected " + r.expected + " (" + r.file + ":" + std::to_string(r.line) + ")";
    return c;
}

bool UtRunner::start(std::string &error) {
    const ModuleInfo *module = findDeliverable(platform_, request_.deliverable, error);
    if (!module) return false;
    const auto applet = firstApplet(*module, error);
    if (!applet) return false;
    describeDeliverable(*module, described_);
    ut::UtJournal &journal = ut::UtJournal::of(platform_);
    // Cleared so that no record of an earlier run on the same platform carries over into this one.
    journal = ut::UtJournal{};
    journal.settings = request_.settings;
    return platform_.startApplet(*applet, nullptr, error);
}

bool UtRunner::runToEnd(std::string &) {
    // Reaching the time limit is kept only as a problem for finish to report; runToEnd always
    // answers true.
    if (platform_.runUntilIdle(request_.timeoutMs) == EventLoop::RunEnd::TimeLimit)
        problem_ = "the run did not finish within " + std::to_string(request_.timeoutMs) + " ms of device time";
    return true;
}

report::RunOutcome UtRunner::finish() {
    // Shutdown comes before the copy, so anything recorded while the device shuts down ends up in
    // journal_.
    platform_.shutdown();
    journal_ = ut::UtJournal::of(platform_);
    ut::UtJournal::forget(platform_);
    report::RunOutcome outcome = described_;
    if (!problem_.empty()) outcome.problems.push_back(problem_);
    if (!journal_.finished) outcome.problems.push_back("the run did not reach its finish hook");
    for (const auto &r : journal_.records)
        if (isCheck(r)) outcome.cases.push_back(caseOf(journal_, r));
    addPlatformFindings(platform_, outcome);
    return outcome;
}

} // namespace moss::runners
