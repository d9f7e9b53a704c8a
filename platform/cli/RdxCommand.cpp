// mossim rdx <deliverable> [-c NAME] [--junit FILE] [--case-timeout MS]: runs a component-test
// module. Creates the deliverable's test module object (the first class its module information file
// declares that answers the test module interface), calls setup with the harness, runs the cases
// it registered one after the other (or only case NAME), calls teardown, and prints one line per
// case with its log lines below it and a summary. A case that has not ended when nothing is left
// to run, or after its time-out on the device clock (default 60000 ms), fails.
// Exit 0 when every case ran and passed, 1 when one failed, 2 on a usage or setup error.
#include "Command.h"

#include "JUnitReport.h"
#include "newkind/DebugLog.h"
#include "rdxharness/RdxRunner.h"

#include <rdx/IRdxTest.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace moss::cli {

namespace {

// The deliverable's test module object, or null with a reason.
IRdxTestModule *createTestModule(Platform &platform, const std::string &deliverable, std::string &error) {
    const ModuleInfo *info = platform.catalog().byName(deliverable);
    if (!info) {
        error = "no module named '" + deliverable + "' on the device";
        return nullptr;
    }
    XRTResult last = XRT_ECLASSNOTSUPPORT;
    for (const DeclaredClass &declared : info->mif.classes) {
        void *made = nullptr;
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

void printRun(const rdx::ModuleRun &run) {
    for (const auto &line : run.setupLines) std::printf("  setup | %s\n", line.c_str());
    int passed = 0;
    for (const auto &c : run.cases) {
        passed += c.passed ? 1 : 0;
        std::printf("%s %s %s%s%s\n", c.passed ? "PASS" : "FAIL", run.moduleName.c_str(), c.name.c_str(),
                    c.reason.empty() ? "" : ": ", c.reason.c_str());
        for (const auto &line : c.lines) std::printf("  | %s\n", line.c_str());
    }
    std::printf("%d passed, %d failed\n", passed, static_cast<int>(run.cases.size()) - passed);
    std::fflush(stdout);
}

int runRdx(Invocation &inv) {
    std::string deliverable;
    rdx::RunOptions options;
    for (size_t i = 0; i < inv.positional.size(); ++i) {
        const std::string &a = inv.positional[i];
        if (a == "-c") {
            if (i + 1 >= inv.positional.size()) return fail(kExitUsage, "-c needs a case name");
            options.onlyCase = inv.positional[++i];
        } else if (deliverable.empty()) {
            deliverable = a;
        } else {
            return fail(kExitUsage, "rdx takes one deliverable (see mossim --help)");
        }
    }
    if (auto it = inv.options.find("--case"); it != inv.options.end()) options.onlyCase = it->second;
    if (deliverable.empty()) return fail(kExitUsage, "rdx needs a deliverable (see mossim --help)");
    if (auto it = inv.options.find("--case-timeout"); it != inv.options.end()) {
        uint64_t ms = 0;
        auto r = std::from_chars(it->second.data(), it->second.data() + it->second.size(), ms);
        if (r.ec != std::errc{} || r.ptr != it->second.data() + it->second.size() || ms == 0)
            return fail(kExitUsage, "--case-timeout needs a positive number of milliseconds");
        options.caseTimeoutMs = ms;
    }

    std::string error;
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);
    if (inv.common.trace)
        newkind::DebugLog::global().setEcho(
            [](const newkind::DebugRecord &r) { std::fprintf(stderr, "%s\n", r.format().c_str()); });
    IRdxTestModule *module = createTestModule(*platform, deliverable, error);
    if (!module) {
        platform->shutdown();
        return fail(kExitUsage, error);
    }
    rdx::ModuleRun run = rdx::runModule(*platform, module, options);
    IRdxTestModule_Release(module);
    printRun(run);
    platform->shutdown();
    newkind::DebugLog::global().setEcho(nullptr);

    if (auto it = inv.options.find("--junit"); it != inv.options.end()) {
        std::ofstream out(it->second, std::ios::binary);
        report::writeJUnit(out, deliverable, rdx::toReport(run));
        if (!out) return fail(kExitUsage, "cannot write " + it->second);
    }
    if (!run.error.empty()) return fail(kExitUsage, deliverable + ": " + run.error);
    for (const auto &c : run.cases)
        if (!c.passed) return kExitFailed;
    return kExitOk;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{"rdx",
                               "<deliverable> [-c NAME]",
                               "run a component-test module's cases; -c NAME runs one case",
                               {{"--junit", true, "FILE", "JUnit XML report, one test case per case run"},
                                {"--case", true, "NAME", "run only this case (as -c NAME)"},
                                {"--case-timeout", true, "MS", "device time a case may take (default 60000)"}},
                               runRdx}));

} // namespace moss::cli
