// mossim test: the whole device in one command. Every test deliverable of the device (a module with
// a suite file, see runners/SuiteFile.h) runs by its own runner, each in a mossim process of its own
// on a fresh copy of the device (unless --in-place), --jobs at a time. Each runner judges its own
// run (report/RunVerdict.h) and hands its outcome back as a JUnit report; this command only
// schedules the runners and merges what they say: one summary, one JUnit report with a test suite
// per deliverable, and with --html a page a person can read. Exit 0 only when every deliverable's
// runner exited 0.
//
// --shard K/N, or the sharding protocol of the CI engine that started it (Shards.h), runs a part of
// the deliverables; `mossim report merge` joins the parts' reports. --only NAME[,NAME...] picks
// deliverables by name. --restart-each runs every ELK suite again once per case that writes a
// resume record, restarting the device while that case waits, and checks the merged result against
// the uninterrupted run.
//
// A suite file's `replay` statements (recorded input scripts that answer its interactive cases) are
// runs of their own beside the deliverable's, each on its own copy of the device, reported as
// "<module>:<script>"; they go with their deliverable into a shard and --only.
#include "cli/Command.h"
#include "cli/DeviceLock.h"
#include "cli/RunOutputs.h"
#include "cli/Shards.h"

#include "report/DeviceReport.h"
#include "report/HtmlReport.h"
#include "report/JUnitRead.h"
#include "report/JUnitReport.h"
#include "runners/SuiteFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace moss::cli {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using runners::SuiteFile;

// One deliverable's run in a child process.
struct Job {
    SuiteFile suite;
    std::string name; // the deliverable's, or "<module>:<script>" for a replay
    bool replay = false;
    bool alone = false; // the device copy holds only the module
    fs::path work;      // the job's folder: device copy, reports, output
    fs::path device;    // the device it runs on
    std::vector<std::string> argv;
    pid_t pid = -1;
    Clock::time_point started;
    report::DeliverableReport report;
};

fs::path jobFile(const Job &job, const char *name) { return job.work / name; }

bool prepare(Job &job, const fs::path &device, bool inPlace, const CommonOptions &common, std::string &error) {
    std::error_code ec;
    fs::create_directories(job.work, ec);
    // A replay recorded on a device that held only its module gets such a copy, even --in-place.
    job.device = inPlace && !job.alone ? device : job.work / "device";
    if (job.device != device) {
        if (job.alone) {
            fs::create_directories(job.device, ec);
            fs::copy(device / job.suite.module, job.device / job.suite.module,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        } else {
            fs::copy(device, job.device, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        }
        if (ec) {
            error = "cannot copy the device for " + job.suite.module + ": " + ec.message();
            return false;
        }
        // The copy is the runner's to write, whatever the modes of the device it came from (an
        // installed device may be read-only).
        for (auto it = fs::recursive_directory_iterator(job.device, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
            ec.clear();
        }
        fs::permissions(job.device, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        error = "cannot find the mossim program itself";
        return false;
    }
    self[n] = 0;
    job.argv = {self, "--device", job.device.string(), "--screenshot", jobFile(job, "screen.png").string()};
    if (common.realtime) job.argv.push_back("--realtime");
    for (std::string word : job.suite.command) {
        const std::string folder = (job.device / job.suite.module).string();
        for (size_t at; (at = word.find("{folder}")) != std::string::npos;) word.replace(at, 8, folder);
        job.argv.push_back(word);
    }
    // Every runner writes its outcome as a JUnit report: the cases as it judged them (known failures
    // applied), the problems around them, each case's lines.
    job.argv.insert(job.argv.end(), {"--junit", jobFile(job, "junit.xml").string()});
    if (job.suite.results) job.argv.insert(job.argv.end(), {"--results", jobFile(job, "results").string()});
    if (job.suite.shots) job.argv.insert(job.argv.end(), {"--shots", jobFile(job, "shots").string()});
    std::string line;
    for (size_t i = 1; i < job.argv.size(); ++i) line += (i > 1 ? " " : "") + job.argv[i];
    job.report.name = job.name.empty() ? job.suite.module : job.name;
    job.report.runner = "mossim " + line;
    return true;
}

bool spawn(Job &job, std::string &error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string in = job.suite.stdinFile.empty() ? std::string("/dev/null")
                                                       : (job.device / job.suite.module / job.suite.stdinFile).string();
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, jobFile(job, "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, jobFile(job, "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char *> argv;
    for (std::string &a : job.argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    job.started = Clock::now();
    const int rc = posix_spawn(&job.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start the runner of " + job.suite.module;
        return false;
    }
    return true;
}

// What a finished runner left: its cases as it judged them (from its JUnit report), what it said
// on stderr, the pictures it took. The runner's exit status is its verdict; the report only has to
// show it, so a runner whose status and report disagree (it died, or its report was cut) gets a
// failing "(run)" case saying so.
void collect(Job &job, int status, const rusage &usage) {
    report::DeliverableReport &r = job.report;
    r.wallSeconds = std::chrono::duration<double>(Clock::now() - job.started).count();
    r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    r.peakKiB = usage.ru_maxrss;
    // What the runner said on stderr; shown only when the deliverable failed (a green runner may
    // still say things, such as the serial lines it made).
    std::istringstream err(readFile(jobFile(job, "stderr.txt")));
    for (std::string line; std::getline(err, line);) {
        if (!line.empty()) r.problems.push_back(line);
    }
    if (WIFSIGNALED(status)) r.problems.push_back("the runner died of signal " + std::to_string(WTERMSIG(status)));
    report::ReadReport read = report::readJUnit(readFile(jobFile(job, "junit.xml")));
    r.cases = std::move(read.cases);
    if (!read.wellFormed) r.problems.push_back("the runner wrote no readable JUnit report");
    const bool anyFailing = report::anyFailed(r.cases);
    if (r.exitStatus != 0 && !anyFailing) {
        r.cases.push_back({"(run)", "(run)", report::CaseStatus::Failed,
                           r.problems.empty() ? "exit status " + std::to_string(r.exitStatus) : r.problems.front(),
                           0.0});
    } else if (r.exitStatus == 0 && (anyFailing || r.cases.empty() || !read.wellFormed)) {
        r.cases.push_back({"(run)", "(run)", report::CaseStatus::Failed,
                           "the runner exited 0, but its report " +
                               std::string(r.cases.empty() ? "holds no case" : "does not show a green run"),
                           0.0});
        r.exitStatus = 1;
    }
    if (r.exitStatus == 0) r.problems.clear();
    for (const report::CaseResult &c : r.cases) r.deviceSeconds += c.seconds;
    std::error_code ec;
    if (job.suite.shots) report::loadPictures(jobFile(job, "shots"), r);
    if (fs::exists(jobFile(job, "screen.png"), ec)) r.screenshots["(end)"] = readFile(jobFile(job, "screen.png"));
}

// --restart-each: an ELK suite again once per case that writes a resume record, the device
// restarted while that case waits; the merged result must equal the uninterrupted run's (nothing
// lost, nothing doubled). Cases that write no resume record are passed over.
void checkRestarts(Job &job, const fs::path &device, const CommonOptions &common) {
    if (job.replay || job.suite.command.empty() || job.suite.command.front() != "run") return;
    std::map<std::string, report::CaseStatus> uninterrupted;
    for (const report::CaseResult &c : job.report.cases) uninterrupted[c.module + "/" + c.name] = c.status;
    const size_t cases = job.report.cases.size();
    for (size_t n = 1; n <= cases; ++n) {
        Job again;
        again.suite = job.suite;
        again.suite.results = again.suite.shots = false;
        again.work = job.work.string() + "-restart-" + std::to_string(n);
        std::string error;
        if (!prepare(again, device, false, common, error)) {
            job.report.problems.push_back(error);
            return;
        }
        again.argv.insert(again.argv.end(), {"--restart-at", std::to_string(n)});
        if (!spawn(again, error)) {
            job.report.problems.push_back(error);
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(again.pid, &status, 0, &usage);
        const std::string err = readFile(jobFile(again, "stderr.txt"));
        std::error_code ec;
        if (err.find("never wrote a resume record") != std::string::npos) {
            fs::remove_all(again.work, ec);
            continue;
        }
        std::map<std::string, report::CaseStatus> restarted;
        std::string doubled;
        for (const report::CaseResult &c : report::readJUnit(readFile(jobFile(again, "junit.xml"))).cases) {
            if (!restarted.emplace(c.module + "/" + c.name, c.status).second) doubled = c.name;
        }
        if (restarted != uninterrupted || !doubled.empty()) {
            job.report.cases.push_back({"(restart)", "restart at case " + std::to_string(n), report::CaseStatus::Failed,
                                        doubled.empty() ? "the results differ from the uninterrupted run's"
                                                        : "case " + doubled + " was reported twice",
                                        0.0});
            job.report.exitStatus = 1;
        } else {
            job.report.cases.push_back(
                {"(restart)", "restart at case " + std::to_string(n), report::CaseStatus::Passed, "", 0.0});
        }
        fs::remove_all(again.work, ec);
    }
}

// The runners a suite file may name, and what it may not choose for them: the device, and where
// results go, belong to this command.
bool checkCommandLine(const SuiteFile &suite, const std::vector<std::string> &line, bool replay, std::string &error) {
    static const std::set<std::string> runners = {"run", "ut", "rdx", "gpio"};
    static const std::set<std::string> ours = {"--junit", "--results", "--shots", "--html"};
    const std::string &name = line.front();
    const Command *command = CommandTable::global().find(name);
    if (!runners.count(name) || !command) {
        error = suite.module + ".suite: the command must name a runner (run, ut, rdx or gpio), not '" + name + "'";
        return false;
    }
    const auto takesInput = std::any_of(command->options.begin(), command->options.end(),
                                        [](const CommandOption &o) { return o.name == "--input"; });
    if (replay && !takesInput) {
        error = suite.module + ".suite: a replay needs a runner that plays input scripts (run), not '" + name + "'";
        return false;
    }
    for (size_t i = 1; i < line.size(); ++i) {
        const std::string &word = line[i];
        if (word == "--") break; // the runner's own arguments follow
        if (word.rfind("--", 0) != 0) continue;
        const std::string option = word.substr(0, word.find('='));
        const auto own = std::find_if(command->options.begin(), command->options.end(),
                                      [&](const CommandOption &o) { return o.name == option; });
        if (ours.count(option) || own == command->options.end()) {
            error = suite.module + ".suite: the command may name only " + name + "'s own options; " + option +
                    (ours.count(option) ? " (where results go) is mossim test's to choose"
                                        : " chooses the device or how it runs, which is mossim test's to choose");
            return false;
        }
        // Unattended runs record nothing; a replay's script is the one its statement names.
        if (option == "--record" || option == "--interactive" || (replay && option == "--input")) {
            error = suite.module + ".suite: " + option +
                    (option == "--input" ? " in a replay: the statement names the script it plays"
                                         : " is for a person at the device, not for mossim test");
            return false;
        }
        if (own->takesValue && word.find('=') == std::string::npos) ++i;
    }
    return true;
}

bool checkSuiteCommand(const SuiteFile &suite, std::string &error) {
    if (!checkCommandLine(suite, suite.command, false, error)) return false;
    for (const runners::SuiteReplay &replay : suite.replays) {
        if (!checkCommandLine(suite, replay.command, true, error)) return false;
    }
    return true;
}

// The run of a suite's recorded script: its command line with the script played, nothing else of
// the suite's but its known failures and the outputs its runner makes.
Job replayJob(const SuiteFile &suite, const runners::SuiteReplay &replay) {
    Job job;
    job.suite = suite;
    job.suite.command = replay.command;
    job.suite.command.insert(job.suite.command.end(), {"--input", "{folder}/" + replay.script});
    job.suite.stdinFile.clear();
    job.suite.replays.clear();
    job.name = suite.module + ":" + replay.script;
    job.replay = true;
    job.alone = replay.alone;
    return job;
}

int runTest(Invocation &inv) {
    const fs::path device = inv.common.device ? *inv.common.device : defaultDevicePath();
    if (!fs::is_directory(device)) return fail(kExitUsage, "no device at " + device.string());

    std::string error;
    const auto shard = shardPlan(inv, error);
    if (!shard) return fail(kExitUsage, error);
    unsigned jobs = 1;
    if (auto j = inv.options.find("--jobs"); j != inv.options.end()) {
        char *end = nullptr;
        const unsigned long n = std::strtoul(j->second.c_str(), &end, 10);
        if (*end || n == 0 || n > 64) return fail(kExitUsage, "--jobs needs a number from 1 to 64");
        jobs = static_cast<unsigned>(n);
    }
    std::set<std::string> only;
    if (auto o = inv.options.find("--only"); o != inv.options.end()) {
        std::istringstream names(o->second);
        for (std::string name; std::getline(names, name, ',');)
            if (!name.empty()) only.insert(name);
    }
    const bool inPlace = inv.options.count("--in-place") != 0;
    if (inPlace && jobs > 1) return fail(kExitUsage, "--in-place runs one deliverable at a time (no --jobs)");

    // Where the reports go, made before anything runs: a run is never lost for want of a folder.
    std::optional<fs::path> junit = shard->junit, html = shard->htmlDir;
    if (auto j = inv.options.find("--junit"); j != inv.options.end()) junit = fs::path(j->second);
    if (auto h = inv.options.find("--html"); h != inv.options.end()) html = fs::path(h->second);
    if (junit && !makeOutputFolder(junit->parent_path(), "the JUnit report")) return kExitUsage;
    if (html && !makeOutputFolder(*html, "the HTML report")) return kExitUsage;

    std::vector<std::string> errors;
    std::vector<SuiteFile> suites = runners::findSuites(device, errors);
    for (const SuiteFile &suite : suites) {
        if (!checkSuiteCommand(suite, error)) errors.push_back(error);
    }
    for (const std::string &e : errors) std::cerr << "mossim: " << e << "\n";
    if (!errors.empty()) return kExitUsage;
    for (const std::string &name : only) {
        if (std::none_of(suites.begin(), suites.end(), [&](const SuiteFile &s) { return s.module == name; }))
            return fail(kExitUsage, "the device has no test deliverable " + name);
    }
    std::vector<Job> selected;
    for (size_t i = 0; i < suites.size(); ++i) {
        if (!only.empty() && !only.count(suites[i].module)) continue;
        if (only.empty() && !shard->takes(i)) continue;
        Job job;
        job.suite = suites[i];
        selected.push_back(std::move(job));
        for (const runners::SuiteReplay &replay : suites[i].replays) selected.push_back(replayJob(suites[i], replay));
    }
    if (!touchStatusFile(*shard, error)) return fail(kExitUsage, error);
    if (selected.empty()) {
        if (only.empty() && shard->total > 1) {
            // A shard with nothing to do passes, as a test program's empty shard does.
            std::cerr << "mossim: shard " << shard->index + 1 << " of " << shard->total << " has no deliverable\n";
            report::printDeviceSummary(std::cout, {});
            return writeDeviceReports({}, junit, html) ? kExitOk : kExitUsage;
        }
        return fail(kExitFailed, "no test deliverable selected on " + device.string());
    }

    // In place, the device is ours while the runners work on it; else it must not change while it
    // is copied.
    auto lock = DeviceLock::acquire(device, inPlace ? DeviceLock::Mode::Use : DeviceLock::Mode::Copy, error);
    if (!lock) return fail(kExitUsage, error);
    if (inPlace) lock->shareWithChildren();
    std::error_code ec;
    const fs::path scratch = fs::temp_directory_path(ec) / ("mossim-test-" + std::to_string(getpid()));
    fs::remove_all(scratch, ec);
    if (!fs::create_directories(scratch, ec))
        return fail(kExitUsage, "cannot make a working folder " + scratch.string());
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{scratch};

    const bool progress = isatty(STDERR_FILENO);
    size_t next = 0, done = 0;
    std::map<pid_t, size_t> running;
    while (done < selected.size()) {
        while (running.size() < jobs && next < selected.size()) {
            Job &job = selected[next];
            job.work = scratch / (job.suite.module + (job.replay ? "-replay-" + std::to_string(next) : ""));
            if (!prepare(job, device, inPlace, inv.common, error) || !spawn(job, error)) return fail(kExitUsage, error);
            running[job.pid] = next++;
        }
        if (progress) {
            std::string names;
            for (const auto &[pid, index] : running) names += " " + selected[index].report.name;
            std::fprintf(stderr, "\r\033[K[%zu/%zu]%s", done, selected.size(), names.c_str());
        }
        int status = 0;
        rusage usage{};
        const pid_t pid = wait4(-1, &status, 0, &usage);
        if (pid < 0) return fail(kExitUsage, "lost a runner");
        auto it = running.find(pid);
        if (it == running.end()) continue;
        collect(selected[it->second], status, usage);
        running.erase(it);
        ++done;
    }
    if (progress) std::fprintf(stderr, "\r\033[K");

    if (inv.options.count("--restart-each")) {
        for (Job &job : selected) checkRestarts(job, device, inv.common);
    }
    std::vector<report::DeliverableReport> reports;
    bool green = true;
    for (Job &job : selected) {
        green = green && job.report.exitStatus == 0;
        for (const std::string &p : job.report.problems) std::cerr << job.report.name << ": " << p << "\n";
        reports.push_back(std::move(job.report));
    }
    report::printDeviceSummary(std::cout, reports);
    if (inv.options.count("--bench")) {
        for (const auto &d : reports) {
            std::printf("bench %-20s wall %.3f s  device %.3f s  device/wall %.0f  peak %ld KiB\n", d.name.c_str(),
                        d.wallSeconds, d.deviceSeconds, d.wallSeconds > 0 ? d.deviceSeconds / d.wallSeconds : 0.0,
                        d.peakKiB);
        }
    }
    std::fflush(stdout);
    if (!writeDeviceReports(reports, junit, html)) return kExitUsage;
    return green ? kExitOk : kExitFailed;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{
    "test",
    "",
    "run every test deliverable of the device, each by its own runner",
    {{"--jobs", true, "N", "run N deliverables at once, each in its own process"},
     {"--shard", true, "K/N", "run the K-th of N parts (also GoogleTest's and Bazel's shard variables)"},
     {"--only", true, "NAMES", "run only these deliverables (comma-separated)"},
     {"--in-place", false, "", "run on the device itself instead of a fresh copy"},
     {"--junit", true, "FILE", "one JUnit report, a test suite per deliverable"},
     {"--html", true, "DIR", "a self-contained HTML report in DIR/index.html"},
     {"--bench", false, "", "print wall time, device time and peak memory per deliverable"},
     {"--restart-each", false, "", "run each ELK suite again per resumable case, restarting the device there"}},
    runTest}));

} // namespace moss::cli
