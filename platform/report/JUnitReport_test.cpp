/*
 * Tests the writing side of the JUnit report. It runs xmlSafeText and xmlEscape on byte strings
 * and checks writeJUnit on a sample run against the schema and for exact fragments. It also writes
 * a run holding characters XML cannot carry. The same sampleRun feeds printSummary and anyFailed,
 * and the last test pins the names makeNamesUnique gives to repeated module and case pairs.
 */
#include "report/JUnitReport.h"
#include "report/RunSummary.h"

#include "testing/JUnitSchema.h"

#include <gtest/gtest.h>

#include <sstream>

namespace moss::report {
namespace {

TEST(XmlSafeText, ReplacesWhatXmlCannotCarry) {
    struct Case {
        std::string in, out;
        size_t replaced;
    } cases[] = {
        {"plain", "plain", 0},
        {std::string("bell\x07tab\tnl\ncr\r", 15), "bell\xEF\xBF\xBDtab\tnl\ncr\r", 1},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80", 0}, // valid UTF-8 stays
        {"bad\xFF"
         "byte",
         "bad\xEF\xBF\xBD"
         "byte",
         1},
        {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD", 2}, // a sequence cut at the end
        {"nc\xEF\xBF\xBE!", "nc\xEF\xBF\xBD!", 1},         // U+FFFE
        {"sur\xED\xA0\x80", "sur\xEF\xBF\xBD", 1},         // an encoded surrogate
        {"long\xC0\xAF", "long\xEF\xBF\xBD", 1},           // an overlong form
    };
    for (const auto &c : cases) {
        // Starting at 99 shows that the count is written even when it is zero.
        size_t replaced = 99;
        EXPECT_EQ(xmlSafeText(c.in, &replaced), c.out) << c.in;
        EXPECT_EQ(replaced, c.replaced) << c.in;
    }
    EXPECT_EQ(xmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
}

RunResults sampleRun() {
    return {
        {"Platform", "ApplicationsOnDevice", CaseStatus::Passed, "", 0.5, {"INFO apps: 3"}},
        {"Platform", "ExtensionsOnDevice", CaseStatus::Failed, "missing <class>", 0.25},
        {"Other", "NotHere", CaseStatus::Unsupported, "", 0},
        {"Other", "Later", CaseStatus::NotRun, "", 0},
    };
}

TEST(JUnitReport, IsValidAndGroupsCasesByModule) {
    std::ostringstream out;
    // The four cases plus the "(run)" case from the problem give tests=5. Failed, NotRun and
    // "(run)" give failures=3.
    ASSERT_TRUE(writeJUnit(out, "elkplatformtests", sampleRun(), {"the module did not load"}));
    const std::string xml = out.str();
    EXPECT_EQ(testing::junitSchemaErrors(xml), "");
    EXPECT_NE(xml.find("<testsuites name=\"elkplatformtests\" tests=\"5\" failures=\"3\" errors=\"0\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testsuite name=\"Platform\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\""),
              std::string::npos);
    EXPECT_NE(xml.find("<failure type=\"failed\" message=\"missing &lt;class&gt;\">missing &lt;class&gt;</failure>"),
              std::string::npos);
    EXPECT_NE(xml.find("<failure type=\"notrun\" message=\"the case never ran\">"), std::string::npos);
    // A skipped element gets no text, so the writer closes it as an empty element.
    EXPECT_NE(xml.find("<skipped message=\"UNSUPPORTED\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<system-out>INFO apps: 3\n</system-out>"), std::string::npos);
    EXPECT_NE(xml.find("classname=\"elkplatformtests.(run)\" name=\"(run)\""), std::string::npos);
    // Platform's suite comes first: modules keep the order in which they ran.
    EXPECT_LT(xml.find("name=\"Platform\""), xml.find("name=\"Other\""));
}

// A case that logged what XML cannot carry still gives a report every reader takes, and says so.
TEST(JUnitReport, TextXmlCannotCarryLeavesAValidReport) {
    // The name and the log line hold control characters, and the text holds U+FFFE and a
    // surrogate. The text alone has two replacements, which its own note reports.
    RunResults run = {{"M",
                       std::string("name\x01", 5),
                       CaseStatus::Failed,
                       "bad \xEF\xBF\xBE and \xED\xA0\x80",
                       0.1,
                       {std::string("line\x0b", 5)}}};
    std::ostringstream out;
    ASSERT_TRUE(writeJUnit(out, "d", run));
    EXPECT_EQ(testing::junitSchemaErrors(out.str()), "");
    EXPECT_NE(out.str().find("2 character(s) XML cannot carry are shown as U+FFFD"), std::string::npos) << out.str();
}

TEST(RunSummary, EndsWithCountLine) {
    std::ostringstream out;
    printSummary(out, sampleRun());
    const std::string text = out.str();
    EXPECT_NE(text.find("ExtensionsOnDevice"), std::string::npos);
    // The expected line counts the not-run case among the two failed.
    EXPECT_TRUE(text.ends_with("1 passed, 2 failed, 1 unsupported (1 not run)\n")) << text;
    EXPECT_TRUE(anyFailed(sampleRun()));
}

TEST(UniqueNames, RepeatedNamesGetTheirPlaceInRunOrder) {
    // The test expects the second M/A to get (3), because a later case already has "A (2)", and
    // the last M/A then gets (4). N/A keeps its name because its module differs.
    RunResults run = {{"M", "A", CaseStatus::Passed},
                      {"M", "A", CaseStatus::Failed},
                      {"N", "A", CaseStatus::Passed},
                      {"M", "A (2)", CaseStatus::Passed},
                      {"M", "A", CaseStatus::Passed}};
    makeNamesUnique(run);
    std::vector<std::string> names;
    for (const CaseResult &c : run) names.push_back(c.module + "/" + c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"M/A", "M/A (3)", "N/A", "M/A (2)", "M/A (4)"}));
}

} // namespace
} // namespace moss::report
