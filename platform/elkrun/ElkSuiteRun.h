// One unattended run of a deliverable's ELK suite on a booted platform, and what it amounts to:
// the cases ELK selected with their results (from the result logs the run wrote) and the problems
// seen around them (from ELK's debug file, the device's files and the platform itself). `mossim run`
// and the allocation-failure sweep both drive runs through this class, so both judge a run alike.
//
//   ElkSuiteRun run(platform, request);
//   if (!run.start(error)) ...;      // usage or platform error
//   ... play input on the device, if any ...
//   run.runToEnd();
//   ... take a screenshot, if any ...
//   report::RunOutcome outcome = run.finish(); // shuts the platform down, reads the logs
#pragma once

#include "RunVerdict.h"
#include "core/EventLoop.h"
#include "core/Platform.h"

#include <xrt/XRTBase.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace moss::elkrun {

struct ElkRunRequest {
    std::string deliverable;                  // module name on the device, e.g. "elkplatformtests"
    std::string args;                         // ELK argument string, may be empty
    uint64_t timeoutMs = 24ull * 3600 * 1000; // device time the run may take
    std::optional<uint32_t> restartAtCase;    // restart the device while this case waits with a resume record
};

class ElkSuiteRun {
public:
    ElkSuiteRun(Platform &platform, ElkRunRequest request);

    // Finds the deliverable and its ELK applet, notes the device's files, starts the applet.
    // false with a one-line reason when that cannot be done (a usage or platform error).
    bool start(std::string &error);
    // Runs the device until the run is over (or the time limit). false with a reason when a
    // device restart asked for could not be done.
    bool runToEnd(std::string &error);
    // Shuts the platform down and collects the outcome.
    report::RunOutcome finish();

    // The result logs this run wrote, oldest first (valid after finish()).
    const std::vector<std::filesystem::path> &logsWritten() const { return logsWritten_; }
    // ELK's debug lines of this run that explain without failing it (a resume record discarded).
    const std::vector<std::string> &notes() const { return notes_; }

private:
    void noteDeviceState();

    Platform &platform_;
    ElkRunRequest request_;
    XRTClsId elkApplet_ = 0;
    bool timedOut_ = false;
    std::filesystem::path directory_;
    std::map<std::filesystem::path, std::filesystem::file_time_type> logsBefore_;
    std::string debugBefore_;
    std::vector<std::string> problems_;
    std::vector<std::string> notes_;
    std::vector<std::filesystem::path> logsWritten_;
};

} // namespace moss::elkrun
