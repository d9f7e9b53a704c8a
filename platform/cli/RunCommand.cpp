// mossim run <deliverable> [ELK argument string]: runs a deliverable's ELK suite unattended to its
// end (ElkSuiteRun), prints its summary and writes its reports; --junit writes a JUnit XML report,
// --results copies logs and reports. --restart-at N restarts the device once while case N is in
// progress with a resume record written, then starts the ELK applet again the way the test agent
// does after a restart, so the run resumes from "elk.pref". --input and --interactive drive the
// device (verdicts of interactive cases, say) before the run goes on to its end.
// Exit 0 only when every case the run selected ran and passed (RunVerdict.h), 1 otherwise, 2 on a
// usage or platform error.
#include "Command.h"
#include "DeviceInput.h"
#include "SerialPartner.h"
#include "VerdictShots.h"

#include "ElkSuiteRun.h"
#include "RunVerdict.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace moss::cli {

namespace fs = std::filesystem;

namespace {

int runRun(Invocation &inv) {
    if (inv.positional.empty()) return fail(kExitUsage, "run needs a deliverable name");
    elkrun::ElkRunRequest request;
    request.deliverable = inv.positional[0];
    for (size_t i = 1; i < inv.positional.size(); ++i) request.args += (i > 1 ? " " : "") + inv.positional[i];
    request.timeoutMs = inv.common.timeoutMs;
    if (auto at = inv.options.find("--restart-at"); at != inv.options.end()) {
        const auto restartCase = parseClassId(at->second); // a plain or 0x number
        if (!restartCase || *restartCase == 0) return fail(kExitUsage, "--restart-at needs a case number from 1");
        request.restartAtCase = *restartCase;
    }

    DeviceInput input;
    if (auto status = readDeviceInput(inv, input)) return *status;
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

    elkrun::ElkSuiteRun run(*platform, request);
    const bool showProgress = isatty(STDERR_FILENO) && !input.interactive;
    std::shared_ptr<VerdictShots> shots;
    if (auto dir = inv.options.find("--shots"); dir != inv.options.end())
        shots = takeVerdictShots(*platform, request.deliverable, dir->second);
    if (!run.start(error)) return fail(kExitUsage, error);
    if (showProgress)
        std::fprintf(stderr, "mossim: running %s %s ...", request.deliverable.c_str(), request.args.c_str());
    const int inputStatus = driveDevice(*platform, input);
    const bool ran = run.runToEnd(error);
    if (showProgress) std::fprintf(stderr, "\r\033[K");
    if (!ran) return fail(kExitUsage, error);
    if (shots) shots->finish();
    if (!platform->applets().startFailures().empty())
        return fail(kExitUsage, platform->applets().startFailures().front());
    if (!writeScreenshot(*platform, inv.common, error)) return fail(kExitUsage, error);

    const report::RunOutcome outcome = run.finish();
    if (serialPartner) serialPartner->stop();
    for (const std::string &note : run.notes()) std::cerr << "mossim: " << note << "\n";

    std::ostringstream junitText;
    int status = report::finishRun(outcome, std::cout, std::cerr, &junitText);
    if (auto junit = inv.options.find("--junit"); junit != inv.options.end()) {
        std::ofstream out(junit->second);
        out << junitText.str();
        if (!out) return fail(kExitUsage, "cannot write the JUnit report " + junit->second);
    }
    if (auto dir = inv.options.find("--results"); dir != inv.options.end()) {
        std::error_code ec;
        fs::create_directories(dir->second, ec);
        for (const fs::path &path : run.logsWritten())
            fs::copy_file(path, fs::path(dir->second) / path.filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(kExitUsage, "cannot copy the result logs to " + dir->second + ": " + ec.message());
        std::ofstream(fs::path(dir->second) / (request.deliverable + "-junit.xml")) << junitText.str();
    }
    return std::max(status, inputStatus);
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
     deviceInputOptions()[1]},
    runRun}));

} // namespace moss::cli
