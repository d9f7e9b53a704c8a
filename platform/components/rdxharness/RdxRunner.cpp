/*
 * Drives one test module through setup, its registered cases and teardown, using a fresh
 * HarnessState shared with the harness object the module receives. For each case it resets the
 * state flags and calls the case function. If the case has not ended at once, it runs the device
 * event loop until the harness sees EndCase, the time limit passes, or the loop stops for another
 * reason. Each case's outcome collects its log lines and elapsed device time, and toReport turns
 * these into report rows.
 */
#include "RdxRunner.h"

#include "HarnessObject.h"

#include <memory>

namespace moss::rdx {

namespace {

// Runs one case to its end, its time-out, or the point where nothing is left that could end it.
CaseRun runCase(Platform &platform, IRdxTestModule *module, HarnessState &state, const RdxCase &c, uint64_t timeoutMs) {
    CaseRun run;
    run.name = c.name;
    // The flags are reset before each case so that a previous case's end or failure never carries
    // over.
    state.caseRunning = true;
    state.caseEnded = false;
    state.caseFailed = false;
    state.endCalls = 0;
    const uint64_t start = platform.loop().now();
    c.run(module);
    if (!state.caseEnded) {
        const uint64_t deadline = start + timeoutMs;
        // The loop stops as soon as the predicate sees caseEnded, and the deadline is in device
        // time: a start of 1000 with a timeout of 60000 gives 61000.
        auto end = platform.loop().run([&state] { return state.caseEnded; }, deadline);
        if (!state.caseEnded) {
            run.reason = end == EventLoop::RunEnd::TimeLimit
                             ? "did not end within " + std::to_string(timeoutMs) + " ms of device time"
                             : "did not end, and nothing is left on the device that could end it";
        }
    }
    // A case that called EndCase twice fails with this reason even if both verdicts passed, and
    // this reason replaces any time-out reason.
    if (state.endCalls > 1) run.reason = "ended " + std::to_string(state.endCalls) + " times";
    state.caseRunning = false;
    // A pass needs all three: the case ended, no end reported a failure, and the harness recorded
    // no reason.
    run.passed = state.caseEnded && !state.caseFailed && run.reason.empty();
    run.lines = state.takeLines();
    run.deviceMs = platform.loop().now() - start;
    return run;
}

} // namespace

ModuleRun runModule(Platform &platform, IRdxTestModule *module, const RunOptions &options) {
    ModuleRun out;
    auto state = std::make_shared<HarnessState>();
    IRdxHarness *harness = newHarnessObject(state);
    if (!harness) {
        out.setupResult = XRT_ENOMEMORY;
        out.error = "out of memory making the harness";
        return out;
    }
    const char *name = IRdxTestModule_GetName(module);
    out.moduleName = name ? name : "(unnamed)";
    out.setupResult = IRdxTestModule_Setup(module, harness);
    out.setupLines = state->takeLines();
    // Teardown runs only when setup succeeded, so a failed setup is not torn down.
    if (out.setupResult != XRT_SUCCESS || !state->cases) {
        out.error = out.setupResult != XRT_SUCCESS ? "setup failed with error " + std::to_string(out.setupResult)
                                                   : "setup registered no cases";
        if (out.setupResult == XRT_SUCCESS) IRdxTestModule_Teardown(module);
        IRdxHarness_Release(harness);
        return out;
    }
    // With no case filter, found starts true; with a filter, it becomes true only if some case
    // name matches.
    bool found = !options.onlyCase;
    // The case table ends at the first entry with a null name.
    for (const RdxCase *c = state->cases; c->name; ++c) {
        if (options.onlyCase && *options.onlyCase != c->name) continue;
        found = true;
        if (!c->run) {
            out.cases.push_back({c->name, false, {}, "has no function", 0});
            continue;
        }
        out.cases.push_back(runCase(platform, module, *state, *c, options.caseTimeoutMs));
    }
    if (!found) out.error = "no case named " + *options.onlyCase;
    IRdxTestModule_Teardown(module);
    // Work the cases left queued (signals, timers) runs now, while the module is still there.
    platform.loop().run({}, platform.loop().now() + options.caseTimeoutMs);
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
        std::string text = c.reason;
        // The reason comes first, then each log line, joined with line breaks and no leading
        // break: an empty reason with lines a and b gives "a\nb".
        for (const auto &line : c.lines) text += (text.empty() ? "" : "\n") + line;
        r.text = text;
        r.seconds = static_cast<double>(c.deviceMs) / 1000.0;
        results.push_back(std::move(r));
    }
    return results;
}

} // namespace moss::rdx
