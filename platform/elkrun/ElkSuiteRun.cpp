// One ELK suite run and its outcome (see ElkSuiteRun.h).
#include "ElkSuiteRun.h"

#include "ElkDebugLines.h"
#include "elklog/LogSummary.h"

#include <algorithm>
#include <fstream>

namespace moss::elkrun {

namespace fs = std::filesystem;

namespace {

// Both paths are relative to the deliverable's module directory.
constexpr const char *kResumeRecord = "elk.pref";
constexpr const char *kDebugFile = "Shared/tvk/elk.dbg";

// Maps each .elk file to its last write time. The error_code overloads make a missing directory
// yield an empty map instead of throwing.
std::map<fs::path, fs::file_time_type> resultLogs(const fs::path &dir) {
    std::map<fs::path, fs::file_time_type> logs;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".elk" || !entry.is_regular_file(ec)) continue;
        logs[entry.path()] = entry.last_write_time(ec);
    }
    return logs;
}

// A missing or unreadable file reads as an empty string.
std::string readWhole(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The case number (index + 1) a resume record says is in progress, or 0 when there is none.
uint32_t caseInResumeRecord(const fs::path &pref) {
    // Bytes 4 to 7 are read little-endian as the stored index: 02 00 00 00 gives case 3. A shorter
    // file yields 0.
    const std::string head = readWhole(pref);
    if (head.size() < 8) return 0;
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(head[i])); };
    return (b(4) | b(5) << 8 | b(6) << 16 | b(7) << 24) + 1;
}

// A case that never ran is NotRun whatever its verdict; NoResult and Unknown both become
// NoVerdict.
report::CaseStatus toStatus(const elklog::CaseOutcome &o) {
    if (!o.ran) return report::CaseStatus::NotRun;
    switch (o.verdict) {
    case elklog::Verdict::Passed: return report::CaseStatus::Passed;
    case elklog::Verdict::Failed: return report::CaseStatus::Failed;
    case elklog::Verdict::Unsupported: return report::CaseStatus::Unsupported;
    case elklog::Verdict::NoResult:
    case elklog::Verdict::Unknown: break;
    }
    return report::CaseStatus::NoVerdict;
}

} // namespace

ElkSuiteRun::ElkSuiteRun(Platform &platform, ElkRunRequest request)
    : platform_(platform), request_(std::move(request)) {}

// Takes the module's first Applet class. The .elk stamps and debug text are snapshotted before
// launch so finish can tell what this run added. Empty args are passed as null.
bool ElkSuiteRun::start(std::string &error) {
    const ModuleInfo *module = platform_.catalog().byName(request_.deliverable);
    if (!module) {
        error = "no deliverable named '" + request_.deliverable + "' on the device";
        return false;
    }
    auto applet = std::find_if(module->mif.classes.begin(), module->mif.classes.end(),
                               [](const DeclaredClass &c) { return c.kind == ClassKind::Applet; });
    if (applet == module->mif.classes.end()) {
        error = "'" + request_.deliverable + "' declares no ELK applet";
        return false;
    }
    // Copies: a device restart reads the module information again, so catalog entries move.
    elkApplet_ = applet->clsId;
    directory_ = module->directory;
    logsBefore_ = resultLogs(directory_);
    debugBefore_ = readWhole(directory_ / kDebugFile);
    return platform_.startApplet(elkApplet_, request_.args.empty() ? nullptr : request_.args.c_str(), error);
}

// Returns false only when a restart or relaunch fails; a timeout is recorded in problems_ instead.
bool ElkSuiteRun::runToEnd(std::string &error) {
    EventLoop::RunEnd end;
    if (request_.restartAtCase) {
        const fs::path pref = directory_ / kResumeRecord;
        // The condition holds once the resume record exists and names the requested case.
        end = platform_.loop().run(
            [&] {
                std::error_code ec;
                // The record is reread on every evaluation of the condition.
                return fs::exists(pref, ec) && caseInResumeRecord(pref) == *request_.restartAtCase;
            },
            request_.timeoutMs);
        if (end == EventLoop::RunEnd::Condition) {
            std::vector<std::string> errors;
            if (!platform_.restart(errors)) {
                error = "the device could not restart: " + (errors.empty() ? "" : errors.front());
                return false;
            }
            if (!platform_.startApplet(elkApplet_, nullptr, error)) return false;
            // The applet is relaunched without args, and this second run gets the full timeout
            // again.
            end = platform_.runUntilIdle(request_.timeoutMs);
        } else if (end == EventLoop::RunEnd::Idle) {
            // Reaching idle before the record named the case is noted, and the run still continues
            // to the timeout check.
            problems_.push_back("case " + std::to_string(*request_.restartAtCase) +
                                " never wrote a resume record; the device was not restarted");
        }
    } else {
        end = platform_.runUntilIdle(request_.timeoutMs);
    }
    timedOut_ = end == EventLoop::RunEnd::TimeLimit;
    if (timedOut_)
        problems_.push_back("the run did not finish within " + std::to_string(request_.timeoutMs) +
                            " ms of device time");
    noteDeviceState();
    return true;
}

void ElkSuiteRun::noteDeviceState() {
    // An unattended run ends with ELK closing itself; an ELK still there waits for someone.
    const ModuleInfo *module = platform_.catalog().byName(request_.deliverable);
    const std::vector<XRTClsId> running = platform_.applets().running();
    const bool elkRunning = module && std::any_of(running.begin(), running.end(), [&](XRTClsId cls) {
                                const DeclaredClass *c = module->declares(cls);
                                return c && c->kind == ClassKind::Applet;
                            });
    // The fatal-error prompt takes precedence over the waiting-for-input note.
    if (platform_.screen().showsText("ELK Fatal Error")) {
        // The prompt's text, without its title and its button.
        std::string shown;
        for (const ScreenText &t : platform_.screen().textLayer()) {
            if (t.text == "ELK Fatal Error" || t.text == "Exit" || t.text.empty()) continue;
            // Remaining texts are joined with single spaces, skipping empty ones.
            shown += (shown.empty() ? "" : " ") + t.text;
        }
        problems_.push_back("ELK stopped the run with a fatal error: " + shown);
    } else if (elkRunning && !timedOut_) {
        problems_.push_back("ELK did not finish: it is waiting for input (a verdict, a prompt or a menu); "
                            "give it with --input or --interactive");
    }
    std::error_code ec;
    // A record still present means its case began and never completed.
    if (fs::exists(directory_ / kResumeRecord, ec))
        problems_.push_back("the run left its resume record (elk.pref) behind: case " +
                            std::to_string(caseInResumeRecord(directory_ / kResumeRecord)) + " never finished");
}

// Shuts the platform down before reading its leak reports, the debug file and the result logs.
report::RunOutcome ElkSuiteRun::finish() {
    platform_.shutdown();
    report::RunOutcome outcome;
    outcome.runName = request_.deliverable;

    for (const LeakReport &leak : platform_.leakReports()) {
        size_t blocks = 0;
        // The block count is summed over every origin, and the first listed origin is named.
        for (const auto &o : leak.origins) blocks += o.blocks;
        problems_.push_back("module " + leak.module + " left " + std::to_string(blocks) + " block(s) allocated" +
                            (leak.origins.empty() ? "" : ", first at " + leak.origins.front().origin));
    }
    // Only lines added since start are classified; Routine lines are dropped.
    for (const std::string &line : linesAdded(debugBefore_, readWhole(directory_ / kDebugFile))) {
        switch (classifyDebugLine(line)) {
        case DebugLineKind::Problem: problems_.push_back("ELK: " + line); break;
        case DebugLineKind::Note: notes_.push_back("ELK: " + line); break;
        case DebugLineKind::Routine: break;
        }
    }

    // The logs this run wrote, in the order they were last written.
    std::vector<std::pair<fs::file_time_type, fs::path>> written;
    for (const auto &[path, stamp] : resultLogs(directory_)) {
        auto old = logsBefore_.find(path);
        // Keeps logs that are new or whose write time changed.
        if (old == logsBefore_.end() || old->second != stamp) written.emplace_back(stamp, path);
    }
    // Pairs sort by time first, with ties broken by path.
    std::sort(written.begin(), written.end());
    for (const auto &[stamp, path] : written) {
        logsWritten_.push_back(path);
        auto outcomes = elklog::readLatestOutcomes(path);
        if (!outcomes) {
            problems_.push_back("cannot read the result log " + path.string());
            continue;
        }
        // A log is read for its latest outcomes only; an unreadable log adds a problem and does
        // not stop the others.
        for (const auto &o : *outcomes) outcome.cases.push_back({o.module, o.name, toStatus(o), o.text, o.seconds});
    }

    outcome.problems = problems_;
    // These extras go into outcome.problems only, not problems_, and only when the outcome is not
    // green.
    if (!report::isGreen(outcome)) {
        // What the platform itself did to the run, when the run went wrong.
        if (const uint64_t failed = platform_.heap().failedCount())
            outcome.problems.push_back(std::to_string(failed) + " allocation(s) were failed on purpose (--fail-alloc)");
        // Only an explicit free space of 0 counts; an unset option adds nothing.
        if (platform_.options().freeSpace && *platform_.options().freeSpace == 0)
            outcome.problems.push_back("the device's file system is full (--fs-full)");
    }
    return outcome;
}

} // namespace moss::elkrun
