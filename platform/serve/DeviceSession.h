// The one device mossim serve shows: a thread of its own owns the platform and does one job at a
// time - a run of a deliverable by its runner (the same runners as mossim run, ut and rdx), or an
// applet started by class ID (as mossim start) - while pages watch and the driver's input reaches
// the device through the same entry point as input scripts and the terminal
// (input::InputPlayer::perform).
//
// Clock: the device clock follows the wall clock while someone may be driving ("paced"); with
// "fast" on it runs ahead as far as the device has work, as an unattended run does. Either way a
// case that waits for the tester waits in wall time until an answer comes or the job is stopped.
// "Paused" holds the clock: input is still taken and what it sets off runs, at the same moment,
// as an input script's actions do, so a sequence of keys lands exactly as a script would put it.
// A job ends when nothing is left to run: for an ELK run or a started applet, when no applet is
// running any more; for a unit-test run, when the device is idle; a component-test run is run by
// its runner to its end. A page that goes away changes nothing: the job runs on.
//
// Recording (input/InputRecorder.h): while "record" is on, each job's input is recorded from the
// job's start as an input script that replays it (`mossim run ... --input` with the command line
// the script's header names); a checkpoint adds the screen's texts as expect-text lines. The
// script of the latest recording can be downloaded at any time, also while it grows, and is
// written to SessionOptions::recordFile whenever it changes.
//
// Each finished run writes its reports into the reports folder, "<n>-<deliverable>/": index.html
// (the report mossim test --html writes, from the same writer) and junit.xml; the event stream
// says where.
#pragma once

#include "serve/DeliverableCatalog.h"
#include "serve/EventStream.h"

#include "core/Platform.h"
#include "input/InputScript.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace moss::serve {

struct SessionOptions {
    // Boots a fresh platform on the device (the device's lock is the server's, held outside).
    std::function<std::unique_ptr<Platform>(std::string &error)> boot;
    std::filesystem::path reportsDir;
    uint64_t timeoutMs = 24ull * 3600 * 1000; // device time a job may take
    bool fast = false;                        // the clock's mode at the start
    bool record = false;                      // recording is on from the start
    std::filesystem::path recordFile;         // where the latest recording is written (none: empty)
};

// What a page asks to run.
struct RunRequest {
    std::string deliverable;
    std::string caseModule; // with caseName: one ELK case ("-rs <module>,<case>")
    std::string caseName;
    std::string args; // an ELK argument string for the whole run; empty: the suite file's
};

class DeviceSession {
public:
    static constexpr size_t kMaxPendingInputs = 256;
    static constexpr size_t kMaxArgs = 256; // an ELK argument string from the page

    DeviceSession(SessionOptions options, EventStream &events);
    ~DeviceSession(); // stops the job and the thread
    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;

    // Refusals answer a reason (the server turns it into a 4xx answer); empty when accepted.
    std::string run(const RunRequest &request);
    std::string start(XRTClsId cls, const std::string &args);
    // Input for the device: keys, commands, pointer events, suspend and resume.
    std::string input(const input::InputAction &action, const std::string &viewer);
    // Ends the job now: a run stopped this way fails, saying so.
    void stop();
    void setFast(bool fast);
    void setPaused(bool paused);
    // Recording on or off: from the next job's start, or at once for the job going on.
    void setRecording(bool on);
    // A checkpoint of the screen as it is, in the recording of the job going on; refused when no
    // job is going on or recording is off.
    std::string checkpoint(const std::string &viewer);
    // The latest recording's script (nullopt before anything was recorded).
    std::optional<std::string> recordedScript() const;

    // The state as the "state" event carries it.
    std::string stateJson() const;
    // The catalog as JSON ("[]" until it is read).
    std::string catalogJson() const;

private:
    struct Job {
        enum class Kind { Run, Start } kind = Kind::Run;
        RunRequest run;
        XRTClsId cls = 0;
        std::string args;
    };
    struct PendingInput {
        enum class Kind { Action, RecordOn, RecordOff, Checkpoint } kind = Kind::Action;
        input::InputAction action;
        std::string viewer;
    };
    enum class DriveEnd { Done, Stopped, TimeLimit };
    enum class EndWhen { NoApplet, Idle };

    void threadMain();
    void readCatalogOnce();
    void runJob(const Job &job);
    void runDeliverable(const Job &job, const CatalogEntry &entry);
    void startApplet(const Job &job);
    std::unique_ptr<Platform> bootForJob(const std::string &what);
    // Lets the device run, paced or fast, taking input as it comes, until the job's end.
    DriveEnd drive(Platform &platform, EndWhen endWhen);
    DriveEnd driveUntilEnd(Platform &platform, EndWhen endWhen);
    // Recording, on the device's thread: started with the job (or when switched on), stopped when
    // the job ends (or when switched off); the script is kept after every change.
    void startRecording(Platform &platform);
    void stopRecording(Platform &platform);
    void keepScript(Platform &platform);
    void takeInputs(Platform &platform);
    void waitForInput(std::chrono::milliseconds atMost);
    bool inputPending();
    void publishFrame(Platform &platform, bool force = false);
    void publishState();
    void setActivity(std::string activity);
    void log(const std::string &line);

    SessionOptions options_;
    EventStream &events_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> job_; // queued, not yet taken
    bool busy_ = false;      // a job is being done
    std::deque<PendingInput> inputs_;
    bool quit_ = false;
    std::string activity_ = "starting";
    std::vector<CatalogEntry> catalog_;
    bool catalogRead_ = false;
    int runs_ = 0;

    std::atomic<bool> fast_;
    std::atomic<bool> paused_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> recordWanted_{false};
    std::string jobOrigin_;                     // the job's command line (device thread)
    std::optional<std::string> recordedScript_; // guarded by mutex_
    std::atomic<uint64_t> deviceMs_{0};
    std::vector<uint32_t> lastFrame_; // the pixels the pages were sent last
    std::chrono::steady_clock::time_point lastFrameSent_;
    std::unique_ptr<Platform> platform_; // the current job's (kept after it ends: its last screen)
    std::thread thread_;
};

} // namespace moss::serve
