// mossim run <deliverable> [ELK argument string]: runs a deliverable's ELK suite unattended to its
// end. Starts the deliverable's kernel-mode ELK applet (the first applet its module information
// file declares) with the argument string, runs the device until the run is over (the hand-over to
// the user-mode applet happens on the same device), then reads back the result logs the run wrote
// and prints a summary; --junit writes a JUnit XML report, --results copies logs and reports.
// --restart-at N restarts the device once while case N is in progress with a resume record
// written (a case that may take the device away), then starts the ELK applet again the way the
// test agent does after a restart, so the run resumes from "elk.pref".
// --input and --interactive drive the device (verdicts of interactive cases, say) before the run
// goes on to its end.
// Exit 0 when no case failed, 1 when one did, 2 on a usage or platform error.
#include "Command.h"
#include "DeviceInput.h"
#include "SerialPartner.h"

#include "CaseResult.h"
#include "JUnitReport.h"
#include "RunSummary.h"
#include "elklog/LogSummary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace moss::cli {

namespace fs = std::filesystem;

namespace {

using LogStamps = std::map<fs::path, fs::file_time_type>;

// Result logs (*.elk) in a directory with their modification times.
LogStamps resultLogs(const fs::path &dir) {
    LogStamps logs;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".elk" || !entry.is_regular_file(ec)) continue;
        logs[entry.path()] = entry.last_write_time(ec);
    }
    return logs;
}

// The case number (index + 1) a resume record says is in progress, or 0 when there is none.
uint32_t caseInResumeRecord(const fs::path &pref) {
    std::ifstream in(pref, std::ios::binary);
    unsigned char head[8] = {};
    if (!in.read(reinterpret_cast<char *>(head), sizeof head)) return 0;
    const uint32_t index = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
    return index + 1;
}

report::CaseStatus toStatus(elklog::Verdict verdict) {
    switch (verdict) {
        case elklog::Verdict::Passed: return report::CaseStatus::Passed;
        case elklog::Verdict::Failed: return report::CaseStatus::Failed;
        case elklog::Verdict::Unsupported: return report::CaseStatus::Unsupported;
        case elklog::Verdict::NoResult:
        case elklog::Verdict::Unknown: break;
    }
    return report::CaseStatus::Unknown;
}

int runRun(Invocation &inv) {
    if (inv.positional.empty()) return fail(kExitUsage, "run needs a deliverable name");
    const std::string deliverable = inv.positional[0];
    std::string args;
    for (size_t i = 1; i < inv.positional.size(); ++i) args += (i > 1 ? " " : "") + inv.positional[i];

    DeviceInput input;
    if (auto status = readDeviceInput(inv, input)) return *status;
    std::string error;
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);

    const ModuleInfo *module = platform->catalog().byName(deliverable);
    if (!module) return fail(kExitUsage, "no deliverable named '" + deliverable + "' on the device");
    auto applet = std::find_if(module->mif.classes.begin(), module->mif.classes.end(),
                               [](const DeclaredClass &c) { return c.kind == ClassKind::Applet; });
    if (applet == module->mif.classes.end())
        return fail(kExitUsage, "'" + deliverable + "' declares no ELK applet");

    // Copies: a device restart reads the module information again, so catalog entries move.
    const XRTClsId elkApplet = applet->clsId;
    const fs::path logDir = module->directory;

    // Serial lines and their partner program, for a deliverable that uses them.
    SerialPartnerOptions serialOptions;
    if (auto f = inv.options.find("--serial-config"); f != inv.options.end()) serialOptions.configFile = f->second;
    serialOptions.startPartner = inv.options.count("--no-partner") == 0;
    if (auto a = inv.options.find("--partner-args"); a != inv.options.end()) {
        std::istringstream words(a->second);
        for (std::string word; words >> word;) serialOptions.partnerArgs.push_back(word);
    }
    auto serialPartner = SerialPartner::start(*platform, logDir, serialOptions, error);
    if (!serialPartner && !error.empty()) return fail(kExitUsage, error);
    // The packets a serial run exchanges come from the random source: say how to repeat them.
    if (serialPartner) std::fprintf(stderr, "mossim: random seed %u\n", inv.common.randomSeed);
    const LogStamps before = resultLogs(logDir);
    const bool showProgress = isatty(STDERR_FILENO) && !input.interactive;
    if (showProgress) std::fprintf(stderr, "mossim: running %s %s ...", deliverable.c_str(), args.c_str());

    if (!platform->startApplet(elkApplet, args.empty() ? nullptr : args.c_str(), error))
        return fail(kExitUsage, error);
    const int inputStatus = driveDevice(*platform, input);
    EventLoop::RunEnd end;
    if (auto at = inv.options.find("--restart-at"); at != inv.options.end()) {
        const auto restartCase = parseClassId(at->second); // a plain or 0x number
        if (!restartCase || *restartCase == 0) return fail(kExitUsage, "--restart-at needs a case number from 1");
        const fs::path pref = logDir / "elk.pref";
        end = platform->loop().run(
            [&] {
                std::error_code ec;
                return fs::exists(pref, ec) && caseInResumeRecord(pref) == *restartCase;
            },
            inv.common.timeoutMs);
        if (end == EventLoop::RunEnd::Condition) {
            std::vector<std::string> errors;
            if (!platform->restart(errors))
                return fail(kExitUsage, "the device could not restart: " + (errors.empty() ? "" : errors.front()));
            if (!platform->startApplet(elkApplet, nullptr, error)) return fail(kExitUsage, error);
            end = platform->runUntilIdle(inv.common.timeoutMs);
        } else if (end == EventLoop::RunEnd::Idle) {
            std::fprintf(stderr, "mossim: case %u never wrote a resume record; no restart\n", *restartCase);
        }
    } else {
        end = platform->runUntilIdle(inv.common.timeoutMs);
    }
    if (showProgress) std::fprintf(stderr, "\r\033[K");

    int status = inputStatus;
    if (!platform->applets().startFailures().empty())
        status = fail(kExitUsage, platform->applets().startFailures().front());
    else if (end == EventLoop::RunEnd::TimeLimit)
        status = fail(kExitFailed, "the run did not finish within " + std::to_string(inv.common.timeoutMs) +
                                       " ms of device time");
    if (!writeScreenshot(*platform, inv.common, error)) status = fail(kExitUsage, error);
    platform->shutdown();
    if (serialPartner) serialPartner->stop();

    // The logs this run wrote, in the order they were last written.
    std::vector<std::pair<fs::file_time_type, fs::path>> written;
    for (const auto &[path, stamp] : resultLogs(logDir)) {
        auto old = before.find(path);
        if (old == before.end() || old->second != stamp) written.emplace_back(stamp, path);
    }
    std::sort(written.begin(), written.end());

    report::RunResults results;
    for (const auto &[stamp, path] : written) {
        auto outcomes = elklog::readLatestOutcomes(path);
        if (!outcomes) {
            std::fprintf(stderr, "mossim: cannot read the result log %s\n", path.c_str());
            status = std::max(status, kExitFailed);
            continue;
        }
        for (const auto &o : *outcomes)
            results.push_back({o.module, o.name, toStatus(o.verdict), o.text, o.seconds});
    }
    report::printSummary(std::cout, results);
    std::cout.flush();

    if (auto junit = inv.options.find("--junit"); junit != inv.options.end()) {
        std::ofstream out(junit->second);
        report::writeJUnit(out, deliverable, results);
        if (!out) return fail(kExitUsage, "cannot write the JUnit report " + junit->second);
    }
    if (auto dir = inv.options.find("--results"); dir != inv.options.end()) {
        std::error_code ec;
        fs::create_directories(dir->second, ec);
        for (const auto &[stamp, path] : written)
            fs::copy_file(path, fs::path(dir->second) / path.filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(kExitUsage, "cannot copy the result logs to " + dir->second + ": " + ec.message());
        std::ofstream out(fs::path(dir->second) / (deliverable + "-junit.xml"));
        report::writeJUnit(out, deliverable, results);
    }
    if (status == kExitOk && report::anyFailed(results)) status = kExitFailed;
    if (status == kExitOk && results.empty()) status = fail(kExitFailed, "the run logged no case");
    return status;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{"run", "<deliverable> [ELK argument string]",
                               "run a deliverable's ELK suite unattended, print its results",
                               {{"--junit", true, "FILE", "write a JUnit XML report"},
                                {"--restart-at", true, "N", "restart the device while case N waits with a resume record"},
                                {"--results", true, "DIR", "copy the result logs and reports there"},
                                {"--serial-config", true, "FILE", "serial lines to make (default: the deliverable's serial.cfg)"},
                                {"--no-partner", false, "", "start no partner program on the serial lines"},
                                {"--partner-args", true, "ARGS", "further arguments for the partner program"},
                                deviceInputOptions()[0], deviceInputOptions()[1]},
                               runRun}));

} // namespace moss::cli
