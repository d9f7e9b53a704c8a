// One unattended run of a deliverable's ELK suite on a booted platform, and what it amounts to:
// the cases ELK selected with their results (from the result logs the run wrote) and the problems
// seen around them (from ELK's debug file, the device's files and the platform itself).
#pragma once

#include "core/EventLoop.h"
#include "core/Platform.h"
#include "runners/Runner.h"

#include <xrt/XRTBase.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace moss::runners {

struct ElkRunRequest {
    std::string deliverable;                  // module name on the device, e.g. "elkplatformtests"
    std::string args;                         // ELK argument string, may be empty
    uint64_t timeoutMs = 24ull * 3600 * 1000; // device time the run may take
    std::optional<uint32_t> restartAtCase;    // restart the device while this case waits with a resume record
};

class ElkRunner : public Runner {
public:
    ElkRunner(Platform &platform, ElkRunRequest request);

    // Finds the deliverable and its ELK applet, notes the device's files, starts the applet.
    bool start(std::string &error) override;
    // Runs the device until the run is over (or the time limit). false with a reason when a
    // device restart asked for could not be done.
    bool runToEnd(std::string &error) override;
    // Shuts the platform down and collects the outcome.
    report::RunOutcome finish() override;
    // The outcome as the result logs tell it now, without shutting the platform down (no leak
    // report): for tests that look at the device after a run.
    report::RunOutcome outcomeSoFar();

    // The result logs this run wrote, oldest first (valid after finish() or outcomeSoFar()).
    const std::vector<std::filesystem::path> &logsWritten() const { return logsWritten_; }

private:
    void noteDeviceState();
    void readDebugFile(report::RunOutcome &outcome);
    void readResultLogs(report::RunOutcome &outcome);

    Platform &platform_;
    ElkRunRequest request_;
    const ModuleInfo *module_ = nullptr; // valid until a device restart
    XRTClsId elkApplet_ = 0;
    bool timedOut_ = false;
    std::filesystem::path directory_;
    std::map<std::filesystem::path, std::filesystem::file_time_type> logsBefore_;
    std::string debugBefore_;
    std::vector<std::string> problems_;
    report::KnownFailures knownFailures_;
    std::vector<std::filesystem::path> logsWritten_;
};

} // namespace moss::runners
