/*
 * Checks that finishRun's exit status, isGreen, the summary's count line, the JUnit report and
 * standard error agree for a table of outcomes. Every row goes through the same test body, which
 * compares each output with that row's expectation. A separate test checks that withCasesNotRun
 * appends each missing selected case once.
 */
#include "report/RunVerdict.h"

#include <gtest/gtest.h>

#include <sstream>

namespace moss::report {
namespace {

// Every case from this helper is in module "Platform" with empty text, so a known-failure key for
// it reads "Platform/<name>".
CaseResult result(const char *name, CaseStatus status) { return {"Platform", name, status, "", 0.0}; }

struct VerdictCase {
    const char *what;
    RunOutcome outcome;
    int exit;
    const char *countLine; // the summary's last line; null when no summary is printed
    const char *junitHas;  // a piece the JUnit report must hold
    const char *stderrHas; // a piece standard error must hold, or null for nothing at all
};

// gtest prints a parameter through PrintTo, so a failing row is named by its description rather
// than by the bytes of the struct.
void PrintTo(const VerdictCase &c, std::ostream *os) { *os << c.what; }

class RunVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(RunVerdictTest, ExitSummaryAndReportAgree) {
    const VerdictCase &c = GetParam();
    std::ostringstream out, err, junit;
    // isGreen runs judge() again on its own, so it is checked beside the exit status: both must
    // agree that 0 means green.
    EXPECT_EQ(finishRun(c.outcome, out, err, &junit), c.exit);
    EXPECT_EQ(isGreen(c.outcome), c.exit == 0);
    if (c.countLine) {
        // Only the last line is compared, because the table rows above it change with the width of
        // the names.
        EXPECT_TRUE(out.str().ends_with(std::string(c.countLine) + "\n")) << out.str();
    } else {
        EXPECT_EQ(out.str(), "");
    }
    // junitHas is never null, so every row must name a piece of the report.
    EXPECT_NE(junit.str().find(c.junitHas), std::string::npos) << junit.str();
    if (c.stderrHas) {
        EXPECT_NE(err.str().find(c.stderrHas), std::string::npos) << err.str();
    } else {
        // A null stderrHas demands silence: no note and no problem line at all.
        EXPECT_EQ(err.str(), "");
    }
}

// Each RunOutcome is built as {runName, cases, problems}, with notes and known failures left empty
// unless given. In "a known failure failing as it should", Platform/b fails with "leaks" as the
// map expects, so judge() makes it unsupported with "fails by design: leaks" and the run exits 0.
// With "crashed" instead, the case stays failed and the run exits 1. "passes but a problem around
// them" fails a run whose count line still reads 0 failed. "nothing logged" prints no summary,
// only the problem line.
INSTANTIATE_TEST_SUITE_P(
    Report, RunVerdictTest,
    ::testing::Values(VerdictCase{"all passed",
                                  {"d", {result("a", CaseStatus::Passed), result("b", CaseStatus::Unsupported)}, {}},
                                  0,
                                  "1 passed, 0 failed, 1 unsupported",
                                  "failures=\"0\" errors=\"0\" skipped=\"1\"",
                                  nullptr},
                      VerdictCase{"a case without verdict",
                                  {"d", {result("a", CaseStatus::Passed), result("b", CaseStatus::NoVerdict)}, {}},
                                  1,
                                  "1 passed, 1 failed (1 without verdict)",
                                  "<failure type=\"noverdict\"",
                                  nullptr},
                      VerdictCase{"a case never run",
                                  {"d", {result("a", CaseStatus::Passed), result("b", CaseStatus::NotRun)}, {}},
                                  1,
                                  "1 passed, 1 failed (1 not run)",
                                  "<failure type=\"notrun\"",
                                  nullptr},
                      VerdictCase{"passes but a problem around them",
                                  {"d", {result("a", CaseStatus::Passed)}, {"ELK: Invalid Param -x"}},
                                  1,
                                  "1 passed, 0 failed",
                                  "<testcase classname=\"d.(run)\" name=\"(run)\"",
                                  "mossim: ELK: Invalid Param -x"},
                      VerdictCase{
                          "nothing logged", {"d", {}, {}}, 1, nullptr, "failures=\"1\"", "the run logged no case"},
                      VerdictCase{"a known failure failing as it should",
                                  {"d",
                                   {result("a", CaseStatus::Passed), {"Platform", "b", CaseStatus::Failed, "leaks"}},
                                   {},
                                   {},
                                   {{"Platform/b", "leaks"}}},
                                  0,
                                  "1 passed, 0 failed, 1 unsupported",
                                  "<skipped message=\"fails by design: leaks\"/>",
                                  nullptr},
                      VerdictCase{"a known failure failing otherwise",
                                  {"d",
                                   {result("a", CaseStatus::Passed), {"Platform", "b", CaseStatus::Failed, "crashed"}},
                                   {},
                                   {},
                                   {{"Platform/b", "leaks"}}},
                                  1,
                                  "1 passed, 1 failed",
                                  "message=\"crashed\"",
                                  nullptr}));

// Platform/b is selected twice, and Other/a shares its name but not its module with the case that
// ran. The result keeps the reported Failed case first, then appends each missing case once, in
// the order selected.
TEST(WithCasesNotRun, AppendsEachSelectedCaseWithoutResultOnce) {
    const RunResults ran = {result("a", CaseStatus::Failed)};
    const RunResults all =
        withCasesNotRun({{"Platform", "a"}, {"Platform", "b"}, {"Other", "a"}, {"Platform", "b"}}, ran);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].status, CaseStatus::Failed);
    EXPECT_EQ(all[1].name, "b");
    EXPECT_EQ(all[1].status, CaseStatus::NotRun);
    EXPECT_EQ(all[2].module, "Other");
    EXPECT_EQ(all[2].status, CaseStatus::NotRun);
}

} // namespace
} // namespace moss::report
