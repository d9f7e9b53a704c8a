// One ELK suite run and its outcome (see ElkRunner.h).
#include "runners/elk/ElkRunner.h"

#include "components/elklog/ElkFiles.h"
#include "components/elklog/LogSummary.h"
#include "runners/Deliverable.h"
#include "runners/elk/ElkDebugLines.h"

#include <elk/IELKExt.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace moss::runners {

namespace fs = std::filesystem;

namespace {

// Maps each regular file in `dir` that has the result-log extension to its last write time. Errors
// go to `ec` instead of throwing, so a directory that cannot be read gives an empty map. start()
// keeps this map as the before-picture that readResultLogs() compares against.
std::map<fs::path, fs::file_time_type> resultLogs(const fs::path &dir) {
    std::map<fs::path, fs::file_time_type> logs;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() != elklog::kResultLogExtension || !entry.is_regular_file(ec)) continue;
        logs[entry.path()] = entry.last_write_time(ec);
    }
    return logs;
}

std::string readWhole(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the file as raw bytes. A missing or unreadable file gives an empty string, because the
    // stream then yields no characters.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The case a resume record in `pref` says is in progress; 0 when there is none.
uint32_t caseInResumeRecord(const fs::path &pref) { return elklog::caseInProgress(readWhole(pref)).value_or(0); }

// A case that never ran is NotRun whatever its verdict; NoResult and Unknown both fall through to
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

// A data-driven suite runs one case once per data file and names the file in a log line
// "FILE : <path>"; where a case's name repeats in its module, that file tells its runs apart.
void nameDataDrivenCases(report::RunResults &cases, size_t from) {
    // Counts only the cases from `from` onwards, so a name repeated in an earlier log never makes
    // this log's case look duplicated.
    std::map<std::pair<std::string, std::string>, int> uses;
    for (size_t i = from; i < cases.size(); ++i) ++uses[{cases[i].module, cases[i].name}];
    for (size_t i = from; i < cases.size(); ++i) {
        report::CaseResult &c = cases[i];
        if (uses[{c.module, c.name}] < 2) continue;
        for (const std::string &line : c.lines) {
            // Only the first "FILE : " line is used. For example, "FILE : /data/in/a.txt" on a
            // repeated case "Parse" makes it "Parse [a.txt]". A path with no '/' is kept whole,
            // because npos + 1 wraps to 0.
            if (line.rfind("FILE : ", 0) != 0) continue;
            const std::string path = line.substr(7);
            c.name += " [" + path.substr(path.find_last_of('/') + 1) + "]";
            break;
        }
    }
}

} // namespace

ElkRunner::ElkRunner(Platform &platform, ElkRunRequest request) : platform_(platform), request_(std::move(request)) {}

bool ElkRunner::start(std::string &error) {
    module_ = findDeliverable(platform_, request_.deliverable, error);
    if (!module_) return false;
    const auto applet = firstApplet(*module_, error);
    if (!applet) {
        error = "'" + request_.deliverable + "' declares no ELK applet";
        return false;
    }
    // Copies: a device restart reads the module information again, so catalog entries move.
    elkApplet_ = *applet;
    directory_ = module_->directory;
    report::RunOutcome described;
    describeDeliverable(*module_, described);
    knownFailures_ = described.knownFailures;
    problems_ = described.problems;
    // Both snapshots are taken before the applet starts, so later reads count only what this run
    // added or changed.
    logsBefore_ = resultLogs(directory_);
    debugBefore_ = readWhole(directory_ / elklog::kDebugFileName);
    // Keeps "module/case" while the result log has a case open, so noteDeviceState() can name the
    // case a stuck run was in.
    caseWatch_ = elklog::LogEvents::of(platform_).subscribe([this](const elklog::LogEvent &e) {
        if (e.kind == elklog::LogEvent::Kind::CaseOpened) openCase_ = e.module + "/" + e.caseName;
        if (e.kind == elklog::LogEvent::Kind::CaseClosed) openCase_.reset();
    });
    // A test module tells its own deliverable's ELK applet that a case is done; run under another
    // deliverable's ELK, that event goes nowhere and the run stops there.
    platform_.applets().addPostObserver([lost = std::weak_ptr<XRTClsId>(lostCaseDone_)](
                                            XRTClsId target, uint16_t evt, uint16_t, XRTDWord, bool queued) {
        // The weak pointer makes the observer do nothing once the runner's shared value is gone. A
        // queued post clears the record to 0; a post that was not queued records its target, so
        // only the latest case-done post counts.
        if (evt != EVT_ELK_CASE_DONE) return;
        if (auto l = lost.lock()) *l = queued ? 0 : target;
    });
    // An empty argument string is passed as null, not as "".
    return platform_.startApplet(elkApplet_, request_.args.empty() ? nullptr : request_.args.c_str(), error);
}

bool ElkRunner::runToEnd(std::string &error) {
    EventLoop::RunEnd end;
    if (request_.restartAtCase) {
        const fs::path pref = directory_ / elklog::kResumeRecordName;
        // The resume record is read again at each check. With restartAtCase 7, the loop stops once
        // the record names case 7; then the device restarts, ELK starts again without arguments
        // and the rest of the run goes until idle.
        end = platform_.loop().run(
            [&] {
                std::error_code ec;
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
            end = platform_.runUntilIdle(request_.timeoutMs);
        } else if (end == EventLoop::RunEnd::Idle) {
            problems_.push_back("case " + std::to_string(*request_.restartAtCase) +
                                " never wrote a resume record; the device was not restarted");
        }
    } else {
        end = platform_.runUntilIdle(request_.timeoutMs);
    }
    // Only a TimeLimit end counts as a time-out; Idle and Condition ends do not.
    timedOut_ = end == EventLoop::RunEnd::TimeLimit;
    if (timedOut_)
        problems_.push_back("the run did not finish within " + std::to_string(request_.timeoutMs) +
                            " ms of device time");
    // Must follow the line above, because noteDeviceState() reads timedOut_ and looks at the final
    // screen and applets. Only a failed restart makes this method return false.
    noteDeviceState();
    return true;
}

std::string ElkRunner::describeApplet(XRTClsId cls) const {
    char text[32];
    // The 32-byte buffer holds "applet 0x", eight hex digits and the NUL. " of <module>" is added
    // only when the catalog names a declaring module.
    std::snprintf(text, sizeof text, "applet 0x%08X", cls);
    const ModuleInfo *owner = platform_.catalog().declaring(cls);
    return text + (owner ? " of " + owner->name : std::string());
}

void ElkRunner::noteDeviceState() {
    // An unattended run ends with ELK closing itself; an ELK still there waits for someone.
    const ModuleInfo *module = platform_.catalog().byName(request_.deliverable);
    const std::vector<XRTClsId> running = platform_.applets().running();
    // ELK counts as running when any running class is an applet declared by the deliverable's
    // module; with no module it is false.
    const bool elkRunning = module && std::any_of(running.begin(), running.end(), [&](XRTClsId cls) {
                                const DeclaredClass *c = module->declares(cls);
                                return c && c->kind == ClassKind::Applet;
                            });
    // A fatal-error prompt takes the place of every "did not finish" diagnosis.
    if (platform_.screen().showsText("ELK Fatal Error")) {
        // The prompt's text, without its title and its button.
        std::string shown;
        for (const ScreenText &t : platform_.screen().textLayer()) {
            if (t.text == "ELK Fatal Error" || t.text == "Exit" || t.text.empty()) continue;
            shown += (shown.empty() ? "" : " ") + t.text;
        }
        problems_.push_back("ELK stopped the run with a fatal error: " + shown);
    } else if (elkRunning && !timedOut_) {
        // Say what holds it: something outside, another applet on top, or a tester it waits for.
        const std::string during = openCase_ ? " (case " + *openCase_ + " was running)" : "";
        const XRTClsId top = platform_.applets().active();
        const DeclaredClass *topIsElk = module && top ? module->declares(top) : nullptr;
        std::optional<std::string> heldUp = request_.heldUpBy ? request_.heldUpBy() : std::nullopt;
        if (heldUp) {
            problems_.push_back("ELK did not finish: " + *heldUp + during);
        } else if (*lostCaseDone_) {
            problems_.push_back("ELK did not finish: the case's module said the case was done to " +
                                describeApplet(*lostCaseDone_) +
                                ", which is not running, so ELK never heard it (a test module ends its cases "
                                "only under its own deliverable's ELK applet)" +
                                during);
        } else if (top && !topIsElk) {
            problems_.push_back("ELK did not finish: it is suspended under " + describeApplet(top) +
                                ", which never handed back" + during);
        } else {
            problems_.push_back("ELK did not finish: it is waiting for input (a verdict, a prompt or a menu)" + during +
                                "; give it with --input or --interactive");
        }
    }
    std::error_code ec;
    // Checked whatever happened above. The case number comes from the record, and is 0 when the
    // record names none.
    if (fs::exists(directory_ / elklog::kResumeRecordName, ec))
        problems_.push_back(
            "the run left its resume record (" + std::string(elklog::kResumeRecordName) + ") behind: case " +
            std::to_string(caseInResumeRecord(directory_ / elklog::kResumeRecordName)) + " never finished");
}

void ElkRunner::readDebugFile(report::RunOutcome &outcome) {
    // Only lines that linesAdded() finds added since start() are looked at; Routine lines are
    // dropped.
    for (const std::string &line : linesAdded(debugBefore_, readWhole(directory_ / elklog::kDebugFileName))) {
        switch (classifyDebugLine(line)) {
        case DebugLineKind::Problem: outcome.problems.push_back("ELK: " + line); break;
        case DebugLineKind::Note: outcome.notes.push_back("ELK: " + line); break;
        case DebugLineKind::Routine: break;
        }
    }
}

void ElkRunner::readResultLogs(report::RunOutcome &outcome) {
    // The logs this run wrote, in the order they were last written.
    std::vector<std::pair<fs::file_time_type, fs::path>> written;
    for (const auto &[path, stamp] : resultLogs(directory_)) {
        auto old = logsBefore_.find(path);
        // A log counts as written by this run when it is new or its time stamp changed.
        if (old == logsBefore_.end() || old->second != stamp) written.emplace_back(stamp, path);
    }
    // The pairs sort by stamp first, giving oldest-first order, with the path breaking ties.
    // logsWritten_ is rebuilt on each call, so calling again does not duplicate entries.
    std::sort(written.begin(), written.end());
    logsWritten_.clear();
    for (const auto &[stamp, path] : written) {
        logsWritten_.push_back(path);
        auto outcomes = elklog::readLatestOutcomes(path);
        // One unreadable log becomes a problem; the other logs are still read.
        if (!outcomes) {
            outcome.problems.push_back("cannot read the result log " + path.string());
            continue;
        }
        // Marks where this log's cases begin, so names are told apart only within one log.
        const size_t first = outcome.cases.size();
        for (auto &o : *outcomes)
            outcome.cases.push_back({o.module, o.name, toStatus(o), o.text, o.seconds, std::move(o.lines)});
        nameDataDrivenCases(outcome.cases, first);
    }
}

report::RunOutcome ElkRunner::outcomeSoFar() {
    report::RunOutcome outcome;
    outcome.runName = request_.deliverable;
    outcome.knownFailures = knownFailures_;
    // Copies problems_ instead of adding to it, so repeated calls do not pile up problems.
    // Debug-file problems follow the runner's own problems.
    outcome.problems = problems_;
    readDebugFile(outcome);
    readResultLogs(outcome);
    return outcome;
}

report::RunOutcome ElkRunner::finish() {
    // The platform is shut down before the files are read, and its findings are added last.
    platform_.shutdown();
    report::RunOutcome outcome = outcomeSoFar();
    addPlatformFindings(platform_, outcome);
    return outcome;
}

} // namespace moss::runners
