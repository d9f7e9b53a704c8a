// The allocation-failure sweep. For each deliverable of the table, the run is made once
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
#include "runners/elk/ElkRunner.h"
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

// One deliverable as CI runs it. A new deliverable that runs unattended is one more line here:
// its name on the device, the device tree it is staged in, its ELK argument string, and, for a
// suite that asks the tester, the input script that answers it.
struct SweepEntry {
    const char *deliverable;
    const char *deviceDir;
    const char *args;
    const char *input; // an input script (see README "Driving the device"), or null
};

const SweepEntry kEntries[] = {
    {"elkplatformtests", DEVICE_DIR, "-ra", nullptr},
    {"elkfixture", FIXTURE_DEVICE_DIR, "-ru", nullptr},
    {"elkpromptfixture", FIXTURE_DEVICE_DIR, "-ra", "wait 1000\nkey SELECT\n"},
    {"elkwindowtests", DEVICE_DIR, "-ra", nullptr},
    {"elkseriotests", DEVICE_DIR, "-ra", nullptr},
    {"elkinstalltests", DEVICE_DIR, "-ra", nullptr},
    {"elksessiontests", DEVICE_DIR, "-ra", nullptr},
    {"elkvobjecttests", DEVICE_DIR, "-ra", nullptr},
};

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
    moss::runners::ElkRunner run(platform, {entry.deliverable, entry.args, 10 * 60 * 1000, std::nullopt});
    std::string error;
    if (!run.start(error)) {
        // Refused before it began (the module could not load): mossim exits 2 naming the reason.
        seen.exit = 2;
        seen.said = error;
        if (!error.empty()) seen.messages.insert(error);
        seen.allocations = platform.heap().allocationCount();
        platform.shutdown();
        seen.leaks = platform.leakReports().size();
        return seen;
    }
    if (entry.input) {
        std::ostringstream ignored;
        moss::input::InputPlayer(platform).play(moss::input::parseScript(entry.input).actions, ignored, ignored);
    }
    EXPECT_TRUE(run.runToEnd(error)) << error;
    const moss::report::RunOutcome outcome = run.finish();
    std::ostringstream out, err;
    seen.exit = moss::report::finishRun(outcome, out, err);
    seen.summary = out.str();
    seen.said = err.str();
    const moss::report::Verdict verdict = moss::report::judge(outcome);
    for (const std::string &problem : verdict.problems)
        seen.messages.insert(problem);
    for (const auto &c : verdict.cases)
        if (moss::report::isFailing(c.status))
            seen.messages.insert(c.module + "." + c.name + " " + moss::report::statusName(c.status) + " " + c.text);
    for (const fs::path &log : run.logsWritten())
        seen.logs += moss::testing::readFile(log);
    seen.leaks = platform.leakReports().size();
    seen.allocations = platform.heap().allocationCount();
    return seen;
}

void PrintTo(const SweepEntry &entry, std::ostream *os)
{
    *os << entry.deliverable << " " << entry.args;
}

class AllocationFailures : public ::testing::TestWithParam<SweepEntry> {};

TEST_P(AllocationFailures, GiveTheSameResultsOrSayWhy)
{
    const SweepEntry &entry = GetParam();
    moss::testing::TempDir dir;
    const fs::path device = dir.path() / "device";
    fs::copy(entry.deviceDir, device, fs::copy_options::recursive);
    const DeviceFilesSnapshot snapshot(device);

    const Observed base = runOnce(device, entry, std::nullopt, TrackedHeap::FailMode::Once);
    snapshot.restore();
    ASSERT_EQ(base.exit == 0, base.messages.empty()) << base.summary << base.said;
    ASSERT_EQ(base.leaks, 0u);
    ASSERT_GT(base.allocations, 0u);
    ASSERT_FALSE(base.summary.empty()) << base.said;
    std::printf("%s: %llu allocations, each failed in turn\n", entry.deliverable,
                static_cast<unsigned long long>(base.allocations));

    for (const TrackedHeap::FailMode mode : {TrackedHeap::FailMode::Once, TrackedHeap::FailMode::FromThenOn}) {
        const char *how = mode == TrackedHeap::FailMode::Once ? "only allocation " : "every allocation from ";
        for (uint64_t k = 1; k <= base.allocations; ++k) {
            const Observed seen = runOnce(device, entry, k, mode);
            snapshot.restore();
            const std::string context = std::string(entry.deliverable) + " with " + how + std::to_string(k) +
                                        " failed:\n" + seen.summary + seen.said;
            EXPECT_EQ(seen.leaks, 0u) << context;
            const bool same = seen.exit == base.exit && seen.summary == base.summary && seen.logs == base.logs;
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
    const SweepEntry entry = kEntries[0];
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

INSTANTIATE_TEST_SUITE_P(Sweep, AllocationFailures, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<SweepEntry> &info) {
                             return std::string(info.param.deliverable);
                         });

} // namespace
