// Tests of one result log: sessions, appends and resumes, case boundaries, Discard, the failures-only
// filter, refused writes and log names.
#include "LogDocument.h"
#include "LogSummary.h"
#include "ResultLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace moss;
using namespace moss::elklog;
namespace fs = std::filesystem;

class ResultLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("elklog-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "elkplatformtests");
        files = std::make_unique<DeviceFiles>(root);
    }
    void TearDown() override { fs::remove_all(root); }

    LogEnvironment env()
    {
        LogEnvironment e;
        e.files = files.get();
        e.directory = root / "elkplatformtests";
        e.nowMs = [this] { return clock; };
        e.deviceDate = [] { return std::string("2026-01-05T10:00:00"); };
        return e;
    }
    XRTResult open(ResultLog &log, int32_t session, bool append, bool userMode = false)
    {
        log.setSession(session);
        log.setUserMode(userMode);
        return log.init(env(), "platform.elk", "Platform", [this] { return current; },
                        [this](int32_t sub) { progress.push_back(sub); }, append);
    }
    // A case as ELK runs it: flush, make it current, log results.
    void runCase(ResultLog &log, const char *name, int32_t number, std::vector<int32_t> statuses)
    {
        log.flush();
        current = {name, number};
        log.start(1, name);
        for (int32_t s : statuses) log.result(s, 1, std::string(name) + " result");
        clock += 100; // each case takes 0.1 s of device time
    }
    std::string text() const
    {
        std::ifstream in(root / "elkplatformtests" / "platform.elk");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    LogDocument doc() const { return parseLog(text()); }
    std::vector<std::string> latestCaseNames() const
    {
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

TEST_F(ResultLogTest, SessionsReplaceOrAccumulate)
{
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

TEST_F(ResultLogTest, RunOfAnOlderSessionMovesBehindTheOthers)
{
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

TEST_F(ResultLogTest, UserModePartAppendsToTheKernelRun)
{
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

TEST_F(ResultLogTest, ResumedRunContinuesTheInterruptedCase)
{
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

TEST_F(ResultLogTest, CaseBoundariesFollowFlushAndTheCurrentCase)
{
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

TEST_F(ResultLogTest, DiscardDropsOnlyTheCurrentCase)
{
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

TEST_F(ResultLogTest, FailuresOnlyWritesFailedCasesButCountsAll)
{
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

TEST_F(ResultLogTest, RefusedWritesSetTheFullIndicator)
{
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

TEST_F(ResultLogTest, LogNamesThatAreNotPlainFileNamesAreRefused)
{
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

TEST_F(ResultLogTest, ResultsAfterEndStartANewRun)
{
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

// A suite that ends its log and then writes one more line for the same case ("TEST COMPLETE")
// keeps one record per case; a line for another case, or a result, opens a new block as before.
TEST_F(ResultLogTest, ALineAfterEndBelongsToTheCaseThatEnded)
{
    ResultLog log;
    ASSERT_EQ(open(log, 0, false), XRT_SUCCESS);
    runCase(log, "DetectPort", 2, {1});
    log.end();
    log.line("LOG", "TEST COMPLETE");
    runCase(log, "NOpenNClose", 3, {2});
    log.end();
    log.line("LOG", "TEST COMPLETE");
    current = {"EchoTestNoFlow", 4}; // another case: a new block with its own record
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
