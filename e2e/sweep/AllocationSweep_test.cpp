// The allocation-failure sweep. For each deliverable whose suite file asks for it (and two fixture
// deliverables), the run is made once
// undisturbed, then once for every k from 1 to the number of allocations that run made with the
// k-th allocation failed, and once more with every allocation from the k-th on failed. Each
// disturbed run must either give exactly the undisturbed run's summary and result logs with its
// exit status, or exit non-zero saying something the undisturbed run did not (a problem or a failing
// case of its own) - never report a green run whose results differ - and it must never leak, hang
// (the run's time limit turns a hang into a problem) or crash (the test process would die).
//
// Runs are made in this process on the real platform, one fresh Platform per run on one copy of
// the device, whose files are put back after every run: far quicker than a process per run.
#include "ELKPlatformTests.h"
#include "runners/SuiteFile.h"
#include "runners/elk/ElkRunner.h"
#include "runners/gpio/GpioRunner.h"
#include "runners/rdx/RdxRunner.h"
#include "runners/ut/UtRunner.h"
#include "input/InputPlayer.h"
#include "input/InputScript.h"
#include "testing/TestDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using moss::TrackedHeap;

// One deliverable as CI runs it: the deliverables of the staged device whose suite file says
// `sweep` (platform/doc/suite-file-format.md), run by the command their suite file names, and two
// fixture deliverables of the ELK framework's own device.
struct SweepEntry {
    std::string deliverable;
    std::string deviceDir;
    moss::runners::SuiteFile suite;
    std::map<std::string, std::string> files = {}; // put into the deliverable's folder first
};

std::vector<SweepEntry> sweepEntries()
{
    std::vector<SweepEntry> entries;
    std::vector<std::string> errors;
    for (const moss::runners::SuiteFile &suite : moss::runners::findSuites(MOSS_DEVICE_DIR, errors))
        if (suite.sweep) entries.push_back({suite.module, MOSS_DEVICE_DIR, suite});
    for (const std::string &e : errors)
        ADD_FAILURE() << e;
    auto fixture = [](const char *name, const char *command, std::map<std::string, std::string> files) {
        std::string error;
        auto suite = moss::runners::parseSuiteFile(name, command, error);
        EXPECT_TRUE(suite) << error;
        return SweepEntry{name, MOSS_ELK_FIXTURE_DEVICE_DIR, suite.value_or(moss::runners::SuiteFile{}), files};
    };
    entries.push_back(fixture("elkfixture", "command run {module} -ru\n", {}));
    entries.push_back(fixture("elkpromptfixture", "command run {module} -ra --input {folder}/answers.txt\n",
                              {{"answers.txt", "wait 1000\nkey SELECT\n"}}));
    return entries;
}

// The runner a sweep entry's command names, as mossim would make it, and the input script it plays
// after the start. A suite command the sweep cannot run in this process fails the test by name.
struct MadeRunner {
    std::unique_ptr<moss::runners::Runner> runner;
    std::vector<moss::input::InputAction> input;
};

MadeRunner makeRunner(moss::Platform &platform, const fs::path &device, const SweepEntry &entry)
{
    MadeRunner made;
    const std::vector<std::string> &words = entry.suite.command;
    if (words.size() < 1) {
        ADD_FAILURE() << entry.deliverable << ": no command";
        return made;
    }
    const std::string folder = (device / entry.deliverable).string();
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    for (size_t i = 1; i < words.size(); ++i) {
        std::string word = words[i];
        for (size_t at; (at = word.find("{folder}")) != std::string::npos;)
            word.replace(at, 8, folder);
        if (word.rfind("--", 0) == 0 && i + 1 < words.size()) {
            std::string value = words[++i];
            for (size_t at; (at = value.find("{folder}")) != std::string::npos;)
                value.replace(at, 8, folder);
            options[word] = value;
        } else {
            positional.push_back(word);
        }
    }
    auto refuse = [&](const std::string &what) {
        ADD_FAILURE() << entry.deliverable << ": the sweep cannot run " << what;
        return MadeRunner{};
    };
    const std::string &kind = words[0];
    if (kind == "run") {
        moss::runners::ElkRunRequest request;
        request.deliverable = positional.empty() ? std::string() : positional[0];
        for (size_t i = 1; i < positional.size(); ++i)
            request.args += (i > 1 ? " " : "") + positional[i];
        request.timeoutMs = 10 * 60 * 1000;
        for (const auto &[option, value] : options) {
            if (option != "--input") return refuse("run " + option);
            moss::input::ParsedScript script = moss::input::readScriptFile(value);
            if (script.error) return refuse("the input script " + value + ": " + script.error->message);
            made.input = std::move(script.actions);
        }
        made.runner = std::make_unique<moss::runners::ElkRunner>(platform, request);
    } else if (kind == "ut") {
        moss::runners::UtRunRequest request;
        request.deliverable = positional.empty() ? std::string() : positional[0];
        request.timeoutMs = 10 * 60 * 1000;
        if (!options.empty()) return refuse("ut " + options.begin()->first);
        made.runner = std::make_unique<moss::runners::UtRunner>(platform, request);
    } else if (kind == "rdx") {
        moss::runners::RdxRunRequest request;
        request.deliverable = positional.empty() ? std::string() : positional[0];
        if (!options.empty()) return refuse("rdx " + options.begin()->first);
        made.runner = std::make_unique<moss::runners::RdxRunner>(platform, request);
    } else if (kind == "gpio") {
        moss::runners::GpioRunRequest request;
        request.commands = positional;
        if (!entry.suite.stdinFile.empty()) {
            std::istringstream lines(moss::testing::readFile(fs::path(folder) / entry.suite.stdinFile));
            for (std::string line; std::getline(lines, line);)
                if (line.find_first_not_of(" \t\r") != std::string::npos) request.commands.push_back(line);
        }
        if (!options.empty()) return refuse("gpio " + options.begin()->first);
        made.runner = std::make_unique<moss::runners::GpioRunner>(platform, request);
    } else {
        return refuse("the command " + kind);
    }
    return made;
}

// The files of a device tree (all but the module libraries), to put the tree back after a run.
class DeviceFilesSnapshot {
  public:
    explicit DeviceFilesSnapshot(const fs::path &root) : root_(root)
    {
        for (const auto &entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() != ".so")
                files_[entry.path()] = moss::testing::readFile(entry.path());
    }
    void restore() const
    {
        std::vector<fs::path> extra;
        for (const auto &entry : fs::recursive_directory_iterator(root_))
            if (entry.is_regular_file() && entry.path().extension() != ".so" && !files_.count(entry.path()))
                extra.push_back(entry.path());
        for (const fs::path &p : extra)
            fs::remove(p);
        for (const auto &[path, text] : files_)
            if (!fs::exists(path) || moss::testing::readFile(path) != text) moss::testing::writeFile(path, text);
    }

  private:
    fs::path root_;
    std::map<fs::path, std::string> files_;
};

struct Observed {
    int exit = -1;
    std::string summary;            // standard output: the summary
    std::string logs;               // the result logs the run wrote
    std::set<std::string> messages; // problems and failing cases: what the run says went wrong
    size_t leaks = 0;
    uint64_t allocations = 0;
    std::string said; // standard error, for the failure message
};

Observed runOnce(const fs::path &device, const SweepEntry &entry, std::optional<uint64_t> failAt,
                 TrackedHeap::FailMode mode)
{
    moss::PlatformOptions options = moss::testing::testOptions(device);
    options.failAllocation = failAt;
    options.failMode = mode;
    std::vector<std::string> diagnostics;
    moss::Platform platform(options);
    platform.setDiagnosticSink([&](const std::string &m) { diagnostics.push_back(m); });
    std::vector<std::string> errors;
    Observed seen;
    if (!platform.boot(errors)) {
        ADD_FAILURE() << "the device did not boot: " << (errors.empty() ? "" : errors.front());
        return seen;
    }
    MadeRunner made = makeRunner(platform, device, entry);
    if (!made.runner) return seen;
    std::string error;
    const bool started = made.runner->start(error);
    if (started) {
        if (!made.input.empty()) {
            std::ostringstream ignored;
            moss::input::InputPlayer(platform).play(made.input, ignored, ignored);
        }
    }
    if (!started || !made.runner->runToEnd(error)) {
        // Refused before it began (the module could not load): mossim exits 2 naming the reason.
        seen.exit = 2;
        seen.said = error;
        if (!error.empty()) seen.messages.insert(error);
        seen.allocations = platform.heap().allocationCount();
        made.runner.reset();
        platform.shutdown();
        seen.leaks = platform.leakReports().size();
        return seen;
    }
    const moss::report::RunOutcome outcome = made.runner->finish();
    std::ostringstream out, err;
    seen.exit = moss::report::finishRun(outcome, out, err);
    seen.summary = out.str();
    seen.said = err.str();
    const moss::report::Verdict verdict = moss::report::judge(outcome);
    for (const std::string &problem : verdict.problems)
        seen.messages.insert(problem);
    for (const auto &c : verdict.cases) {
        if (moss::report::isFailing(c.status))
            seen.messages.insert(c.module + "." + c.name + " " + moss::report::statusName(c.status) + " " + c.text);
        for (const std::string &line : c.lines)
            seen.logs += line + "\n";
    }
    seen.leaks = platform.leakReports().size();
    seen.allocations = platform.heap().allocationCount();
    return seen;
}

// Whether `seen` holds every line of `base`, in order (lines of its own may come between).
bool keepsEveryLine(const std::string &base, const std::string &seen)
{
    std::istringstream want(base), have(seen);
    std::string line, other;
    while (std::getline(want, line)) {
        bool found = false;
        while (!found && std::getline(have, other))
            found = other == line;
        if (!found) return false;
    }
    return true;
}

void PrintTo(const SweepEntry &entry, std::ostream *os)
{
    for (const std::string &word : entry.suite.command)
        *os << word << " ";
}

class AllocationFailures : public ::testing::TestWithParam<SweepEntry> {};

TEST_P(AllocationFailures, GiveTheSameResultsOrSayWhy)
{
    const SweepEntry &entry = GetParam();
    moss::testing::TempDir dir;
    const fs::path device = dir.path() / "device";
    fs::copy(entry.deviceDir, device, fs::copy_options::recursive);
    for (const auto &[name, text] : entry.files)
        moss::testing::writeFile(device / entry.deliverable / name, text);
    const DeviceFilesSnapshot snapshot(device);

    const Observed base = runOnce(device, entry, std::nullopt, TrackedHeap::FailMode::Once);
    snapshot.restore();
    ASSERT_EQ(base.exit == 0, base.messages.empty()) << base.summary << base.said;
    ASSERT_EQ(base.leaks, 0u);
    ASSERT_GT(base.allocations, 0u);
    ASSERT_FALSE(base.summary.empty()) << base.said;
    std::printf("%s: %llu allocations, each failed in turn\n", entry.deliverable.c_str(),
                static_cast<unsigned long long>(base.allocations));

    for (const TrackedHeap::FailMode mode : {TrackedHeap::FailMode::Once, TrackedHeap::FailMode::FromThenOn}) {
        const char *how = mode == TrackedHeap::FailMode::Once ? "only allocation " : "every allocation from ";
        for (uint64_t k = 1; k <= base.allocations; ++k) {
            const Observed seen = runOnce(device, entry, k, mode);
            snapshot.restore();
            const std::string context =
                entry.deliverable + " with " + how + std::to_string(k) + " failed:\n" + seen.summary + seen.said;
            EXPECT_EQ(seen.leaks, 0u) << context;
            // The same verdicts and texts, and every line the undisturbed run logged, unchanged and
            // in order: a disturbed run may only add what it noticed ("could not clean up ...").
            const bool same =
                seen.exit == base.exit && seen.summary == base.summary && keepsEveryLine(base.logs, seen.logs);
            if (!same) {
                EXPECT_NE(seen.exit, 0) << context;
                // Something the undisturbed run did not say: a problem or a failing case of its own.
                EXPECT_FALSE(std::includes(base.messages.begin(), base.messages.end(), seen.messages.begin(),
                                           seen.messages.end()))
                    << context;
            }
            if (::testing::Test::HasFailure()) return; // the first disturbed run that goes wrong says enough
        }
    }
}

// ELK's own files as a careless tester or a damaged device leaves them: a resume record and a
// configuration record, each mutated at random, lie in the deliverable's folder before the run. The
// run must end by itself without a leak, leave no resume record behind, and report green only with
// the undisturbed run's summary.
TEST(DamagedElkFiles, RunsEndCleanAndGreenOnlyWithTheUndisturbedResults)
{
    const std::vector<SweepEntry> entries = sweepEntries();
    const auto platformTests = std::find_if(entries.begin(), entries.end(),
                                            [](const SweepEntry &e) { return e.deliverable == "elkplatformtests"; });
    ASSERT_NE(platformTests, entries.end()) << "elkplatformtests' suite file asks for no sweep";
    const SweepEntry entry = *platformTests;
    moss::testing::TempDir dir;
    const fs::path device = dir.path() / "device";
    fs::copy(entry.deviceDir, device, fs::copy_options::recursive);
    const DeviceFilesSnapshot snapshot(device);
    const Observed base = runOnce(device, entry, std::nullopt, TrackedHeap::FailMode::Once);
    snapshot.restore();
    ASSERT_EQ(base.exit, 0) << base.summary << base.said;

    std::string record(44, '\0'); // a record as ELK writes one, with the argument string "-ra"
    const uint32_t head[] = {XRTCLSID_ELKPLATFORMTESTS_TESTMODULE,   0, 0, 1, 0, 1, 0, 0,
                             XRTCLSID_ELKPLATFORMTESTS_KERNELAPPLET, 0, 3};
    std::memcpy(record.data(), head, sizeof head);
    record[30] = 3;
    record[31] = 1;
    record += std::string("-ra", 4);
    const std::string config(24, '\0');
    std::mt19937 random(4242);
    for (int round = 0; round < 200; ++round) {
        const bool pref = round % 2 == 0;
        std::string text = pref ? record : config;
        for (int e = 1 + static_cast<int>(random() % 4); e > 0 && !text.empty(); --e) {
            const size_t at = random() % text.size();
            if (random() % 5 == 0)
                text.resize(at);
            else
                text[at] = static_cast<char>(random() % 256);
        }
        moss::testing::writeFile(device / entry.deliverable / (pref ? "elk.pref" : "elk.cfg"), text);
        const Observed seen = runOnce(device, entry, std::nullopt, TrackedHeap::FailMode::Once);
        const bool recordLeft = fs::exists(device / entry.deliverable / "elk.pref");
        snapshot.restore();
        const std::string context = std::string(pref ? "elk.pref" : "elk.cfg") + " round " + std::to_string(round) +
                                    ":\n" + seen.summary + seen.said;
        EXPECT_EQ(seen.leaks, 0u) << context;
        EXPECT_FALSE(recordLeft) << context;
        if (seen.exit == 0) {
            EXPECT_EQ(seen.summary, base.summary) << context;
        }
        if (::testing::Test::HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Sweep, AllocationFailures, ::testing::ValuesIn(sweepEntries()),
                         [](const ::testing::TestParamInfo<SweepEntry> &info) { return info.param.deliverable; });

} // namespace
