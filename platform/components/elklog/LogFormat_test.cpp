// Tests of the log line text form: escaping, status words and case verdicts.
#include "LogDocument.h"
#include "LogFormat.h"

#include <gtest/gtest.h>

#include <vector>

using namespace moss::elklog;

TEST(LogFormat, EscapedTextStaysOnOneLineAndReadsBack) {
    const std::string texts[] = {
        "plain",
        "two\nlines",
        "tab\there",
        "back\\slash",
        "cr\r",
        std::string("nul\x01"
                    "bell\x07",
                    9),
        "\\n literally",
        "trailing\\",
        "",
        "del\x7f",
    };
    for (const std::string &t : texts) {
        SCOPED_TRACE(t);
        std::string escaped = escapeText(t);
        EXPECT_EQ(escaped.find('\n'), std::string::npos);
        EXPECT_EQ(escaped.find('\r'), std::string::npos);
        EXPECT_EQ(unescapeText(escaped), t);
    }
    // Malformed escapes are taken literally rather than dropped.
    EXPECT_EQ(unescapeText("\\q\\x4"), "\\q\\x4");
}

TEST(LogFormat, StatusWordsRoundTrip) {
    struct Case {
        int32_t status;
        const char *word;
    };
    const Case cases[] = {{1, "SUCCESS"}, {2, "FAILED"},  {5, "UNSUPPORTED"}, {6, "POSTPROGRESS"},
                          {0, "STATUS0"}, {3, "STATUS3"}, {-7, "STATUS-7"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(statusWord(c.status), c.word);
        EXPECT_EQ(statusValue(c.word), c.status);
    }
    EXPECT_EQ(statusValue("STATUS99999999999999"), statusValue("STATUS99999999999999")); // no overflow trap
}

TEST(LogFormat, VerdictFromResults) {
    struct Case {
        const char *name;
        std::vector<int32_t> statuses;
        Verdict verdict;
    };
    const Case cases[] = {
        {"nothing logged", {}, Verdict::NoResult},          {"success", {1}, Verdict::Passed},
        {"progress report only", {6}, Verdict::Passed},     {"one failure among successes", {1, 2, 1}, Verdict::Failed},
        {"unsupported only", {5, 5}, Verdict::Unsupported}, {"unsupported and success", {5, 1}, Verdict::Passed},
        {"unknown status", {1, 9}, Verdict::Unknown},       {"failure beats unknown", {9, 2}, Verdict::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VerdictBuilder b;
        for (int32_t s : c.statuses) b.add(s);
        EXPECT_EQ(b.verdict(), c.verdict);
        EXPECT_EQ(verdictFromWord(verdictWord(c.verdict)), c.verdict);
    }
}

TEST(LogDocument, ReadsSessionsRunsAndCasesLeniently) {
    // The test expects the comment and the unknown line to be skipped. The second DONE time
    // "t=1.5" should give 1500 ms. The record cut short mid-word should leave the second case
    // Unknown and without an end time.
    const char *text = "# comment\n"
                       "SESSION 4\n"
                       "RUN kernel 2026-01-05T10:00:00 t=0.000 Plat form\n"
                       "bogus line that no keyword knows\n"
                       "CASE 1 t=0.300 First\\ncase\n"
                       "START 1 Sub one\n"
                       "RESULT FAILED 1 went\\twrong\n"
                       "RESULT SUCCESS 2 \n"
                       "DONE FAILED t=1.5\n"
                       "CASE 2 t=1.500 Cut short\n"
                       "RESULT SUCC"; // the device stopped mid-line
    LogDocument doc = parseLog(text);
    ASSERT_EQ(doc.sessions.size(), 1u);
    EXPECT_EQ(doc.sessions[0].number, 4);
    ASSERT_EQ(doc.sessions[0].runs.size(), 1u);
    const LoggedRun &run = doc.sessions[0].runs[0];
    // The module name is expected to keep its inner space: the text after the time field is taken
    // whole.
    EXPECT_EQ(run.module, "Plat form");
    ASSERT_EQ(run.cases.size(), 2u);
    EXPECT_EQ(run.cases[0].name, "First\ncase");
    EXPECT_EQ(run.cases[0].verdict(), Verdict::Failed);
    EXPECT_EQ(run.cases[0].summaryText(), "went\twrong");
    EXPECT_EQ(run.cases[0].startMs, 300u);
    EXPECT_EQ(run.cases[0].endMs, 1500u);
    EXPECT_EQ(run.cases[1].verdict(), Verdict::Unknown);
    EXPECT_FALSE(run.cases[1].endMs.has_value());
}

// What a case's summary says: a failure's own text, else the step it failed in, else the last
// text any result gave.
TEST(LogDocument, SummaryTextNamesTheFirstFailure) {
    struct Case {
        const char *what;
        const char *records;
        const char *summary;
    } cases[] = {
        {"failure with a text", "START 1 Step\nRESULT FAILED 1 broke\nRESULT FAILED 1 later\n", "broke"},
        {"failure after a log line", "START 1 \nLOG 1st time Parsing failed.\nRESULT FAILED 0 \n",
         "1st time Parsing failed."},
        {"failure right after its step", "START 2 Parse twice\nRESULT SUCCESS 1 ok\nRESULT FAILED 2 \n",
         "#2 Parse twice"},
        {"no step to name", "START 1 \nRESULT FAILED 0 \nRESULT SUCCESS 0 done\n", "done"},
        {"passed", "RESULT SUCCESS 1 first\nRESULT SUCCESS 1 last\n", "last"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LogDocument doc = parseLog(std::string("SESSION 1\nRUN kernel - t=0 M\nCASE 1 t=0 C\n") + c.records);
        ASSERT_EQ(doc.sessions.at(0).runs.at(0).cases.size(), 1u);
        EXPECT_EQ(doc.sessions[0].runs[0].cases[0].summaryText(), c.summary);
    }
}

TEST(LogDocument, TimeFields) {
    struct Case {
        const char *text;
        std::optional<uint64_t> ms;
    };
    // The cases expect missing fractions to count as whole seconds ("t=7" gives 7000) and short
    // fractions to be scaled ("t=1.5" gives 1500). Signs, empty values and other prefixes are
    // expected to yield nullopt.
    const Case cases[] = {{"t=0.000", 0},       {"t=12.345", 12345},   {"t=7", 7000},           {"t=1.5", 1500},
                          {"t=", std::nullopt}, {"x=1", std::nullopt}, {"t=1.a", std::nullopt}, {"t=-1", std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseTimeField(c.text), c.ms);
    }
    // timeField(98765) writes "t=98.765", which should read back as exactly 98765.
    EXPECT_EQ(parseTimeField(timeField(98765)), 98765u);
}
