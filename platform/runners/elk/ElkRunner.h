// One unattended run of a deliverable's ELK suite on a booted platform, and what it amounts to:
// the cases ELK selected with their results (from the result logs the run wrote) and the problems
// seen around them (from ELK's debug file, the device's files and the platform itself).
#pragma once

#include "components/elklog/LogEvents.h"
#include "core/EventLoop.h"
#include "core/Platform.h"
#include "runners/Runner.h"

#include <xrt/XRTBase.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moss::runners {

struct ElkRunRequest {
    std::string deliverable;                  // module name on the device, e.g. "elkplatformtests"
    std::string args;                         // ELK argument string, may be empty
    uint64_t timeoutMs = 24ull * 3600 * 1000; // device time the run may take
    std::optional<uint32_t> restartAtCase;    // restart the device while this case waits with a resume record
    // What may hold the device up from outside (a partner program that stopped), asked when the run
    // did not finish; nullopt when nothing does.
    std::function<std::optional<std::string>()> heldUpBy = {};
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
    // "applet 0x0106C67C of elksessiontests": the class and, when the device declares it, its module.
    std::string describeApplet(XRTClsId cls) const;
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
    std::optional<std::string> openCase_; // the case the result log has open, as it tells
    elklog::LogEvents::Subscription caseWatch_;
    // The applet a "case done" event was last posted to when it was not running (0: none, or a later
    // one arrived): ELK then waits for an event that went nowhere. Shared with the platform's post
    // observer, which may outlive the runner.
    std::shared_ptr<XRTClsId> lostCaseDone_ = std::make_shared<XRTClsId>(0);
};

} // namespace moss::runners
