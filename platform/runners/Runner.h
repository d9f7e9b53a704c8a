// One run of one deliverable on a booted platform, by the runner its kind needs (ELK suites,
// unit-test and component-test modules, the GPIO proxy). Every runner has the same three steps, so
// that every command, the harness the tests use and the allocation-failure sweep drive any of them
// alike and judge them by one rule (report/RunVerdict.h):
//
//   auto runner = ...;                          // ElkRunner, UtRunner, RdxRunner, GpioRunner
//   if (!runner->start(error)) ...;             // a usage or platform error: nothing ran
//   ... drive the device (input scripts), if the runner expects it ...
//   if (!runner->runToEnd(error)) ...;          // a platform error (a restart that failed)
//   ... take a screenshot, if any ...
//   report::RunOutcome outcome = runner->finish(); // shuts the platform down
#pragma once

#include "report/RunVerdict.h"

#include <string>

namespace moss::runners {

class Runner {
public:
    virtual ~Runner() = default;

    // Finds the deliverable and what it needs and starts it. false with a one-line reason when that
    // cannot be done.
    virtual bool start(std::string &error) = 0;
    // Runs the device until the run is over (or its time limit). false with a one-line reason on a
    // platform error.
    virtual bool runToEnd(std::string &error) = 0;
    // Shuts the platform down and answers what the run amounts to: its cases, the problems around
    // them and the known failures of the deliverable's suite file.
    virtual report::RunOutcome finish() = 0;
};

} // namespace moss::runners
