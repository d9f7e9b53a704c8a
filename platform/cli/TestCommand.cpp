// mossim test: the whole device in one command. Every test deliverable of the device (a module with
// a suite file, see SuiteFile.h) runs by its own runner, each in a mossim process of its own on a
// fresh copy of the device (unless --in-place), --jobs at a time; one summary, one JUnit report
// with a test suite per deliverable, and with --html a page a person can read. Exit 0 only when
// every deliverable's runner exited 0 with every selected case passed.
//
// --shard K/N (or GTEST_SHARD_INDEX / GTEST_TOTAL_SHARDS, as CI systems set them) runs the
// deliverables whose place in the name order is K modulo N: the N shards together run each
// deliverable exactly once. --only NAME[,NAME...] picks deliverables by name. --restart-each runs
// every ELK suite again once per case that writes a resume record, restarting the device while that
// case waits, and checks the merged result against the uninterrupted run.
#include "Command.h"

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

struct Shard {
    unsigned index = 0; // 0-based
    unsigned total = 1;
};

std::optional<Shard> parseShard(const std::string &text) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    // Both halves live to the end: strtoul's end pointer points into them.
    const std::string first = text.substr(0, slash), second = text.substr(slash + 1);
    char *end = nullptr;
    const unsigned long k = std::strtoul(first.c_str(), &end, 10);
    if (first.empty() || *end) return std::nullopt;
    const unsigned long n = std::strtoul(second.c_str(), &end, 10);
    if (second.empty() || *end || n == 0 || k == 0 || k > n || n > 10000) return std::nullopt;
    return Shard{static_cast<unsigned>(k - 1), static_cast<unsigned>(n)};
}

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
    fs::path work;   // the job's folder: device copy, reports, output
    fs::path device; // the device it runs on
    std::vector<std::string> argv;
    pid_t pid = -1;
    Clock::time_point started;
    report::DeliverableReport report;
};

fs::path jobFile(const Job &job, const char *name) { return job.work / name; }

bool prepare(Job &job, const fs::path &device, bool inPlace, const CommonOptions &common, std::string &error) {
    std::error_code ec;
    fs::create_directories(job.work, ec);
    job.device = inPlace ? device : job.work / "device";
    if (!inPlace) {
        fs::copy(device, job.device, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            error = "cannot copy the device for " + job.suite.module + ": " + ec.message();
            return false;
        }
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
    job.report.name = job.suite.module;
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
    for (const report::CaseResult &c : r.cases) {
        r.deviceSeconds += c.seconds;
        if (!c.lines.empty()) r.logLines[c.module + "/" + c.name] = c.lines;
    }
    std::error_code ec;
    if (job.suite.shots) {
        std::istringstream index(readFile(jobFile(job, "shots") / "index.txt"));
        for (std::string line; std::getline(index, line);) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;
            const std::string key = line.substr(0, tab);
            const size_t labelTab = line.find('\t', tab + 1);
            const std::string file =
                line.substr(tab + 1, labelTab == std::string::npos ? std::string::npos : labelTab - tab - 1);
            const std::string bytes = readFile(jobFile(job, "shots") / file);
            if (labelTab != std::string::npos)
                r.comparisons[key].emplace_back(line.substr(labelTab + 1), bytes); // a failed comparison's picture
            else
                r.screenshots[key] = bytes; // the last picture of a case is the one at its verdict
        }
    }
    if (fs::exists(jobFile(job, "screen.png"), ec)) r.screenshots["(end)"] = readFile(jobFile(job, "screen.png"));
}

// --restart-each: an ELK suite again once per case that writes a resume record, the device
// restarted while that case waits; the merged result must equal the uninterrupted run's (nothing
// lost, nothing doubled). Cases that write no resume record are passed over.
void checkRestarts(Job &job, const fs::path &device, const CommonOptions &common) {
    if (job.suite.command.empty() || job.suite.command.front() != "run") return;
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

// The combined JUnit report: one test suite per deliverable, its cases named "<module>.<case>".
void writeCombinedJUnit(std::ostream &out, const std::vector<report::DeliverableReport> &reports) {
    report::RunResults all;
    for (const auto &d : reports) {
        for (report::CaseResult c : d.cases) {
            c.name = c.module + "." + c.name;
            c.module = d.name;
            all.push_back(std::move(c));
        }
    }
    report::writeJUnit(out, "device", all);
}

void printSummary(std::ostream &out, const std::vector<report::DeliverableReport> &reports) {
    char line[256];
    std::snprintf(line, sizeof line, "%-20s %7s %7s %8s %8s %12s %10s\n", "DELIVERABLE", "PASSED", "FAILED", "NOT RUN",
                  "SKIPPED", "DEVICE TIME", "WALL TIME");
    out << line;
    report::Counts all;
    double device = 0, wall = 0;
    for (const auto &d : reports) {
        const report::Counts c = report::countCases(d.cases);
        std::snprintf(line, sizeof line, "%-20s %7d %7d %8d %8d %11.3fs %9.3fs%s\n", d.name.c_str(), c.passed, c.failed,
                      c.notRun, c.skipped, d.deviceSeconds, d.wallSeconds, d.exitStatus ? "  FAILED" : "");
        out << line;
        all.passed += c.passed;
        all.failed += c.failed;
        all.notRun += c.notRun;
        all.skipped += c.skipped;
        device += d.deviceSeconds;
        wall += d.wallSeconds;
    }
    std::snprintf(line, sizeof line, "%-20s %7d %7d %8d %8d %11.3fs %9.3fs\n", "all", all.passed, all.failed,
                  all.notRun, all.skipped, device, wall);
    out << line;
    // The plain closing line CI systems read; cases without a verdict or never run count as failed.
    out << all.passed << " passed, " << (all.failed + all.notRun) << " failed, " << all.skipped << " skipped\n";
}

int runTest(Invocation &inv) {
    const fs::path device = inv.common.device ? *inv.common.device : defaultDevicePath();
    if (!fs::is_directory(device)) return fail(kExitUsage, "no device at " + device.string());

    Shard shard;
    if (auto s = inv.options.find("--shard"); s != inv.options.end()) {
        auto parsed = parseShard(s->second);
        if (!parsed) return fail(kExitUsage, "--shard needs K/N with 1 <= K <= N");
        shard = *parsed;
    } else if (const char *total = std::getenv("GTEST_TOTAL_SHARDS")) {
        const char *index = std::getenv("GTEST_SHARD_INDEX");
        auto parsed = parseShard(std::to_string(std::strtoul(index ? index : "0", nullptr, 10) + 1) + "/" + total);
        if (!parsed) return fail(kExitUsage, "GTEST_SHARD_INDEX / GTEST_TOTAL_SHARDS are not a shard");
        shard = *parsed;
    }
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

    std::vector<std::string> errors;
    std::vector<SuiteFile> suites = runners::findSuites(device, errors);
    for (const std::string &e : errors) std::cerr << "mossim: " << e << "\n";
    if (!errors.empty()) return kExitUsage;
    for (const std::string &name : only) {
        if (std::none_of(suites.begin(), suites.end(), [&](const SuiteFile &s) { return s.module == name; }))
            return fail(kExitUsage, "the device has no test deliverable " + name);
    }
    std::vector<Job> selected;
    for (size_t i = 0; i < suites.size(); ++i) {
        if (!only.empty() && !only.count(suites[i].module)) continue;
        if (only.empty() && i % shard.total != shard.index) continue;
        Job job;
        job.suite = suites[i];
        selected.push_back(std::move(job));
    }
    if (selected.empty()) return fail(kExitFailed, "no test deliverable selected on " + device.string());
    if (inPlace && jobs > 1) return fail(kExitUsage, "--in-place runs one deliverable at a time (no --jobs)");

    char pattern[] = "/tmp/mossim-test-XXXXXX";
    if (!mkdtemp(pattern)) return fail(kExitUsage, "cannot make a working folder");
    const fs::path scratch = pattern;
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
            job.work = scratch / job.suite.module;
            std::string error;
            if (!prepare(job, device, inPlace, inv.common, error) || !spawn(job, error)) return fail(kExitUsage, error);
            running[job.pid] = next++;
        }
        if (progress) {
            std::string names;
            for (const auto &[pid, index] : running) names += " " + selected[index].suite.module;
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
        for (const std::string &p : job.report.problems) std::cerr << job.suite.module << ": " << p << "\n";
        reports.push_back(std::move(job.report));
    }
    printSummary(std::cout, reports);
    if (inv.options.count("--bench")) {
        for (const auto &d : reports) {
            std::printf("bench %-20s wall %.3f s  device %.3f s  device/wall %.0f  peak %ld KiB\n", d.name.c_str(),
                        d.wallSeconds, d.deviceSeconds, d.wallSeconds > 0 ? d.deviceSeconds / d.wallSeconds : 0.0,
                        d.peakKiB);
        }
    }
    if (auto junit = inv.options.find("--junit"); junit != inv.options.end()) {
        std::ofstream out(junit->second);
        writeCombinedJUnit(out, reports);
        if (!out) return fail(kExitUsage, "cannot write the JUnit report " + junit->second);
    }
    if (auto html = inv.options.find("--html"); html != inv.options.end()) {
        std::error_code ec;
        fs::create_directories(html->second, ec);
        std::ofstream out(fs::path(html->second) / "index.html");
        report::writeHtml(out, "MOSS device test report", reports);
        if (!out) return fail(kExitUsage, "cannot write the HTML report into " + html->second);
    }
    return green ? kExitOk : kExitFailed;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{
    "test",
    "",
    "run every test deliverable of the device, each by its own runner",
    {{"--jobs", true, "N", "run N deliverables at once, each in its own process"},
     {"--shard", true, "K/N", "run the K-th of N parts (also GTEST_SHARD_INDEX/GTEST_TOTAL_SHARDS)"},
     {"--only", true, "NAMES", "run only these deliverables (comma-separated)"},
     {"--in-place", false, "", "run on the device itself instead of a fresh copy"},
     {"--junit", true, "FILE", "one JUnit report, a test suite per deliverable"},
     {"--html", true, "DIR", "a self-contained HTML report in DIR/index.html"},
     {"--bench", false, "", "print wall time, device time and peak memory per deliverable"},
     {"--restart-each", false, "", "run each ELK suite again per resumable case, restarting the device there"}},
    runTest}));

} // namespace moss::cli
