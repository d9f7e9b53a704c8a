// The device of mossim serve and its jobs (see DeviceSession.h).
#include "serve/DeviceSession.h"

#include "serve/JsonText.h"

#include "components/elklog/LogEvents.h"
#include "input/InputPlayer.h"
#include "input/InputRecorder.h"
#include "input/KeyNames.h"
#include "report/DeviceReport.h"
#include "report/HtmlReport.h"
#include "runners/elk/ElkRunner.h"
#include "runners/elk/VerdictShots.h"
#include "runners/rdx/RdxRunner.h"
#include "runners/ut/UtRunner.h"
#include "support/Base64.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace moss::serve {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

// How long the device runs ahead in one go when fast, before it looks for input and shows a frame.
constexpr auto kFastSlice = std::chrono::milliseconds(40);
// The longest wait for input while the device has nothing to do now.
constexpr auto kIdleWait = std::chrono::milliseconds(20);
// At most this many frames a second reach the pages.
constexpr auto kFrameInterval = std::chrono::milliseconds(33);

// The text published with each input action, so the pages see what was done.
std::string describe(const input::InputAction &a) {
    switch (a.kind) {
    case input::ActionKind::Key: return "key " + input::keyName(static_cast<uint16_t>(a.number));
    case input::ActionKind::Command: return "command " + std::to_string(a.number);
    case input::ActionKind::Pointer: {
        // Any phase that is neither Down nor Move is shown as "up".
        const char *phase = a.phase == input::PointerPhase::Down   ? "down"
                            : a.phase == input::PointerPhase::Move ? "move"
                                                                   : "up";
        return std::string("pointer ") + phase + " " + std::to_string(a.x) + " " + std::to_string(a.y);
    }
    case input::ActionKind::Suspend: return "suspend";
    case input::ActionKind::Resume: return "resume";
    default: return "?";
    }
}

const char *verdictStatus(elklog::Verdict verdict) {
    switch (verdict) {
    case elklog::Verdict::Passed: return "PASS";
    case elklog::Verdict::Failed: return "FAIL";
    case elklog::Verdict::Unsupported: return "UNSUPPORTED";
    // Any verdict not listed here, including the lack of one, is shown as "NO VERDICT".
    default: return "NO VERDICT";
    }
}

// A folder name from a deliverable's name: letters, digits, '-', '_' and '.' only.
std::string folderSafe(const std::string &name) {
    // Every other character becomes '_': "My Suite" gives "My_Suite", and an empty name gives
    // "run".
    std::string out;
    for (char c : name) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.empty() ? "run" : out;
}

std::string readFile(const fs::path &path) {
    // Read as bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

DeviceSession::DeviceSession(SessionOptions options, EventStream &events)
    : options_(std::move(options)), events_(events), fast_(options_.fast), recordWanted_(options_.record) {
    // The device thread starts at once; it reads the catalog before it takes any job.
    thread_ = std::thread([this] { threadMain(); });
}

DeviceSession::~DeviceSession() {
    {
        // quit_ is set under the lock so that the wait predicate in threadMain sees it.
        // stopRequested_ also ends a drive loop that is running, and notify_all wakes both waits.
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    stopRequested_ = true;
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::string DeviceSession::run(const RunRequest &request) {
    std::lock_guard lock(mutex_);
    // Checks run in order and the first failure is answered; an empty answer means the job was
    // queued.
    if (!catalogRead_) return "the device is still being read";
    const CatalogEntry *entry = findEntry(catalog_, request.deliverable);
    if (!entry) return "no deliverable '" + request.deliverable + "' on the device";
    // Only Other entries are refused for their note; an ELK entry whose cases could not be listed
    // still runs.
    if (!entry->note.empty() && entry->runner == RunnerKind::Other) return entry->note;
    if (!request.caseName.empty() && entry->runner != RunnerKind::Elk)
        return "single cases are run for ELK suites only";
    if (!request.args.empty() && entry->runner != RunnerKind::Elk) return "an argument string is for ELK suites only";
    if (!request.args.empty() && !request.caseName.empty()) return "a case is run with -rs: no argument string";
    if (request.args.size() > kMaxArgs) return "the argument string is too long";
    // Any byte below 0x20, such as a tab or a newline, refuses the string.
    for (char c : request.args)
        if (static_cast<unsigned char>(c) < 0x20) return "the argument string holds a control character";
    // busy_ covers the job that is running and job_ the one accepted but not yet taken, so at most
    // one job waits or runs.
    if (busy_ || job_) return "a job is going on: stop it first";
    Job job;
    job.kind = Job::Kind::Run;
    job.run = request;
    job_ = job;
    wake_.notify_all();
    return {};
}

std::string DeviceSession::start(XRTClsId cls, const std::string &args) {
    std::lock_guard lock(mutex_);
    // Starting an applet does not depend on the catalog, so it is accepted even while the device
    // is still being read.
    if (busy_ || job_) return "a job is going on: stop it first";
    Job job;
    job.kind = Job::Kind::Start;
    job.cls = cls;
    job.args = args;
    job_ = job;
    wake_.notify_all();
    return {};
}

std::string DeviceSession::input(const input::InputAction &action, const std::string &viewer) {
    std::lock_guard lock(mutex_);
    if (!busy_) return "nothing runs on the device: start an applet or a run first";
    // The queue is capped at kMaxPendingInputs; input beyond that is refused rather than queued.
    if (inputs_.size() >= kMaxPendingInputs) return "too much input waiting";
    inputs_.push_back({PendingInput::Kind::Action, action, viewer});
    wake_.notify_all();
    return {};
}

void DeviceSession::setRecording(bool on) {
    {
        std::lock_guard lock(mutex_);
        // recordWanted_ decides the next job's recording. When the queue is full, the running job
        // gets no switch, but the wish still changes.
        recordWanted_ = on;
        // A job going on starts or stops its recording in the order of its input.
        if (busy_ && inputs_.size() < kMaxPendingInputs)
            inputs_.push_back({on ? PendingInput::Kind::RecordOn : PendingInput::Kind::RecordOff, {}, {}});
        wake_.notify_all();
    }
    // Published after the lock is released, because stateJson takes the same mutex.
    publishState();
}

std::string DeviceSession::checkpoint(const std::string &viewer) {
    std::lock_guard lock(mutex_);
    if (!busy_) return "nothing runs on the device: a checkpoint belongs to a job's recording";
    if (!recordWanted_) return "recording is off: switch it on first";
    if (inputs_.size() >= kMaxPendingInputs) return "too much input waiting";
    inputs_.push_back({PendingInput::Kind::Checkpoint, {}, viewer});
    wake_.notify_all();
    return {};
}

std::optional<std::string> DeviceSession::recordedScript() const {
    std::lock_guard lock(mutex_);
    return recordedScript_;
}

void DeviceSession::startRecording(Platform &platform) {
    input::InputRecorder &recorder = input::InputRecorder::of(platform);
    if (recorder.recording()) return;
    // jobOrigin_, the command line of the job, heads the script; the script is kept at once, so
    // even an empty recording is visible.
    recorder.start(jobOrigin_);
    keepScript(platform);
}

void DeviceSession::stopRecording(Platform &platform) {
    input::InputRecorder &recorder = input::InputRecorder::of(platform);
    if (!recorder.recording()) return;
    recorder.stop();
    keepScript(platform);
}

void DeviceSession::keepScript(Platform &platform) {
    std::string script = input::InputRecorder::of(platform).script();
    // The file, when one is configured, is rewritten in full with every save; the copy for the
    // pages is stored under the lock.
    if (!options_.recordFile.empty()) {
        std::ofstream out(options_.recordFile, std::ios::binary | std::ios::trunc);
        out << script;
        if (!out.flush()) log("cannot write the recording into " + options_.recordFile.string());
    }
    std::lock_guard lock(mutex_);
    recordedScript_ = std::move(script);
}

void DeviceSession::stop() {
    // Only raises the flag; the drive loop and waitForInput notice it.
    stopRequested_ = true;
    wake_.notify_all();
}

void DeviceSession::setFast(bool fast) {
    fast_ = fast;
    wake_.notify_all();
    publishState();
}

void DeviceSession::setPaused(bool paused) {
    paused_ = paused;
    wake_.notify_all();
    publishState();
}

std::string DeviceSession::stateJson() const {
    std::lock_guard lock(mutex_);
    return JsonObject()
        .text("activity", activity_)
        .flag("busy", busy_ || job_.has_value())
        .flag("fast", fast_)
        .flag("paused", paused_)
        .flag("recording", recordWanted_)
        .number("deviceMs", static_cast<int64_t>(deviceMs_.load()))
        .str();
}

std::string DeviceSession::catalogJson() const {
    std::lock_guard lock(mutex_);
    return serve::catalogJson(catalog_);
}

void DeviceSession::publishState() { events_.publishLatest("state", stateJson()); }

void DeviceSession::setActivity(std::string activity) {
    {
        std::lock_guard lock(mutex_);
        activity_ = std::move(activity);
    }
    publishState();
}

void DeviceSession::log(const std::string &line) { events_.publish("log", JsonObject().text("line", line).str()); }

void DeviceSession::threadMain() {
    readCatalogOnce();
    setActivity("idle");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Sleeps until a job is queued or quit is asked for; quit wins when both are present.
            wake_.wait(lock, [&] { return quit_ || job_.has_value(); });
            if (quit_) break;
            job = *job_;
            job_.reset();
            busy_ = true;
            // Input queued for an earlier job is dropped so that it does not reach this one.
            inputs_.clear();
        }
        // Cleared only once a job is taken, so a stop asked for between jobs does not cut the next
        // job short.
        stopRequested_ = false;
        runJob(job);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            inputs_.clear();
        }
        setActivity("idle");
    }
    // The platform kept from the last job is shut down when the thread quits.
    if (platform_) platform_->shutdown();
}

void DeviceSession::readCatalogOnce() {
    std::string error;
    std::vector<CatalogEntry> catalog;
    // The catalog is read on a platform of its own, shut down afterwards. When booting fails, the
    // catalog stays empty but is still marked as read, so run answers "no deliverable".
    if (auto platform = options_.boot(error)) {
        catalog = readCatalog(*platform);
        platform->shutdown();
    } else {
        log("the device could not be read: " + error);
    }
    {
        std::lock_guard lock(mutex_);
        catalog_ = std::move(catalog);
        catalogRead_ = true;
    }
    events_.publishLatest("catalog", catalogJson());
}

std::unique_ptr<Platform> DeviceSession::bootForJob(const std::string &what) {
    platform_.reset(); // the last job's platform goes before the next one is booted
    lastFrame_.clear();
    std::string error;
    auto platform = options_.boot(error);
    if (!platform) {
        log("cannot start " + what + ": " + error);
        return nullptr;
    }
    // Diagnostics go both to standard error and to the pages' log.
    platform->setDiagnosticSink([this](const std::string &message) {
        std::cerr << "mossim: " << message << "\n";
        log(message);
    });
    return platform;
}

void DeviceSession::runJob(const Job &job) {
    // Start jobs need no catalog entry.
    if (job.kind == Job::Kind::Start) return startApplet(job);
    const CatalogEntry *entry;
    {
        std::lock_guard lock(mutex_);
        // The pointer stays usable after the lock is released, because catalog_ is written only by
        // readCatalogOnce, which finishes before the job loop begins.
        entry = findEntry(catalog_, job.run.deliverable);
    }
    if (entry) runDeliverable(job, *entry);
}

void DeviceSession::startApplet(const Job &job) {
    char cls[16];
    // The class id is shown as 0x followed by eight uppercase hex digits: 255 gives 0x000000FF.
    std::snprintf(cls, sizeof cls, "0x%08X", job.cls);
    setActivity(std::string("applet ") + cls);
    // The origin heads a recording of this job; arguments are shown in double quotes.
    jobOrigin_ = std::string("mossim start ") + cls + (job.args.empty() ? "" : " \"" + job.args + "\"");
    auto platform = bootForJob(std::string("applet ") + cls);
    if (!platform) return;
    std::string error;
    if (!platform->startApplet(job.cls, job.args.empty() ? nullptr : job.args.c_str(), error)) {
        log(error);
    } else {
        const DriveEnd end = drive(*platform, EndWhen::NoApplet);
        log(std::string("applet ") + cls +
            (end == DriveEnd::Stopped     ? ": stopped from the page"
             : end == DriveEnd::TimeLimit ? ": the device time limit was reached"
                                          : ": closed, nothing left to run"));
    }
    // A final frame is forced, so the pages see the last screen. The platform is shut down but
    // kept in platform_ until the next job boots.
    publishFrame(*platform, true);
    platform->shutdown();
    platform_ = std::move(platform);
}

void DeviceSession::runDeliverable(const Job &job, const CatalogEntry &entry) {
    const RunRequest &request = job.run;
    // A folder of its own, also beside the reports of an earlier server in the same folder.
    std::string folderName;
    std::error_code ec;
    // Counts runs_ up until a name is free, so folders left by an earlier server are skipped: with
    // "3-Suite" already there, the next try is "4-Suite". An error while checking counts as free.
    do {
        std::lock_guard lock(mutex_);
        folderName = std::to_string(++runs_) + "-" + folderSafe(request.deliverable);
    } while (fs::exists(options_.reportsDir / folderName, ec));
    const fs::path folder = options_.reportsDir / folderName;
    fs::create_directories(folder / "shots", ec);
    if (ec) {
        log("cannot make the report folder " + folder.string() + ": " + ec.message());
        return;
    }

    std::string args = request.args.empty() ? entry.args : request.args;
    // A single case replaces any argument string with -rs module,name.
    if (!request.caseName.empty()) args = "-rs " + request.caseModule + "," + request.caseName;
    const char *kind = entry.runner == RunnerKind::Elk ? "run" : entry.runner == RunnerKind::UnitTest ? "ut" : "rdx";
    const std::string commandLine =
        std::string("mossim ") + kind + " " + request.deliverable + (entry.runner == RunnerKind::Elk ? " " + args : "");
    setActivity("running " + request.deliverable + (request.caseName.empty() ? "" : " " + request.caseName));
    jobOrigin_ = commandLine;
    events_.publish("run-start",
                    JsonObject().text("deliverable", request.deliverable).text("command", commandLine).str());

    auto platform = bootForJob(request.deliverable);
    if (!platform) {
        events_.publish("run-end", JsonObject()
                                       .text("deliverable", request.deliverable)
                                       .number("status", 2)
                                       .text("summary", "the device could not be started")
                                       .text("report", "")
                                       .str());
        return;
    }
    // Forwards the ELK log's case openings, records and closings to the pages as case and log
    // events while the run goes on.
    auto caseWatch = elklog::LogEvents::of(*platform).subscribe([this](const elklog::LogEvent &e) {
        switch (e.kind) {
        case elklog::LogEvent::Kind::CaseOpened:
            events_.publish(
                "case", JsonObject().text("module", e.module).text("name", e.caseName).text("status", "running").str());
            break;
        case elklog::LogEvent::Kind::Record: log(e.record); break;
        case elklog::LogEvent::Kind::CaseClosed:
            events_.publish("case", JsonObject()
                                        .text("module", e.module)
                                        .text("name", e.caseName)
                                        .text("status", verdictStatus(e.verdict))
                                        .str());
            break;
        }
    });

    std::unique_ptr<runners::Runner> runner;
    // ELK runs are driven until no applet runs, unit-test runs until the device is first idle, and
    // component-test runs are not driven.
    EndWhen endWhen = EndWhen::NoApplet;
    bool drives = true;
    if (entry.runner == RunnerKind::Elk) {
        runners::ElkRunRequest elk;
        elk.deliverable = request.deliverable;
        elk.args = args;
        elk.timeoutMs = options_.timeoutMs;
        runner = std::make_unique<runners::ElkRunner>(*platform, elk);
    } else if (entry.runner == RunnerKind::UnitTest) {
        runners::UtRunRequest ut;
        ut.deliverable = request.deliverable;
        ut.timeoutMs = options_.timeoutMs;
        ut.settings.outputDir = folder / "utresults";
        runner = std::make_unique<runners::UtRunner>(*platform, ut);
        endWhen = EndWhen::Idle;
    } else {
        runners::RdxRunRequest rdx;
        rdx.deliverable = request.deliverable;
        // Only the deliverable is set, so the case time-out stays at RunOptions' default.
        runner = std::make_unique<runners::RdxRunner>(*platform, rdx);
        drives = false; // the harness runs its cases itself, one after the other
    }

    std::string error;
    if (!runner->start(error)) {
        log(error);
        events_.publish("run-end", JsonObject()
                                       .text("deliverable", request.deliverable)
                                       .number("status", 2)
                                       .text("summary", error)
                                       .text("report", "")
                                       .str());
        // Even a run that could not start shuts its platform down and keeps it, like a finished
        // one.
        platform->shutdown();
        platform_ = std::move(platform);
        return;
    }
    std::shared_ptr<runners::VerdictShots> shots;
    // Verdict screenshots are taken only for ELK runs.
    if (entry.runner == RunnerKind::Elk) shots = runners::takeVerdictShots(*platform, folder / "shots");
    DriveEnd end = DriveEnd::Done;
    if (drives) end = drive(*platform, endWhen);
    if (end == DriveEnd::Stopped) platform->shutdown(); // cut short: what did not run is reported as such
    // For a component-test run, this call is where its cases actually run.
    if (!runner->runToEnd(error)) log(error);
    if (shots) shots->finish();
    publishFrame(*platform, true);
    std::string endScreen;
    // The end screen is written as a PNG and read back as bytes for the report; when writing
    // fails, the report has no end screen.
    if (platform->screen().writePng(folder / "screen.png", error)) endScreen = readFile(folder / "screen.png");

    report::RunOutcome outcome = runner->finish();
    if (end == DriveEnd::Stopped) outcome.problems.push_back("the run was stopped from the page before it ended");
    std::ostringstream summary, problems, junit;
    const int status = report::finishRun(outcome, summary, problems, &junit);
    std::ofstream(folder / "junit.xml", std::ios::binary) << junit.str();

    const report::Verdict verdict = report::judge(outcome); // the same verdict finishRun gave
    report::DeliverableReport deliverableReport;
    deliverableReport.name = request.deliverable;
    deliverableReport.runner = commandLine;
    deliverableReport.exitStatus = status;
    deliverableReport.cases = verdict.cases;
    for (const report::CaseResult &c : verdict.cases) deliverableReport.deviceSeconds += c.seconds;
    // Problems go into the HTML report only when the run did not succeed.
    if (status != 0) deliverableReport.problems = verdict.problems;
    if (shots) report::loadPictures(folder / "shots", deliverableReport);
    if (!endScreen.empty()) deliverableReport.screenshots["(end)"] = endScreen;
    {
        std::ofstream html(folder / "index.html", std::ios::binary);
        report::writeHtml(html, "MOSS device test report: " + request.deliverable, {deliverableReport});
        if (!html.flush()) log("cannot write the report into " + folder.string());
    }
    std::istringstream said(problems.str());
    // What finishRun printed as problems reaches the pages line by line, with blank lines left
    // out.
    for (std::string line; std::getline(said, line);)
        if (!line.empty()) log(line);
    events_.publish("run-end", JsonObject()
                                   .text("deliverable", request.deliverable)
                                   .number("status", status)
                                   .text("summary", summary.str())
                                   .text("report", "/reports/" + folderName + "/index.html")
                                   .str());
    // Kept until the next job boots, so the pages can still be shown the last screen.
    platform_ = std::move(platform);
}

bool DeviceSession::inputPending() {
    std::lock_guard lock(mutex_);
    // Also true on quit, so that a loop.run stops as soon as the session ends.
    return !inputs_.empty() || quit_;
}

void DeviceSession::waitForInput(std::chrono::milliseconds atMost) {
    std::unique_lock lock(mutex_);
    // Returns after atMost at the latest, and earlier when input, quit or a stop arrives.
    wake_.wait_for(lock, atMost, [&] { return !inputs_.empty() || quit_ || stopRequested_; });
}

void DeviceSession::takeInputs(Platform &platform) {
    std::deque<PendingInput> taken;
    {
        std::lock_guard lock(mutex_);
        // Everything queued is taken in one swap under the lock; the inputs are then performed
        // without it, so viewers can queue more in the meantime.
        taken.swap(inputs_);
    }
    input::InputPlayer player(platform);
    input::InputRecorder &recorder = input::InputRecorder::of(platform);
    for (const PendingInput &in : taken) {
        switch (in.kind) {
        // Recording switches take effect in their place among the actions, so a recording holds
        // exactly the input given between them.
        case PendingInput::Kind::RecordOn: startRecording(platform); continue;
        case PendingInput::Kind::RecordOff: stopRecording(platform); continue;
        case PendingInput::Kind::Checkpoint: {
            const size_t texts = recorder.addCheckpoint();
            events_.publish("input", JsonObject()
                                         .text("viewer", in.viewer)
                                         .text("action", "checkpoint")
                                         .text("note", texts ? "expects " + std::to_string(texts) + " screen text(s)"
                                                             : "nothing to check: no text on the screen")
                                         .str());
            break;
        }
        case PendingInput::Kind::Action: {
            const input::ActionResult result = player.perform(in.action);
            events_.publish("input", JsonObject()
                                         .text("viewer", in.viewer)
                                         .text("action", describe(in.action))
                                         .text("note", result.message)
                                         .str());
            break;
        }
        }
    }
    // The script is saved after every batch while recording, so recordedScript() and the file hold
    // the latest input.
    if (!taken.empty() && recorder.recording()) keepScript(platform);
}

DeviceSession::DriveEnd DeviceSession::drive(Platform &platform, EndWhen endWhen) {
    // Recording starts when it is wanted and is always stopped at the end, which also keeps the
    // final script.
    if (recordWanted_) startRecording(platform);
    const DriveEnd end = driveUntilEnd(platform, endWhen);
    stopRecording(platform);
    return end;
}

DeviceSession::DriveEnd DeviceSession::driveUntilEnd(Platform &platform, EndWhen endWhen) {
    EventLoop &loop = platform.loop();
    publishFrame(platform, true);
    // When the device is not fast, device time follows the wall clock from a base pair: with a
    // base of 1000 device ms and 300 wall ms gone by, the device runs up to 1300 ms. When fast, it
    // runs as far as it can in 40 ms wall slices.
    bool pacedFast = fast_, wasPaused = paused_;
    auto wallBase = SteadyClock::now();
    uint64_t deviceBase = loop.now();
    auto lastState = SteadyClock::now();
    const auto elapsedMs = [&] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - wallBase).count());
    };
    for (;;) {
        if (stopRequested_) return DriveEnd::Stopped;
        takeInputs(platform);
        // The limit is on the device clock's absolute value, so it counts device time since boot,
        // not since the job started.
        if (loop.now() >= options_.timeoutMs) return DriveEnd::TimeLimit;
        const bool fast = fast_, paused = paused_;
        if (fast != pacedFast || paused != wasPaused) { // the device clock follows the wall clock from here on
            pacedFast = fast;
            wasPaused = paused;
            wallBase = SteadyClock::now();
            deviceBase = loop.now();
        }
        // Makes loop.run return as soon as a stop or input arrives, so input is performed
        // promptly.
        const auto stopHere = [&] { return stopRequested_ || inputPending(); };
        EventLoop::RunEnd end;
        if (paused) {
            // What is ready now runs; no time passes.
            end = loop.run(stopHere, loop.now());
            publishFrame(platform);
            // A paused device ends the job only when it is idle and no applet runs.
            if (end == EventLoop::RunEnd::Idle && platform.applets().running().empty()) return DriveEnd::Done;
            // Waits only when the loop did not stop for input, so queued input is taken without
            // delay.
            if (end != EventLoop::RunEnd::Condition) waitForInput(kIdleWait);
            continue;
        }
        if (fast) {
            const auto deadline = SteadyClock::now() + kFastSlice;
            end = loop.run([&] { return stopHere() || SteadyClock::now() >= deadline; }, options_.timeoutMs);
        } else {
            end = loop.run(stopHere, std::min(deviceBase + elapsedMs(), options_.timeoutMs));
        }
        deviceMs_ = loop.now();
        publishFrame(platform);
        // State, and with it the device time, is published at most every 250 ms.
        if (SteadyClock::now() - lastState > std::chrono::milliseconds(250)) {
            lastState = SteadyClock::now();
            publishState();
        }
        if (end == EventLoop::RunEnd::Idle) {
            // Unit-test runs end at the first idle; other jobs end once no applet runs.
            if (endWhen == EndWhen::Idle || platform.applets().running().empty()) return DriveEnd::Done;
            // An applet waits for someone: time passes in the wall clock's steps until input comes.
            waitForInput(kIdleWait);
            // While idle and not fast, the clock is moved on to the wall-based device time, so
            // time keeps passing for the waiting applet.
            if (!fast) loop.clock().advanceTo(deviceBase + elapsedMs());
        } else if (end == EventLoop::RunEnd::TimeLimit && !fast) {
            // Caught up with the wall clock: sleep until the next timer is due, or input comes.
            auto wait = kIdleWait;
            // The wait is clipped to the next timer: a timer due in 5 ms means a 5 ms wait instead
            // of 20 ms.
            if (auto due = loop.nextDue(); due && *due > loop.now())
                wait = std::min(wait, std::chrono::milliseconds(*due - loop.now()));
            waitForInput(wait);
        }
    }
}

void DeviceSession::publishFrame(Platform &platform, bool force) {
    // Frames that are not forced go out at most once every 33 ms.
    if (!force && SteadyClock::now() - lastFrameSent_ < kFrameInterval) return;
    const Screen &screen = platform.screen();
    std::vector<uint32_t> pixels(static_cast<size_t>(screen.width()) * screen.height());
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            pixels[static_cast<size_t>(y) * screen.width() + x] = screen.pixel(x, y);
    // A frame equal to the last one is not sent, even when forced; bootForJob clears lastFrame_,
    // so the first frame of each job always goes out.
    if (pixels == lastFrame_) return;
    lastFrame_ = std::move(pixels);
    lastFrameSent_ = SteadyClock::now();
    std::string rgb;
    rgb.reserve(lastFrame_.size() * 3);
    // Each pixel keeps its low three bytes, high byte first: 0x00112233 gives the bytes 11, 22,
    // 33.
    for (uint32_t c : lastFrame_) {
        rgb += static_cast<char>((c >> 16) & 0xFF);
        rgb += static_cast<char>((c >> 8) & 0xFF);
        rgb += static_cast<char>(c & 0xFF);
    }
    events_.publishLatest("frame", JsonObject()
                                       .number("w", screen.width())
                                       .number("h", screen.height())
                                       .text("rgb", support::base64Encode(rgb))
                                       .str());
}

} // namespace moss::serve
