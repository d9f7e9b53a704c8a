// Tests of one result log: sessions, appends and resumes, case boundaries, Discard, the failures-only
// filter, refused writes and log names.
#include "LogDocument.h"
#include "LogSummary.h"
#include "ResultLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

using namespace moss;
using namespace moss::elklog;
namespace fs = std::filesystem;

class ResultLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("elklog-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "elkplatformtests");
        files = std::make_unique<DeviceFiles>(root);
    }
    void TearDown() override { fs::remove_all(root); }

    LogEnvironment env() {
        LogEnvironment e;
        e.files = files.get();
        e.directory = root / "elkplatformtests";
        e.nowMs = [this] { return clock; };
        e.deviceDate = [] { return std::string("2026-01-05T10:00:00"); };
        return e;
    }
    XRTResult open(ResultLog &log, int32_t session, bool append, bool userMode = false) {
        log.setSession(session);
        log.setUserMode(userMode);
        return log.init(
            env(), "platform.elk", "Platform", [this] { return current; },
            [this](int32_t sub) { progress.push_back(sub); }, append);
    }
    // A case as ELK runs it: flush, make it current, log results.
    void runCase(ResultLog &log, const char *name, int32_t number, std::vector<int32_t> statuses) {
        log.flush();
        current = {name, number};
        log.start(1, name);
        for (int32_t s : statuses) log.result(s, 1, std::string(name) + " result");
        clock += 100; // each case takes 0.1 s of device time
    }
    std::string text() const {
        std::ifstream in(root / "elkplatformtests" / "platform.elk");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    LogDocument doc() const { return parseLog(text()); }
    std::vector<std::string> latestCaseNames() const {
        std::vector<std::string> names;
        for (const CaseOutcome &o : latestOutcomes(doc())) names.push_back(o.name);
        return names;
    }

    fs::path root;
    std::unique_ptr<DeviceFiles> files;
    uint64_t clock = 0;
    CaseIdentity current;
    std::vector<int32_t> progress;
};

TEST_F(ResultLogTest, SessionsReplaceOrAccumulate) {
    struct Case {
        const char *name;
        int32_t firstSession, secondSession;
        size_t sessionsKept;
    };
    const Case cases[] = {
        {"single session: the second run replaces the first", 1, 1, 1},
        {"multi-session: each run keeps its own block", 1, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root / "elkplatformtests" / "platform.elk");
        {
            ResultLog log;
            ASSERT_EQ(open(log, c.firstSession, false), XRT_SUCCESS);
            runCase(log, "Old", 1, {1});
            log.cleanup(false);
        }
        {
            ResultLog log;
            ASSERT_EQ(open(log, c.secondSession, false), XRT_SUCCESS);
            runCase(log, "New", 1, {2});
            log.cleanup(false);
        }
        LogDocument d = doc();
        EXPECT_EQ(d.sessions.size(), c.sessionsKept);
        EXPECT_EQ(d.latest()->number, c.secondSession);
        EXPECT_EQ(latestCaseNames(), std::vector<std::string>{"New"});
        EXPECT_TRUE(d.latest()->runs.back().ended);
    }
}

TEST_F(ResultLogTest, RunOfAnOlderSessionMovesBehindTheOthers) {
    for (int32_t session : {1, 2, 1}) {
        ResultLog log;
        ASSERT_EQ(open(log, session, session == 1 && text().size() > 0), XRT_SUCCESS);
        runCase(log, session == 2 ? "Two" : "One", 1, {1});
        log.cleanup(false);
    }
    LogDocument d = doc();
    ASSERT_EQ(d.sessions.size(), 2u);
    EXPECT_EQ(d.sessions[0].number, 2);
    EXPECT_EQ(d.sessions[1].number, 1);
    EXPECT_EQ(d.sessions[1].runs.size(), 2u); // the appended run joined session 1
}

TEST_F(ResultLogTest, UserModePartAppendsToTheKernelRun) {
    {
        ResultLog log;
        ASSERT_EQ(open(log, 3, false), XRT_SUCCESS);
        runCase(log, "KernelCase", 1, {1});
        log.cleanup(true);
    }
    {
        ResultLog log;
        ASSERT_EQ(open(log, 3, true, true), XRT_SUCCESS);
        runCase(log, "UserCase", 1, {2});
        log.cleanup(false);
    }
    LogDocument d = doc();
    ASSERT_EQ(d.sessions.size(), 1u);
    ASSERT_EQ(d.latest()->runs.size(), 2u);
    EXPECT_TRUE(d.latest()->runs[0].handedOver);
    EXPECT_FALSE(d.latest()->runs[0].userMode);
    EXPECT_TRUE(d.latest()->runs[1].userMode);
    EXPECT_EQ(latestCaseNames(), (std::vector<std::string>{"KernelCase", "UserCase"}));
}

TEST_F(ResultLogTest, ResumedRunContinuesTheInterruptedCase) {
    {
        ResultLog log;
        ASSERT_EQ(open(log, 1, false), XRT_SUCCESS);
        runCase(log, "Before", 1, {1});
        runCase(log, "Restarting", 2, {1});
        log.cleanup(false); // ELK's teardown as the device goes away
    }
    std::ofstream(root / "elkplatformtests" / kResumeRecordName) << "pending";
    {
        ResultLog log;
        ASSERT_EQ(open(log, 1, false), XRT_SUCCESS);
        current = {"Restarting", 2};
        log.result(2, 2, "after restart");
        runCase(log, "After", 3, {1});
        log.cleanup(false);
    }
    LogDocument d = doc();
    ASSERT_EQ(d.sessions.size(), 1u);
    std::vector<CaseOutcome> outcomes = latestOutcomes(d);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].name, "Before");
    EXPECT_EQ(outcomes[1].name, "Restarting");
    EXPECT_EQ(outcomes[1].verdict, Verdict::Failed);
    EXPECT_EQ(outcomes[1].text, "after restart");
    EXPECT_EQ(outcomes[2].name, "After");
    EXPECT_NE(text().find("RESUMED"), std::string::npos);
    EXPECT_NE(text().rfind("END cases=3 passed=2 failed=1"), std::string::npos) << text();
}

TEST_F(ResultLogTest, CaseBoundariesFollowFlushAndTheCurrentCase) {
    ResultLog log;
    ASSERT_EQ(open(log, 1, false), XRT_SUCCESS);
    log.result(2, 0, "before any case"); // e.g. a list function that failed
    runCase(log, "Repeated", 1, {1});
    runCase(log, "Repeated", 1, {1}); // a repeat count of 2: the same case again
    runCase(log, "Second", 2, {});
    log.flush();
    log.cleanup(false);
    std::vector<CaseOutcome> outcomes = latestOutcomes(doc());
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].name, "(module)");
    EXPECT_EQ(outcomes[0].verdict, Verdict::Failed);
    EXPECT_EQ(outcomes[1].name, "Repeated");
    EXPECT_EQ(outcomes[2].name, "Repeated");
    EXPECT_EQ(outcomes[3].verdict, Verdict::NoResult); // began with Start but gave no result
    EXPECT_DOUBLE_EQ(outcomes[1].seconds, 0.1);
    EXPECT_EQ(log.state(), 4u);
    EXPECT_EQ(progress, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(ResultLogTest, DiscardDropsOnlyTheCurrentCase) {
    for (int32_t filter : {0, 1}) {
        SCOPED_TRACE(filter);
        ResultLog log;
        log.setFilter(filter);
        ASSERT_EQ(open(log, 1, false), XRT_SUCCESS);
        runCase(log, "Kept", 1, {2});
        runCase(log, "Retried", 2, {2});
        log.discard();
        current = {"Retried", 2}; // the tester chose Retry: the same case runs again
        log.flush();
        log.result(1, 1, "second try");
        log.cleanup(false);
        std::vector<CaseOutcome> outcomes = latestOutcomes(doc());
        ASSERT_EQ(outcomes.size(), filter == 0 ? 2u : 1u);
        EXPECT_EQ(outcomes[0].name, "Kept");
        if (filter == 0) {
            EXPECT_EQ(outcomes[1].verdict, Verdict::Passed);
            EXPECT_EQ(outcomes[1].text, "second try");
        }
        EXPECT_EQ(text().find("Retried result"), std::string::npos);
    }
}

TEST_F(ResultLogTest, FailuresOnlyWritesFailedCasesButCountsAll) {
    ResultLog log;
    log.setFilter(1);
    ASSERT_EQ(open(log, 1, false), XRT_SUCCESS);
    runCase(log, "Passes", 1, {1});
    runCase(log, "Fails", 2, {1, 2});
    runCase(log, "AlsoPasses", 3, {6});
    log.cleanup(false);
    EXPECT_EQ(latestCaseNames(), std::vector<std::string>{"Fails"});
    EXPECT_NE(text().find("Fails result"), std::string::npos);
    EXPECT_NE(text().find("END cases=3 passed=2 failed=1"), std::string::npos) << text();
}

TEST_F(ResultLogTest, RefusedWritesSetTheFullIndicator) {
    {
        files->setFreeSpace(0);
        ResultLog log;
        EXPECT_EQ(open(log, 1, false), XRT_EFAILED);
        EXPECT_TRUE(log.fileSystemFull());
        EXPECT_FALSE(fs::exists(root / "elkplatformtests" / "platform.elk"));
    }
    {
        files->setFreeSpace(std::nullopt);
        ResultLog log;
        ASSERT_EQ(open(log, 1, false), XRT_SUCCESS);
        runCase(log, "Fits", 1, {1});
        log.flush();
        EXPECT_FALSE(log.fileSystemFull());
        files->setFreeSpace(20); // room for a line or so, then none
        for (int i = 0; i < 5; ++i) runCase(log, "Overflows", 2 + i, {1});
        log.cleanup(false);
        EXPECT_TRUE(log.fileSystemFull());
        // What did reach the file is whole records: it still reads back.
        std::vector<CaseOutcome> outcomes = latestOutcomes(doc());
        ASSERT_FALSE(outcomes.empty());
        EXPECT_EQ(outcomes[0].name, "Fits");
        EXPECT_EQ(outcomes[0].verdict, Verdict::Passed);
    }
}

TEST_F(ResultLogTest, LogNamesThatAreNotPlainFileNamesAreRefused) {
    for (const char *name : {"", "..", "../escape.elk", "sub/dir.elk", "back\\slash.elk", "c:drive.elk"}) {
        SCOPED_TRACE(name);
        ResultLog log;
        EXPECT_EQ(log.init(env(), name, "Platform", {}, {}, false), XRT_EBADPARM);
        EXPECT_FALSE(log.opened());
        log.result(1, 0, "goes nowhere");
    }
    EXPECT_FALSE(fs::exists(root / "escape.elk"));
    EXPECT_TRUE(fs::is_empty(root / "elkplatformtests"));
}

TEST_F(ResultLogTest, ResultsAfterEndStartANewRun) {
    ResultLog log;
    ASSERT_EQ(open(log, 1, false), XRT_SUCCESS);
    runCase(log, "First", 1, {1});
    log.end();
    runCase(log, "Later", 2, {1});
    log.cleanup(false);
    LogDocument d = doc();
    ASSERT_EQ(d.latest()->runs.size(), 2u);
    EXPECT_TRUE(d.latest()->runs[0].ended);
    EXPECT_EQ(d.latest()->runs[1].cases.at(0).name, "Later");
}

TEST_F(ResultLogTest, PlannedCasesWithoutARecordAreNotRunUnlessTheCountSaysTheyPassed) {
    struct Case {
        int32_t filter;
        bool ends; // the run closes with its summary (else the device went away)
        std::vector<std::pair<std::string, bool>> expected; // name, ran
    } cases[] = {
        // Failures only: the passed case leaves no record, the closing count vouches for it.
        {1, true, {{"Fails", true}, {"Passes", true}, {"Never", false}}},
        {0, true, {{"Passes", true}, {"Fails", true}, {"Never", false}}},
        // Cut short: nothing vouches for the unwritten case.
        {1, false, {{"Fails", true}, {"Passes", false}, {"Never", false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter * 10 + c.ends);
        fs::remove(root / "elkplatformtests" / "platform.elk");
        ResultLog log;
        log.setFilter(c.filter);
        ASSERT_EQ(open(log, 1, false), XRT_SUCCESS);
        log.expectCase(1, "Passes");
        log.expectCase(2, "Fails");
        log.expectCase(3, "Never");
        log.expectCase(1, "Passes"); // named again on a resume: counts once
        runCase(log, "Passes", 1, {1});
        runCase(log, "Fails", 2, {2});
        if (c.ends)
            log.cleanup(false);
        else
            log.flush();
        std::vector<std::pair<std::string, bool>> seen;
        for (const CaseOutcome &o : latestOutcomes(doc())) seen.emplace_back(o.name, o.ran);
        EXPECT_EQ(seen, c.expected) << text();
    }
}

/* A module that closes its log after every case logs its later cases in later runs of the same
 * session: they are not reported a second time as never run. */
TEST(LogSummary, PlannedCasesLoggedInALaterRunOfTheSessionRan) {
    const LogDocument d = parseLog("SESSION 0\n"
                                   "RUN kernel 2026-01-01T00:00:00 t=0.000 SIO\n"
                                   "PLAN 1 First\nPLAN 2 Second\nPLAN 3 Third\n"
                                   "CASE 1 t=0.300 First\nRESULT SUCCESS 1 \nDONE PASSED t=0.300\n"
                                   "END cases=1 passed=1 failed=0 unsupported=0 noresult=0 unknown=0 t=0.300\n"
                                   "RUN kernel 2026-01-01T00:00:00 t=0.600 SIO\n"
                                   "CASE 2 t=0.600 Second\nRESULT FAILED 1 no\nDONE FAILED t=0.900\n"
                                   "END cases=1 passed=0 failed=1 unsupported=0 noresult=0 unknown=0 t=0.900\n");
    std::vector<std::pair<std::string, bool>> seen;
    for (const CaseOutcome &o : latestOutcomes(d)) seen.emplace_back(o.name, o.ran);
    const std::vector<std::pair<std::string, bool>> expected = {{"First", true}, {"Third", false}, {"Second", true}};
    EXPECT_EQ(seen, expected);
}

TEST_F(ResultLogTest, ALogThatLinksOutOfTheDeviceIsNeitherWrittenNorFollowed) {
    const fs::path outside = root.parent_path() / (root.filename().string() + "-outside.elk");
    { std::ofstream(outside) << "outside\n"; }
    fs::create_symlink(outside, root / "elkplatformtests" / "platform.elk");
    ResultLog log;
    EXPECT_NE(open(log, 1, false), XRT_SUCCESS);
    runCase(log, "Passes", 1, {1});
    log.cleanup(false);
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside\n");
    fs::remove(outside);
}

// Logs read back may have been cut or damaged on the device: a mutation loop over a log holding
// every record kind checks that reading never fails loudly and that every case read back names a
// module run and keeps its verdict consistent with the results it holds.
TEST(LogReading, DamagedLogsReadWithoutHarm) {
    const std::string sample = "# ELK result log, format 1\n"
                               "SESSION 3\n"
                               "RUN kernel 2026-01-05T10:00:00 t=0.000 Platform\n"
                               "VERSION 1.0\n"
                               "PLAN 1 First\n"
                               "PLAN 2 Second\n"
                               "CASE 1 t=0.300 First\n"
                               "START 1 title\\twith\\x01escapes\n"
                               "RESULT FAILED 1 why\n"
                               "VALUE KEY = 0x1\", \"0x2\n"
                               "DONE FAILED t=0.400\n"
                               "RESUMED t=1.000\n"
                               "HANDOVER user t=1.100 passed=1\n"
                               "RUN user 2026-01-05T10:00:01 t=1.200 Platform\n"
                               "PLAN 2 Second\n"
                               "CASE 2 t=1.300 Second\n"
                               "RESULT STATUS99 0 odd\n"
                               "END cases=2 passed=1 failed=1 unsupported=0 noresult=0 unknown=0 t=1.500\n";
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text = sample;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text[at] = static_cast<char>(random() % 256); break;
            case 1: text.erase(at, 1 + random() % 12); break;
            case 2: text.insert(at, text.substr(random() % text.size(), 1 + random() % 20)); break;
            default: text.resize(at); break; // cut short
            }
        }
        const LogDocument parsed = parseLog(text);
        for (const CaseOutcome &o : latestOutcomes(parsed)) {
            if (!o.ran) {
                EXPECT_EQ(o.verdict, Verdict::NoResult) << text;
            }
        }
    }
}

// A suite that ends its log and then writes one more line for the same case ("TEST COMPLETE")
// keeps one record per case: the line goes on with the case, and the next case ELK starts is a case
// of its own.
TEST_F(ResultLogTest, ALineAfterEndBelongsToTheCaseThatEnded) {
    ResultLog log;
    ASSERT_EQ(open(log, 0, false), XRT_SUCCESS);
    runCase(log, "DetectPort", 2, {1});
    log.end();
    log.line("LOG", "TEST COMPLETE");
    runCase(log, "NOpenNClose", 3, {2});
    log.end();
    log.line("LOG", "TEST COMPLETE");
    log.flush(); // ELK starts the next case
    current = {"EchoTestNoFlow", 4};
    log.line("LOG", "Port Opened");
    log.cleanup(0);

    EXPECT_EQ(latestCaseNames(), (std::vector<std::string>{"DetectPort", "NOpenNClose", "EchoTestNoFlow"}));
    const auto outcomes = latestOutcomes(doc());
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].verdict, Verdict::Passed);
    EXPECT_EQ(outcomes[1].verdict, Verdict::Failed);
    const LogDocument d = doc();
    ASSERT_FALSE(d.sessions.empty());
    size_t completes = 0;
    for (const auto &run : d.sessions.back().runs)
        for (const auto &c : run.cases)
            for (const auto &l : c.lines) completes += l == "TEST COMPLETE";
    EXPECT_EQ(completes, 2u);
}

// The filter changed by a case in the middle of a run applies from the next record on and keeps
// every case whole: none is left without its verdict, none gets another case's results.
TEST_F(ResultLogTest, AFilterChangedMidCaseKeepsEveryCaseWhole) {
    struct Case {
        const char *name;
        int32_t before, switchedTo;         // the filter the run starts with; the one the first case sets
        std::vector<int32_t> first, second; // statuses each case logs after the switch
        std::vector<std::pair<std::string, Verdict>> outcomes;
        bool firstWritten; // the first case left a record in the file
    };
    const Case cases[] = {
        {"to failures only in a passing case",
         0,
         1,
         {1},
         {1},
         {{"One", Verdict::Passed}, {"Two", Verdict::Passed}},
         false},
        {"to failures only in a failing case",
         0,
         1,
         {2},
         {1},
         {{"One", Verdict::Failed}, {"Two", Verdict::Passed}},
         true},
        {"back to all in a passing case", 1, 0, {1}, {2}, {{"One", Verdict::Passed}, {"Two", Verdict::Failed}}, true},
        {"back to all in a failing case", 1, 0, {2}, {1}, {{"One", Verdict::Failed}, {"Two", Verdict::Passed}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root / "elkplatformtests" / "platform.elk");
        ResultLog log;
        log.setFilter(c.before);
        ASSERT_EQ(open(log, 1, false), XRT_SUCCESS);
        log.expectCase(1, "One");
        log.expectCase(2, "Two");
        log.flush();
        current = {"One", 1};
        log.start(1, "One");
        log.result(6, 1, "progress before the switch");
        log.setFilter(c.switchedTo);
        for (int32_t s : c.first) log.result(s, 1, "One after the switch");
        runCase(log, "Two", 2, c.second);
        log.cleanup(false);

        std::vector<std::pair<std::string, Verdict>> seen;
        for (const CaseOutcome &o : latestOutcomes(doc())) {
            EXPECT_TRUE(o.ran) << o.name << "\n" << text();
            seen.emplace_back(o.name, o.verdict);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.outcomes) << text();
        // A case in the file has its head, its lines and its close together.
        const LogDocument d = doc();
        ASSERT_FALSE(d.sessions.empty());
        bool firstFound = false;
        for (const LoggedRun &run : d.latest()->runs) {
            for (const LoggedCase &lc : run.cases) {
                EXPECT_TRUE(lc.endMs.has_value()) << lc.name << " never closed\n" << text();
                if (lc.name != "One") continue;
                firstFound = true;
                ASSERT_EQ(lc.results.size(), 1 + c.first.size()) << text();
                EXPECT_EQ(lc.results.front().text, "progress before the switch");
            }
        }
        EXPECT_EQ(firstFound, c.firstWritten) << text();
    }
}

// A module that cleans up or ends its log in the middle of a case and then goes on logging that
// case keeps one record of it, in one block; ELK's own clean-up after it closes the run once.
TEST_F(ResultLogTest, ACaseThatClosesTheLogAndGoesOnIsLoggedOnce) {
    struct Case {
        const char *name;
        int32_t filter;
        void (*close)(ResultLog &);
    };
    const Case cases[] = {
        {"cleanup for the user-mode part", 0, [](ResultLog &l) { l.cleanup(true); }},
        {"cleanup", 0, [](ResultLog &l) { l.cleanup(false); }},
        {"end", 0, [](ResultLog &l) { l.end(); }},
        {"cleanup, failures only", 1, [](ResultLog &l) { l.cleanup(true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root / "elkplatformtests" / "platform.elk");
        ResultLog log;
        log.setFilter(c.filter);
        ASSERT_EQ(open(log, 1, false), XRT_SUCCESS);
        log.expectCase(1, "Cleans");
        log.expectCase(2, "Next");
        log.flush();
        current = {"Cleans", 1};
        log.start(1, "Cleans");
        c.close(log);
        log.result(1, 1, "passed after the clean-up");
        c.close(log); // twice within the case: still one record
        log.result(2, 1, "and a failure");
        runCase(log, "Next", 2, {1});
        log.cleanup(false); // ELK's, at the end of the module

        std::vector<std::pair<std::string, Verdict>> seen;
        for (const CaseOutcome &o : latestOutcomes(doc())) seen.emplace_back(o.name, o.verdict);
        const std::vector<std::pair<std::string, Verdict>> expected = {{"Cleans", Verdict::Failed},
                                                                       {"Next", Verdict::Passed}};
        EXPECT_EQ(seen, expected) << text();
        const LogDocument d = doc();
        ASSERT_FALSE(d.sessions.empty());
        EXPECT_EQ(d.latest()->runs.size(), 1u) << text();
        EXPECT_EQ(text().find("HANDOVER"), std::string::npos) << text();
        EXPECT_NE(text().find("END cases=2 passed=1 failed=1"), std::string::npos) << text();
    }
}

// Observers hear each case open, its records and its verdict as ELK logs them, whatever the
// failures-only filter keeps back from the file.
TEST_F(ResultLogTest, ObserversHearCasesAsTheyAreLogged) {
    std::vector<std::string> heard;
    LogEnvironment e = env();
    e.events = [&](const LogEvent &event) {
        switch (event.kind) {
        case LogEvent::Kind::CaseOpened: heard.push_back("open " + event.caseName); break;
        case LogEvent::Kind::Record: heard.push_back("  " + event.record); break;
        case LogEvent::Kind::CaseClosed:
            heard.push_back(std::string("close ") + event.caseName + " " + verdictWord(event.verdict));
            break;
        }
    };
    ResultLog log;
    log.setSession(1);
    ASSERT_EQ(log.init(
                  e, "platform.elk", "Platform", [this] { return current; }, {}, false),
              XRT_SUCCESS);
    log.setFilter(1); // failures only: the passing case never reaches the file
    runCase(log, "Passes", 1, {kSuccess});
    runCase(log, "Fails", 2, {kFailed});
    log.cleanup(false);
    const std::vector<std::string> expected = {"open Passes",
                                               "  CASE 1 t=0.000 Passes",
                                               "  START 1 Passes",
                                               "  RESULT SUCCESS 1 Passes result",
                                               "close Passes PASSED",
                                               "open Fails",
                                               "  CASE 2 t=0.100 Fails",
                                               "  START 1 Fails",
                                               "  RESULT FAILED 1 Fails result",
                                               "close Fails FAILED"};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(text().find("Passes result"), std::string::npos);
}
