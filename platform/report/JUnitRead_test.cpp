// Reading a JUnit report back gives what was written: the round trip `mossim test` and `mossim report
// merge` rely on.
#include "report/JUnitRead.h"
#include "report/JUnitReport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace moss::report {
namespace {

TEST(JUnitRead, ARunReadsBackAsItWasWritten) {
    // B's name and A's lines, with their leading spaces and tab, check that escaping and
    // whitespace survive the round trip; each status has one case.
    const RunResults written = {
        {"Platform", "A", CaseStatus::Passed, "", 0.3, {"first line", "  second\tline"}},
        {"Platform", "B <&> \"q\"", CaseStatus::Failed, "Err = 3 & <more>\nand a second line", 0.6},
        {"Other", "C", CaseStatus::Unsupported, "no device", 0.0},
        {"Other", "D", CaseStatus::NoVerdict, "", 1.5},
        {"Other", "E", CaseStatus::NotRun, "", 0.0},
    };
    std::ostringstream xml;
    ASSERT_TRUE(writeJUnit(xml, "deliverable", written, {"the module did not load", "and more"}));
    const ReadReport read = readJUnit(xml.str());
    ASSERT_TRUE(read.wellFormed);
    EXPECT_EQ(read.document.name, "deliverable");
    // The extra case is the "(run)" case made from the two problems, appended after every module's
    // cases.
    ASSERT_EQ(read.cases.size(), written.size() + 1);
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i].name);
        EXPECT_EQ(read.cases[i].module, written[i].module);
        EXPECT_EQ(read.cases[i].name, written[i].name);
        EXPECT_EQ(read.cases[i].status, written[i].status);
        // Times are written with three decimals, and these values read back as the same doubles.
        EXPECT_DOUBLE_EQ(read.cases[i].seconds, written[i].seconds);
        EXPECT_EQ(read.cases[i].lines, written[i].lines);
    }
    // The failure text keeps its newline and markup characters through the message attribute.
    EXPECT_EQ(read.cases[1].text, "Err = 3 & <more>\nand a second line");
    EXPECT_EQ(read.cases.back().name, "(run)");
    EXPECT_EQ(read.cases.back().status, CaseStatus::Failed);
    EXPECT_EQ(read.cases.back().text, "the module did not load\nand more");
}

TEST(JUnitRead, TextThatIsNoReportIsSaidToBeSo) {
    // Empty text, text that is no XML, an unclosed element and a root of the wrong name each give
    // wellFormed false.
    for (const char *text : {"", "garbage", "<testsuites><testcase name=\"x\">", "<html/>"}) {
        EXPECT_FALSE(readJUnit(text).wellFormed) << text;
    }
}

} // namespace
} // namespace moss::report
