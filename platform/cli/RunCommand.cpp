// mossim run <deliverable> [ELK argument string]: runs a deliverable's ELK suite unattended to its
// end (runners/elk/ElkRunner.h), prints its summary and writes its reports; --junit writes a JUnit
// XML report, --results copies logs and reports. --restart-at N restarts the device once while case
// N is in progress with a resume record written, then starts the ELK applet again the way the test
// agent does after a restart, so the run resumes from its resume record. --input and --interactive
// drive the device (verdicts of interactive cases, say) before the run goes on to its end.
// Exit 0 only when every case the run selected ran and passed (report/RunVerdict.h), 1 otherwise, 2
// on a usage or platform error.
#include "cli/Command.h"
#include "cli/DeviceInput.h"
#include "cli/RunOutputs.h"
#include "cli/SerialPartner.h"

#include "runners/elk/ElkRunner.h"
#include "runners/elk/VerdictShots.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace moss::cli {

namespace fs = std::filesystem;

namespace {

int runRun(Invocation &inv) {
    if (inv.positional.empty()) return fail(kExitUsage, "run needs a deliverable name");
    runners::ElkRunRequest request;
    request.deliverable = inv.positional[0];
    for (size_t i = 1; i < inv.positional.size(); ++i) request.args += (i > 1 ? " " : "") + inv.positional[i];
    request.timeoutMs = inv.common.timeoutMs;
    if (auto at = inv.options.find("--restart-at"); at != inv.options.end()) {
        const auto restartCase = parseClassId(at->second); // a plain or 0x number
        if (!restartCase || *restartCase == 0) return fail(kExitUsage, "--restart-at needs a case number from 1");
        request.restartAtCase = *restartCase;
    }

    DeviceInput input;
    if (auto status = readDeviceInput(
            inv, input, "mossim run " + request.deliverable + (request.args.empty() ? "" : " " + request.args)))
        return *status;
    RunOutputs outputs;
    if (auto status = prepareOutputs(inv, outputs)) return *status;
    std::optional<fs::path> shotsDir;
    if (auto dir = inv.options.find("--shots"); dir != inv.options.end()) {
        shotsDir = dir->second;
        if (!makeOutputFolder(*shotsDir, "the pictures")) return kExitUsage;
    }
    std::string error;
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);

    // Serial lines and their partner program, for a deliverable that uses them.
    std::unique_ptr<SerialPartner> serialPartner;
    if (const ModuleInfo *module = platform->catalog().byName(request.deliverable)) {
        SerialPartnerOptions serialOptions;
        if (auto f = inv.options.find("--serial-config"); f != inv.options.end()) serialOptions.configFile = f->second;
        serialOptions.startPartner = inv.options.count("--no-partner") == 0;
        if (auto a = inv.options.find("--partner-args"); a != inv.options.end()) {
            std::istringstream words(a->second);
            for (std::string word; words >> word;) serialOptions.partnerArgs.push_back(word);
        }
        serialPartner = SerialPartner::start(*platform, module->directory, serialOptions, error);
        if (!serialPartner && !error.empty()) return fail(kExitUsage, error);
        // The packets a serial run exchanges come from the random source: say how to repeat them.
        if (serialPartner) std::fprintf(stderr, "mossim: random seed %u\n", inv.common.randomSeed);
    }

    if (serialPartner) request.heldUpBy = [&serialPartner] { return serialPartner->endedEarly(); };
    runners::ElkRunner run(*platform, request);
    const bool showProgress = isatty(STDERR_FILENO) && !input.interactive;
    std::shared_ptr<runners::VerdictShots> shots;
    if (shotsDir) shots = runners::takeVerdictShots(*platform, *shotsDir);
    if (!run.start(error)) return fail(kExitUsage, error);
    if (showProgress)
        std::fprintf(stderr, "mossim: running %s %s ...", request.deliverable.c_str(), request.args.c_str());
    const int inputStatus = driveDevice(*platform, input);
    const bool ran = run.runToEnd(error);
    if (showProgress) std::fprintf(stderr, "\r\033[K");
    if (!ran) return fail(kExitUsage, error);
    if (shots) shots->finish();
    if (!writeScreenshot(*platform, inv.common, error)) return fail(kExitUsage, error);

    const report::RunOutcome outcome = run.finish();
    if (serialPartner) serialPartner->stop();
    return std::max(finishCommand(outcome, outputs, run.logsWritten()), inputStatus);
}

} // namespace

MOSS_REGISTER_COMMAND((Command{
    "run",
    "<deliverable> [ELK argument string]",
    "run a deliverable's ELK suite unattended, print its results",
    {{"--junit", true, "FILE", "write a JUnit XML report"},
     {"--restart-at", true, "N", "restart the device while case N waits with a resume record"},
     {"--results", true, "DIR", "copy the result logs and reports there"},
     {"--serial-config", true, "FILE", "serial lines to make (default: the deliverable's serial.cfg)"},
     {"--no-partner", false, "", "start no partner program on the serial lines"},
     {"--partner-args", true, "ARGS", "further arguments for the partner program"},
     {"--shots", true, "DIR", "the screen at each verdict as a PNG in DIR (index.txt names the cases)"},
     deviceInputOptions()[0],
     deviceInputOptions()[1],
     deviceInputOptions()[2]},
    runRun}));

} // namespace moss::cli
