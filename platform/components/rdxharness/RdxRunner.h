// Runs a component-test module on the device: setup with a harness, its cases one after the other
// (each until it calls the harness's end case), teardown. A case that has not ended when nothing is
// left to run on the device, or when its time-out on the device clock has passed, fails.
#pragma once

#include "core/Platform.h"
#include "report/CaseResult.h"

#include <rdx/IRdxTest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moss::rdx {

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
};

ModuleRun runModule(Platform &platform, IRdxTestModule *module, const RunOptions &options);

// The cases as the JUnit and summary reports want them.
report::RunResults toReport(const ModuleRun &run);

} // namespace moss::rdx
