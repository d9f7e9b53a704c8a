/* The resume record (written, read back, lied about), resuming a run, session numbering, the time
 * stamp and the module's log name. */
#include "ElkTestSupport.h"

namespace elk_testing {
namespace {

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

std::string Len(uint32_t v)
{
    return std::string((const char *)&v, 4);
}

struct LieCase {
    const char *what;
    std::string record;
};

void PrintTo(const LieCase &c, std::ostream *os) { *os << c.what; }

class LyingPrefTest : public ElkTest, public ::testing::WithParamInterface<LieCase> {};

TEST_P(LyingPrefTest, UnreadableRecordIsTreatedAsAbsent)
{
    script({{"a", ELK_KIND_AUTO}});
    p.writeFile(ELK_FILE_PREF, GetParam().record);
    ASSERT_TRUE(p.start(kKernelApplet, nullptr));
    p.run();
    /* A fresh run started: time stamp written, the case ran, and the record is gone for good. */
    EXPECT_EQ(p.readFile(ELK_FILE_TIMESTAMP).size(), 14u) << GetParam().what;
    EXPECT_EQ(p.readFile(ELK_FILE_PREF), "") << GetParam().what;
    EXPECT_TRUE(statusSeen("Resume record discarded")) << GetParam().what;
    EXPECT_EQ(p.ranCases, (std::vector<std::string>{"Alpha:a", "abort:Alpha"}));
}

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

void PrintTo(const ResumeCase &c, std::ostream *os) { *os << c.what; }

class ResumeTest : public ElkTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, StartWithARecordResumesTheInterruptedCase)
{
    const ResumeCase &c = GetParam();
    script({{"first", ELK_KIND_AUTO}, {"saved", ELK_KIND_SAVE_WAIT}, {"last", ELK_KIND_AUTO}});
    p.writeFile(ELK_FILE_PREF, c.record);
    ASSERT_TRUE(p.start(kKernelApplet, nullptr));
    p.run();
    EXPECT_TRUE(statusSeen(c.status)) << c.what << ": " << lastStatus();
    EXPECT_EQ(p.ranCases, c.ran) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Pref, ResumeTest,
    ::testing::Values(
        ResumeCase{"resumed with its argument string",
                   Head(kOwnModule, 1, kKernelApplet, 3, true) + Len(3) + std::string("-ra\0", 4),
                   {"Alpha:saved"}, "Resuming ELK"},
        /* A record that cannot be acted on is deleted and the run starts anew, as without one: its
         * first case (the interactive "saved") runs. */
        ResumeCase{"index past the list", Head(kOwnModule, 7, kKernelApplet, 3, false),
                   {"Alpha:saved"}, "Resume record discarded"},
        ResumeCase{"negative index", Head(kOwnModule, -2, kKernelApplet, 3, false),
                   {"Alpha:saved"}, "Resume record discarded"},
        ResumeCase{"a case that never writes a record", Head(kOwnModule, 2, kKernelApplet, 3, false),
                   {"Alpha:saved"}, "Resume record discarded"},
        ResumeCase{"unknown module", Head(0x0C000000, 0, kKernelApplet, 3, false), {"Alpha:saved"},
                   "Resume record discarded"},
        ResumeCase{"foreign applet", Head(kOwnModule, 0, 0x0D000000, 3, false), {"Alpha:saved"},
                   "Resume record discarded"}));

TEST_F(ElkTest, ResumedCaseShowsTheVerdictOrWaitsByKind)
{
    script({{"saved", ELK_KIND_SAVE_WAIT}, {"auto", ELK_KIND_AUTO_SAVE_WAIT}});
    p.writeFile(ELK_FILE_PREF, Head(kOwnModule, 0, kKernelApplet, 3, false));
    ASSERT_TRUE(p.start(kKernelApplet, nullptr));
    p.run();
    EXPECT_EQ(p.app()->runState, ELK_RS_VERDICT);
    EXPECT_TRUE(p.lastMenu(XRTCLSID_SOFTKEYCTL)->active);
    p.send(EVT_COMMAND, ELK_CMD_PASS);
    p.run();
    EXPECT_EQ(p.app()->runState, ELK_RS_WAIT_SAVED); /* kind 13 waits for the module */
}

TEST_F(ElkTest, RecordNamingTheOtherAppletStartsIt)
{
    script({{"a", ELK_KIND_AUTO}});
    p.writeFile(ELK_FILE_PREF, Head(kOwnModule, 0, kUserApplet, 3, false));
    ASSERT_TRUE(p.start(kKernelApplet, nullptr));
    p.run();
    ASSERT_EQ(p.started.size(), 1u);
    EXPECT_EQ(p.started[0], std::make_pair(kUserApplet, std::string("-re")));
    EXPECT_EQ(p.app()->menuState, ELK_MS_USERMODE);
}

struct SessionCase {
    int32_t logSession;
    int32_t before;
    const char *args;
    int32_t after;
};

void PrintTo(const SessionCase &c, std::ostream *os) { *os << "log session " << c.logSession << " from " << c.before << (c.args ? std::string(" with ") + c.args : ""); }

class SessionTest : public ElkTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionTest, EachNewRunRaisesTheSessionWhenMultiSession)
{
    const SessionCase &c = GetParam();
    script({{"a", ELK_KIND_AUTO}});
    int32_t rec[6] = {0, 0, 1, c.before, c.logSession, 0};
    p.writeFile(ELK_FILE_CFG, std::string((const char *)rec, sizeof(rec)));
    ASSERT_TRUE(p.start(kKernelApplet, c.args));
    p.run();
    int32_t after[6] = {};
    std::memcpy(after, p.readFile(ELK_FILE_CFG).data(), sizeof(after));
    EXPECT_EQ(after[3], c.after);
    auto sessions = p.callsOf("SetSession");
    ASSERT_FALSE(sessions.empty());
    EXPECT_EQ(sessions.back().a, c.after);
}

INSTANTIATE_TEST_SUITE_P(Pref, SessionTest,
                         ::testing::Values(SessionCase{4, 7, nullptr, 7}, SessionCase{5, 7, nullptr, 8},
                                           SessionCase{5, 999, nullptr, 0}, SessionCase{5, 7, "-ra -sm -al", 7},
                                           SessionCase{5, 7, "-ra -sm", 8}));

TEST_F(ElkTest, ModuleLogIsNamedAfterTheModuleInLowerCase)
{
    script({{"a", ELK_KIND_AUTO}}, 1, kOwnModule, "Alpha");
    ASSERT_TRUE(p.start(kKernelApplet, "-ra -lf"));
    p.run();
    auto inits = p.callsOf("Init");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].text, "alpha.elk|Alpha");
    auto options = p.callsOf("SetOption");
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(options.back().a, 1);
    EXPECT_EQ(p.readFile(ELK_FILE_TIMESTAMP).substr(0, 2), std::string("\xea\x07", 2)); /* year 2026 */
}

TEST_F(ElkTest, TestModuleGetsItsOwnCopyOfTheTokens)
{
    script({{"a", ELK_KIND_VERDICT}});
    ASSERT_TRUE(p.start(kKernelApplet, "-ra -lf"));
    p.run();
    ELKExtObject *ext = ELKEXT_OBJ(p.app()->testModule);
    ASSERT_EQ(ext->tokenCount, 2);
    EXPECT_STREQ(ext->tokens[0], "-ra");
    EXPECT_STREQ(ext->tokens[1], "-lf");
    EXPECT_EQ(ext->tokens[2], nullptr);
    EXPECT_NE(ext->tokens[0], p.app()->tokens[0]);
}

} // namespace
} // namespace elk_testing
