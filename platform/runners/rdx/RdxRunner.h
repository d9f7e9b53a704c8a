// Runs a component-test module on the device: setup with a harness, its cases one after the other
// (each until it calls the harness's end case), teardown. A case that has not ended when nothing is
// left to run on the device, or when its time-out on the device clock has passed, fails. Between
// cases and before teardown the device runs what is ready (signals a case raised reach the
// callbacks the module registered), without letting time pass.
#pragma once

#include "core/Platform.h"
#include "report/CaseResult.h"
#include "runners/Runner.h"

#include <rdx/IRdxTest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moss::runners {

struct RunOptions {
    std::optional<std::string> onlyCase; // run just this case
    uint64_t caseTimeoutMs = 60000;      // device time a case may take
};

struct CaseRun {
    std::string name;
    bool passed = false;
    std::vector<std::string> lines; // what it logged
    std::string reason;             // why the harness failed it ("timed out", ...), else empty
    uint64_t deviceMs = 0;
};

struct ModuleRun {
    std::string moduleName;
    XRTResult setupResult = XRT_SUCCESS;
    std::vector<std::string> setupLines;
    std::vector<CaseRun> cases;
    std::string error; // a setup failure or an unknown -c case; empty when the run went ahead
    bool unknownCase = false;
};

ModuleRun runModule(Platform &platform, IRdxTestModule *module, const RunOptions &options);

// The cases as the JUnit and summary reports want them.
report::RunResults toReport(const ModuleRun &run);

// The deliverable's component-test module object: the first class its module information file
// declares that answers the test module interface. Null with a reason when it has none.
IRdxTestModule *createTestModule(Platform &platform, const std::string &deliverable, std::string &error);

struct RdxRunRequest {
    std::string deliverable;
    RunOptions options;
};

// A component-test deliverable as a runner: its test module made at start, its cases run by
// runToEnd(); a setup that fails or registers no case fails the run, an unknown case name is a
// usage error (runToEnd answers false).
class RdxRunner : public Runner {
public:
    RdxRunner(Platform &platform, RdxRunRequest request);
    ~RdxRunner() override;

    bool start(std::string &error) override;
    bool runToEnd(std::string &error) override;
    report::RunOutcome finish() override;

    // The run as the harness saw it (valid after runToEnd()).
    const ModuleRun &moduleRun() const { return run_; }

private:
    void releaseModule();

    Platform &platform_;
    RdxRunRequest request_;
    IRdxTestModule *module_ = nullptr;
    report::RunOutcome described_;
    ModuleRun run_;
};

} // namespace moss::runners
