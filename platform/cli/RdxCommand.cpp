// mossim rdx <deliverable> [-c NAME] [--junit FILE] [--case-timeout MS]: runs a component-test
// module (runners/rdx/RdxRunner.h): its test module's setup with the harness, the cases it
// registered one after the other (or only case NAME), teardown; prints one line per case with its
// log lines below it, and the run's summary. A case that has not ended when nothing is left to run,
// or after its time-out on the device clock (default 60000 ms), fails.
// Exit 0 when every case ran and passed, 1 when one failed or the setup failed or registered no
// case, 2 on a usage error (an unknown case name) or a platform error.
#include "cli/Command.h"
#include "cli/RunOutputs.h"

#include "newkind/DebugLog.h"
#include "runners/rdx/RdxRunner.h"

#include <charconv>
#include <cstdio>

namespace moss::cli {

namespace {

// A log text may hold several lines (a vCard, say): each goes on its own prefixed line, and the
// carriage returns of CRLF line ends are dropped.
void printLines(const char *prefix, const std::vector<std::string> &lines) {
    for (const std::string &text : lines) {
        size_t start = 0;
        do {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::printf("%s%s\n", prefix, line.c_str());
            start = end == std::string::npos ? text.size() + 1 : end + 1;
        } while (start <= text.size());
    }
}

void printRun(const runners::ModuleRun &run) {
    printLines("  setup | ", run.setupLines);
    for (const auto &c : run.cases) {
        std::printf("%s %s %s%s%s\n", c.passed ? "PASS" : "FAIL", run.moduleName.c_str(), c.name.c_str(),
                    c.reason.empty() ? "" : ": ", c.reason.c_str());
        printLines("  | ", c.lines);
    }
    std::fflush(stdout);
}

int runRdx(Invocation &inv) {
    runners::RdxRunRequest request;
    for (size_t i = 0; i < inv.positional.size(); ++i) {
        const std::string &a = inv.positional[i];
        if (a == "-c") {
            if (i + 1 >= inv.positional.size()) return fail(kExitUsage, "-c needs a case name");
            request.options.onlyCase = inv.positional[++i];
        } else if (request.deliverable.empty()) {
            request.deliverable = a;
        } else {
            return fail(kExitUsage, "rdx takes one deliverable (see mossim --help)");
        }
    }
    if (auto it = inv.options.find("--case"); it != inv.options.end()) request.options.onlyCase = it->second;
    if (request.deliverable.empty()) return fail(kExitUsage, "rdx needs a deliverable (see mossim --help)");
    if (auto it = inv.options.find("--case-timeout"); it != inv.options.end()) {
        uint64_t ms = 0;
        auto r = std::from_chars(it->second.data(), it->second.data() + it->second.size(), ms);
        if (r.ec != std::errc{} || r.ptr != it->second.data() + it->second.size() || ms == 0)
            return fail(kExitUsage, "--case-timeout needs a positive number of milliseconds");
        request.options.caseTimeoutMs = ms;
    }
    RunOutputs outputs;
    if (auto status = prepareOutputs(inv, outputs)) return *status;

    std::string error;
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);
    if (inv.common.trace)
        newkind::DebugLog::global().setEcho(
            [](const newkind::DebugRecord &r) { std::fprintf(stderr, "%s\n", r.format().c_str()); });
    struct EchoOff {
        ~EchoOff() { newkind::DebugLog::global().setEcho(nullptr); }
    } echoOff;
    runners::RdxRunner run(*platform, request);
    if (!run.start(error) || !run.runToEnd(error)) return fail(kExitUsage, error);
    const report::RunOutcome outcome = run.finish();
    printRun(run.moduleRun());
    return finishCommand(outcome, outputs);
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
