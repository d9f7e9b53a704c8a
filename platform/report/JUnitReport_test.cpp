#include "JUnitReport.h"
#include "RunSummary.h"

#include <gtest/gtest.h>

#include <sstream>

namespace moss::report {
namespace {

TEST(XmlEscape, MakesAnyLoggedTextSafe) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {std::string("bell\x07tab\tnl\n", 12), "belltab\tnl\n"},
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // valid UTF-8 stays
        {"bad\xFF"
         "byte",
         "bad\xEF\xBF\xBD"
         "byte"},                                       // invalid byte replaced
        {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"}, // truncated sequence at the end
    };
    for (const auto &c : cases) EXPECT_EQ(xmlEscape(c.in), c.out) << c.in;
}

RunResults sampleRun() {
    return {
        {"Platform", "ApplicationsOnDevice", CaseStatus::Passed, "", 0.5},
        {"Platform", "ExtensionsOnDevice", CaseStatus::Failed, "missing <class>", 0.25},
        {"Other", "NotHere", CaseStatus::Unsupported, "", 0},
    };
}

TEST(JUnitReport, GroupsCasesByModuleWithCounts) {
    std::ostringstream out;
    writeJUnit(out, "elkplatformtests", sampleRun());
    const std::string xml = out.str();
    EXPECT_NE(xml.find("<testsuites name=\"elkplatformtests\" tests=\"3\" failures=\"1\" skipped=\"1\""),
              std::string::npos);
    EXPECT_NE(xml.find("<testsuite name=\"Platform\" tests=\"2\" failures=\"1\""), std::string::npos);
    EXPECT_NE(xml.find("name=\"ApplicationsOnDevice\" time=\"0.500\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<failure message=\"missing &lt;class&gt;\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<skipped message=\"UNSUPPORTED\"/>"), std::string::npos);
    // Platform's suite comes first: modules keep the order in which they ran.
    EXPECT_LT(xml.find("name=\"Platform\""), xml.find("name=\"Other\""));
}

TEST(RunSummary, EndsWithCountLine) {
    std::ostringstream out;
    printSummary(out, sampleRun());
    const std::string text = out.str();
    EXPECT_NE(text.find("ExtensionsOnDevice"), std::string::npos);
    EXPECT_TRUE(text.ends_with("1 passed, 1 failed, 1 unsupported\n")) << text;
    EXPECT_TRUE(anyFailed(sampleRun()));
}

} // namespace
} // namespace moss::report
