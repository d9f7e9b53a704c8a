/*
 * Runs a component-test module's cases against a HarnessState shared with the harness object,
 * through which the module reports case ends, failures and log lines. runModule() sets the module
 * up, runs each registered case (or only the one asked for) through runCase(), and tears it down.
 * toReport() turns the result into report cases. RdxRunner wraps this as a Runner: start() creates
 * the test module, runToEnd() runs it and releases it, and finish() shuts down and reports.
 */
#include "runners/rdx/RdxRunner.h"

#include "components/rdxharness/HarnessObject.h"
#include "runners/Deliverable.h"

#include <memory>

namespace moss::runners {

using rdx::HarnessState;

namespace {

// Lets the device run what is ready now, without letting time pass.
void runWhatIsReady(Platform &platform) { platform.loop().run({}, platform.loop().now()); }

// Runs one case to its end, its time-out, or the point where nothing is left that could end it.
CaseRun runCase(Platform &platform, IRdxTestModule *module, HarnessState &state, const RdxCase &c, uint64_t timeoutMs) {
    CaseRun run;
    run.name = c.name;
    // The flags are reset for each case, so nothing carries over from the case before.
    state.caseRunning = true;
    state.caseEnded = false;
    state.caseFailed = false;
    state.endCalls = 0;
    const uint64_t start = platform.loop().now();
    c.run(module);
    // A case may end inside c.run itself; only otherwise does the loop wait. With start 5000 and
    // timeoutMs 2000, it waits until device time 7000.
    if (!state.caseEnded) {
        const uint64_t deadline = start + timeoutMs;
        auto end = platform.loop().run([&state] { return state.caseEnded; }, deadline);
        if (!state.caseEnded) {
            // Any end other than TimeLimit without caseEnded means the loop had nothing left to
            // run.
            run.reason = end == EventLoop::RunEnd::TimeLimit
                             ? "did not end within " + std::to_string(timeoutMs) + " ms of device time"
                             : "did not end, and nothing is left on the device that could end it";
        }
    }
    // Ending more than once replaces any earlier reason, so the case fails.
    if (state.endCalls > 1) run.reason = "ended " + std::to_string(state.endCalls) + " times";
    state.caseRunning = false;
    run.passed = state.caseEnded && !state.caseFailed && run.reason.empty();
    run.lines = state.takeLines();
    // Device time from the start of the case, including the wait.
    run.deviceMs = platform.loop().now() - start;
    return run;
}

} // namespace

ModuleRun runModule(Platform &platform, IRdxTestModule *module, const RunOptions &options) {
    ModuleRun out;
    auto state = std::make_shared<HarnessState>();
    IRdxHarness *harness = rdx::newHarnessObject(state);
    // The module is never set up when there is no harness.
    if (!harness) {
        out.setupResult = XRT_ENOMEMORY;
        out.error = "out of memory making the harness";
        return out;
    }
    const char *name = IRdxTestModule_GetName(module);
    out.moduleName = name ? name : "(unnamed)";
    out.setupResult = IRdxTestModule_Setup(module, harness);
    out.setupLines = state->takeLines();
    // The case table ends at an entry with a null name, so a null name in the first entry means no
    // cases.
    if (out.setupResult != XRT_SUCCESS || !state->cases || !state->cases->name) {
        out.error = out.setupResult != XRT_SUCCESS ? "setup failed with error " + std::to_string(out.setupResult)
                                                   : "setup registered no cases";
        // Teardown happens only after a setup that succeeded; the harness is released either way.
        if (out.setupResult == XRT_SUCCESS) IRdxTestModule_Teardown(module);
        IRdxHarness_Release(harness);
        return out;
    }
    // Starts true when no single case is asked for, so only a filter that matches nothing sets the
    // error.
    bool found = !options.onlyCase;
    for (const RdxCase *c = state->cases; c->name; ++c) {
        if (options.onlyCase && *options.onlyCase != c->name) continue;
        found = true;
        // A case with no function fails without running.
        if (!c->run) {
            out.cases.push_back({c->name, false, {}, "has no function", 0});
            continue;
        }
        out.cases.push_back(runCase(platform, module, *state, *c, options.caseTimeoutMs));
        // Lets ready work run without advancing time, so lines it logs land on this case.
        runWhatIsReady(platform);
        // What the module logged from a callback between cases belongs to the case that caused it.
        for (std::string &line : state->takeLines()) out.cases.back().lines.push_back(std::move(line));
    }
    if (!found) {
        out.error = "no case named " + *options.onlyCase;
        // Makes runToEnd() return false.
        out.unknownCase = true;
    }
    runWhatIsReady(platform);
    IRdxTestModule_Teardown(module);
    // Work the cases left queued (signals, timers) runs now, while the module is still there.
    platform.loop().run({}, platform.loop().now() + options.caseTimeoutMs);
    // Lines logged during teardown and after it are dropped.
    state->takeLines();
    IRdxHarness_Release(harness);
    return out;
}

report::RunResults toReport(const ModuleRun &run) {
    report::RunResults results;
    for (const CaseRun &c : run.cases) {
        report::CaseResult r;
        r.module = run.moduleName;
        r.name = c.name;
        r.status = c.passed ? report::CaseStatus::Passed : report::CaseStatus::Failed;
        r.text = c.reason;
        r.lines = c.lines;
        // Milliseconds to seconds: 1500 gives 1.5.
        r.seconds = static_cast<double>(c.deviceMs) / 1000.0;
        results.push_back(std::move(r));
    }
    return results;
}

IRdxTestModule *createTestModule(Platform &platform, const std::string &deliverable, std::string &error) {
    const ModuleInfo *info = findDeliverable(platform, deliverable, error);
    if (!info) return nullptr;
    // Starts as class-not-supported, so a module that declares no classes reports that error.
    XRTResult last = XRT_ECLASSNOTSUPPORT;
    for (const DeclaredClass &declared : info->mif.classes) {
        void *made = nullptr;
        // Each declared class is tried in order; the first whose instance yields the test-module
        // interface is returned. The error names the last failure.
        last = platform.createInstance(declared.clsId, nullptr, &made);
        if (last != XRT_SUCCESS || !made) continue;
        void *module = nullptr;
        XRTResult q = IBASE_QueryInterface(made, XRTIID_RdxTestModule, &module);
        IBASE_Release(made);
        if (q == XRT_SUCCESS && module) return static_cast<IRdxTestModule *>(module);
        last = q;
    }
    error = "module '" + deliverable + "' has no component-test module (last error " + std::to_string(last) + ")";
    return nullptr;
}

RdxRunner::RdxRunner(Platform &platform, RdxRunRequest request) : platform_(platform), request_(std::move(request)) {}

RdxRunner::~RdxRunner() { releaseModule(); }

void RdxRunner::releaseModule() {
    if (module_) IRdxTestModule_Release(module_);
    module_ = nullptr;
}

bool RdxRunner::start(std::string &error) {
    const ModuleInfo *info = findDeliverable(platform_, request_.deliverable, error);
    if (!info) return false;
    // The deliverable is described before the module is made, so finish() reports its details even
    // when creation fails.
    describeDeliverable(*info, described_);
    module_ = createTestModule(platform_, request_.deliverable, error);
    return module_ != nullptr;
}

bool RdxRunner::runToEnd(std::string &error) {
    // Without a module there is nothing to run.
    if (!module_) return true;
    run_ = runModule(platform_, module_, request_.options);
    // Released right after the run, so the release in finish() does nothing.
    releaseModule();
    if (run_.unknownCase) {
        error = request_.deliverable + ": " + run_.error;
        return false;
    }
    return true;
}

report::RunOutcome RdxRunner::finish() {
    releaseModule();
    platform_.shutdown();
    report::RunOutcome outcome = described_;
    outcome.cases = toReport(run_);
    if (!run_.error.empty()) {
        std::string problem = run_.error;
        // Setup's log lines follow the error, each prefixed "  setup | ".
        for (const std::string &line : run_.setupLines) problem += "\n  setup | " + line;
        outcome.problems.push_back(problem);
    }
    addPlatformFindings(platform_, outcome);
    return outcome;
}

} // namespace moss::runners
