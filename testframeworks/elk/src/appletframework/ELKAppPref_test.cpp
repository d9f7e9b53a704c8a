/* The resume record (written, read back, lied about), resuming a run, session numbering, the time
 * stamp and the module's log name, on the simulator. */
#include "ElkDeviceTest.h"

#include <cstring>

namespace elk_testing {
namespace {

// Builds the 40-byte fixed head of a resume record in host byte order. The module class ID goes at
// offset 0 and the case index at 4. Two words at 12 and 20 are set to 1. The run flags go in byte
// 30, byte 31 says whether an argument string follows, and the applet class ID goes at 32. Every
// other byte stays zero.
std::string Head(XRTClsId module, int32_t index, XRTClsId applet, uint8_t runFlags, bool withArgs)
{
    std::string h(40, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&h[at], &v, 4); };
    put32(0, module);
    put32(4, (uint32_t)index);
    put32(12, 1);
    put32(20, 1);
    h[30] = (char)runFlags;
    h[31] = withArgs ? 1 : 0;
    put32(32, applet);
    return h;
}

// Gives the four bytes of v in host byte order, used as the argument-length field after a head
// built with withArgs set.
std::string Len(uint32_t v)
{
    return std::string((const char *)&v, 4);
}

struct LieCase {
    const char *what;
    std::string record;
};

// Lets the test runner name each parameter by its description instead of dumping the record's
// bytes.
void PrintTo(const LieCase &c, std::ostream *os)
{
    *os << c.what;
}

class LyingPrefTest : public ElkDeviceTest, public ::testing::WithParamInterface<LieCase> {};

TEST_P(LyingPrefTest, UnreadableRecordIsTreatedAsAbsent)
{
    // One automated case; with the record rejected, a fresh run should execute it.
    script({{"a", ELK_KIND_AUTO}});
    writeFile(ELK_FILE_PREF, GetParam().record);
    ASSERT_TRUE(start(kKernelApplet, nullptr));
    run();
    /* A fresh run started: time stamp written, the case ran, and the record is gone for good. */
    EXPECT_EQ(readFile(ELK_FILE_TIMESTAMP).size(), 14u) << GetParam().what;
    EXPECT_EQ(readFile(ELK_FILE_PREF), "") << GetParam().what;
    EXPECT_TRUE(statusSeen("Resume record discarded")) << GetParam().what;
    // "abort:Alpha" shows the module was aborted after its only case, as the end of every module
    // run does.
    EXPECT_EQ(Scripts().ranCases, (std::vector<std::string>{"Alpha:a", "abort:Alpha"}));
}

// Each record is corrupt in a different way. The first is 39 bytes, one short of the head. The
// second claims 100 argument bytes where only 3 follow, and the third claims 0xFFFFFFFF. The last
// sets the argument flag but ends two bytes into the four-byte length field.
INSTANTIATE_TEST_SUITE_P(
    Pref, LyingPrefTest,
    ::testing::Values(LieCase{"short head", std::string(39, '\0')},
                      LieCase{"length beyond the file", Head(kOwnModule, 0, kKernelApplet, 3, true) + Len(100) + "-ra"},
                      LieCase{"absurd length", Head(kOwnModule, 0, kKernelApplet, 3, true) + Len(0xFFFFFFFFu) + "-ra"},
                      LieCase{"length field missing", Head(kOwnModule, 0, kKernelApplet, 3, true) + "ab"}));

struct ResumeCase {
    const char *what;
    std::string record;
    std::vector<std::string> ran;
    const char *status;
};

void PrintTo(const ResumeCase &c, std::ostream *os)
{
    *os << c.what;
}

class ResumeTest : public ElkDeviceTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, StartWithARecordResumesTheInterruptedCase)
{
    const ResumeCase &c = GetParam();
    // Index 1 in the records below names "saved", the only kind here that writes a record; index 2
    // names "last", an automated case that does not.
    script({{"first", ELK_KIND_AUTO}, {"saved", ELK_KIND_SAVE_WAIT}, {"last", ELK_KIND_AUTO}});
    writeFile(ELK_FILE_PREF, c.record);
    ASSERT_TRUE(start(kKernelApplet, nullptr));
    run();
    // Streams lastStatus() so a failure shows which status was seen instead.
    EXPECT_TRUE(statusSeen(c.status)) << c.what << ": " << lastStatus();
    EXPECT_EQ(Scripts().ranCases, c.ran) << c.what;
}

// In the first record the length field counts the three characters of "-ra", and a zero byte
// follows them. Index 7 lies past the three scripted cases and -2 is negative. The last two
// records name a module class not in the list and a foreign applet class.
INSTANTIATE_TEST_SUITE_P(
    Pref, ResumeTest,
    ::testing::Values(
        ResumeCase{"resumed with its argument string",
                   Head(kOwnModule, 1, kKernelApplet, 3, true) + Len(3) + std::string("-ra\0", 4),
                   {"Alpha:saved"},
                   "Resuming ELK"},
        /* A record that cannot be acted on is deleted and the run starts anew, as without one: its
         * first case (the interactive "saved") runs. */
        ResumeCase{"index past the list",
                   Head(kOwnModule, 7, kKernelApplet, 3, false),
                   {"Alpha:saved"},
                   "Resume record discarded"},
        ResumeCase{"negative index",
                   Head(kOwnModule, -2, kKernelApplet, 3, false),
                   {"Alpha:saved"},
                   "Resume record discarded"},
        ResumeCase{"a case that never writes a record",
                   Head(kOwnModule, 2, kKernelApplet, 3, false),
                   {"Alpha:saved"},
                   "Resume record discarded"},
        ResumeCase{
            "unknown module", Head(0x0C000000, 0, kKernelApplet, 3, false), {"Alpha:saved"}, "Resume record discarded"},
        ResumeCase{
            "foreign applet", Head(kOwnModule, 0, 0x0D000000, 3, false), {"Alpha:saved"}, "Resume record discarded"}));

TEST_F(ElkDeviceTest, ResumedCaseShowsTheVerdictOrWaitsByKind)
{
    // Index 0 names "saved", which asks the tester for a verdict when resumed; after Pass the run
    // moves on to "auto".
    script({{"saved", ELK_KIND_SAVE_WAIT}, {"auto", ELK_KIND_AUTO_SAVE_WAIT}});
    writeFile(ELK_FILE_PREF, Head(kOwnModule, 0, kKernelApplet, 3, false));
    ASSERT_TRUE(start(kKernelApplet, nullptr));
    run();
    // A resumed case that is not automated has its verdict menu shown at once.
    EXPECT_EQ(app()->runState, ELK_RS_VERDICT);
    EXPECT_TRUE(h.screenShows("Pass")) << h.screenText();
    send(EVT_COMMAND, ELK_CMD_PASS);
    run();
    EXPECT_EQ(app()->runState, ELK_RS_WAIT_SAVED); /* kind 13 waits for the module */
}

TEST_F(ElkDeviceTest, RecordNamingTheOtherAppletStartsIt)
{
    script({{"a", ELK_KIND_SAVE_WAIT}}); /* a kind that writes a record, so the record is good */
    // The record names kUserApplet in its applet field while the kernel-mode applet is the one
    // started.
    writeFile(ELK_FILE_PREF, Head(kOwnModule, 0, kUserApplet, 3, false));
    ASSERT_TRUE(start(kKernelApplet, nullptr));
    run();
    /* The user-mode applet really started and resumed the case the record names. */
    EXPECT_EQ(CreatedApplets().count(kUserApplet), 1u);
    // The user-mode applet gets "-re" alone, not the arguments of the original start.
    EXPECT_EQ(StartArgs()[kUserApplet], std::vector<std::string>{"-re"});
    EXPECT_EQ(Scripts().ranCases, (std::vector<std::string>{"Alpha:a"}));
    EXPECT_TRUE(running(kUserApplet)); /* its case waits */
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(app()->menuState, ELK_MS_USERMODE);
}

struct SessionCase {
    int32_t logSession;
    int32_t before;
    const char *args;
    int32_t after;
};

void PrintTo(const SessionCase &c, std::ostream *os)
{
    *os << "log session " << c.logSession << " from " << c.before << (c.args ? std::string(" with ") + c.args : "");
}

class SessionTest : public ElkDeviceTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionTest, EachNewRunRaisesTheSessionWhenMultiSession)
{
    const SessionCase &c = GetParam();
    script({{"a", ELK_KIND_AUTO}});
    // Six int32 words of the configuration file: word 3 is the session counter and word 4 the
    // log-session setting under test; the other words are fixed.
    int32_t rec[6] = {0, 0, 1, c.before, c.logSession, 0};
    writeFile(ELK_FILE_CFG, std::string((const char *)rec, sizeof(rec)));
    ASSERT_TRUE(start(kKernelApplet, c.args));
    run();
    int32_t after[6] = {};
    std::memcpy(after, readFile(ELK_FILE_CFG).data(), sizeof(after));
    EXPECT_EQ(after[3], c.after);
    auto records = sessionRecords("alpha");
    ASSERT_FALSE(records.empty());
    // The module log's first record names the session the run used.
    EXPECT_EQ(records.front(), "SESSION " + std::to_string(c.after));
}

// A log session of 4 leaves the counter at 7, while 5 raises it to 8. From 999 the counter is
// expected to become 0. With "-al" the counter stays at 7, and the same options without "-al"
// raise it to 8.
INSTANTIATE_TEST_SUITE_P(Pref, SessionTest,
                         ::testing::Values(SessionCase{4, 7, nullptr, 7}, SessionCase{5, 7, nullptr, 8},
                                           SessionCase{5, 999, nullptr, 0}, SessionCase{5, 7, "-ra -sm -al", 7},
                                           SessionCase{5, 7, "-ra -sm", 8}));

TEST_F(ElkDeviceTest, ModuleLogIsNamedAfterTheModuleInLowerCase)
{
    // The module is named "Alpha" while its log is looked up as "alpha".
    script({{"a", ELK_KIND_AUTO, Action::LogPass}}, 1, kOwnModule, "Alpha");
    ASSERT_TRUE(start(kKernelApplet, "-ra -lf"));
    run();
    auto records = sessionRecords("alpha");
    ASSERT_GE(records.size(), 2u);
    // The second record starts with the applet's mode and ends with the module name as the module
    // gave it.
    EXPECT_EQ(records[1].substr(0, 11), "RUN kernel ");
    EXPECT_EQ(records[1].substr(records[1].size() - 6), " Alpha");
    /* "-lf" logs failures only: the passed case is counted but not written. */
    for (const auto &r : records) {
        // rfind with position 0 tests for a prefix, so no record may start with "CASE 1 ".
        EXPECT_NE(r.rfind("CASE 1 ", 0), 0u) << r;
    }
    EXPECT_EQ(records.back().substr(0, 20), "END cases=1 passed=1") << records.back();
    EXPECT_EQ(readFile(ELK_FILE_TIMESTAMP).substr(0, 2), std::string("\xea\x07", 2)); /* year 2026 */
}

TEST_F(ElkDeviceTest, TestModuleGetsItsOwnCopyOfTheTokens)
{
    // A verdict kind stops the run at its menu, so the module is still loaded when its tokens are
    // checked.
    script({{"a", ELK_KIND_VERDICT}});
    ASSERT_TRUE(start(kKernelApplet, "-ra -lf"));
    run();
    ELKExtObject *ext = ELKEXT_OBJ(app()->testModule);
    ASSERT_EQ(ext->tokenCount, 2);
    EXPECT_STREQ(ext->tokens[0], "-ra");
    EXPECT_STREQ(ext->tokens[1], "-lf");
    EXPECT_EQ(ext->tokens[2], nullptr);
    // Different pointers show the module holds its own copies of the strings, not the applet's.
    EXPECT_NE(ext->tokens[0], app()->tokens[0]);
}

} // namespace
} // namespace elk_testing
