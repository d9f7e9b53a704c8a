// Tests of the ELKLog component through its function table, on a booted simulator: where logs go,
// how the test module's current case names results, the progress callback, formatted writes, the
// file-system-full indicator and the results screen driven by events.
#include "testing/TestDevice.h"

#include <elk/IELKExt.h>
#include <elk/IELKLog.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace moss;
using namespace moss::testing;

namespace {

// Just enough of a test module for the log: the generic fields and GetCurrentTest.
struct FakeTestModule {
    // ext() passes the address of these fields as the IELKExt; their pvt points at vtbl, and
    // caseNumber is the number the log's case source reads.
    ELKExtObject fields{};
    IELKExtVtbl vtbl{};
};
// Global because GetCurrentTest is a plain function with no context; tests rewrite it to move the
// fake module on to another case.
char g_caseName[ELK_NAME_MAX];

void GetCurrentTest(IELKExt *, ELKCurrentTest *out) {
    std::snprintf(out->name, sizeof out->name, "%s", g_caseName);
    out->kind = 0;
}

// The context and value of each progress callback, cleared in SetUp.
std::vector<std::pair<void *, uint16_t>> g_progress;
void Progress(void *context, uint16_t, uint16_t value, XRTDWord) { g_progress.push_back({context, value}); }

} // namespace

class ElkLogComponentTest : public ::testing::Test {
protected:
    // Writes a module description so the booted simulator has a module "elkmod" whose directory
    // receives the logs, then sets the fake to case 1, "FirstCase".
    void SetUp() override {
        writeFile(dir.path() / "elkmod" / "elkmod.mif", "module elkmod\nclass 0x0F0000E1 applet ElkApp\n");
        booted = boot(testOptions(dir.path()));
        module = booted->platform->module("elkmod");
        ASSERT_NE(module, nullptr);
        fake.vtbl.GetCurrentTest = GetCurrentTest;
        fake.fields.pvt = &fake.vtbl;
        fake.fields.caseNumber = 1;
        g_progress.clear();
        std::strcpy(g_caseName, "FirstCase");
    }
    // Creates the instance with elkmod named as the creator, so the log's fallback directory is
    // elkmod's.
    IELKLog *create() {
        void *out = nullptr;
        CallScope scope(*booted->platform, module);
        EXPECT_EQ(booted->platform->createInstance(XRTCLSID_ELKLOG, module, &out), XRT_SUCCESS);
        return static_cast<IELKLog *>(out);
    }
    IELKExt *ext() { return reinterpret_cast<IELKExt *>(&fake.fields); }
    // Init resolves the relative name in the running module's directory, so the log lands here.
    std::string logText() { return readFile(dir.path() / "elkmod" / "platform.elk"); }

    TempDir dir;
    std::unique_ptr<BootedPlatform> booted;
    Module *module = nullptr;
    FakeTestModule fake;
};

// One full run through the function table; afterwards the file must contain each expected record.
TEST_F(ElkLogComponentTest, ResultsLandInTheRunningModulesDirectoryUnderTheCurrentCase) {
    IELKLog *log = create();
    ASSERT_NE(log, nullptr);
    {
        CallScope scope(*booted->platform, module);
        IELKLOG_SetSession(log, 2);
        IELKLOG_SetUserMode(log, 0);
        ASSERT_EQ(IELKLOG_Init(log, "platform.elk", "Platform", ext(), Progress, &fake, 0), XRT_SUCCESS);
        IELKLOG_WriteModVersion(log, "1.0.0");
        IELKLOG_Flush(log);
        IELKLOG_Start(log, 0, 3, "Sub three");
        IELKLOG_SetResultF(log, 2, 3, "Err = %d", 39);
        IELKLOG_LogInfo(log, "Device App Info", "%s %s", "hello", "0x1");
        IELKLOG_LogValue(log, "DEVICE_APP_CLASSID", "0x1");
        // Longer than vformat's 256-byte buffer, so LogF takes the allocating path.
        std::string longText(600, 'x');
        IELKLOG_LogF(log, "%s|%d", longText.c_str(), 7);
        IELKLOG_LogNote(log, 0, nullptr);
        IELKLOG_Flush(log);
        // Moving the fake to case 2 before LogStatus makes that result appear under "CASE 2
        // t=0.000 SecondCase".
        std::strcpy(g_caseName, "SecondCase");
        fake.fields.caseNumber = 2;
        IELKLOG_LogStatus(log, 1, nullptr);
        IELKLOG_Cleanup(log, 0);
        EXPECT_EQ(IELKLOG_QueryState(log), 2u);
        EXPECT_FALSE(IELKLOG_IsFileSystemFull(log));
    }
    // The only reference is dropped, so the count reaches 0.
    EXPECT_EQ(IELKLOG_Release(log), 0u);

    std::string text = logText();
    // Status 2 is expected to read as FAILED and 1 as SUCCESS, so END counts two cases, one passed
    // and one failed.
    for (const std::string &expected :
         {std::string("SESSION 2\n"), std::string("RUN kernel 2026-01-01T00:00:00 t=0.000 Platform\n"),
          std::string("VERSION 1.0.0\n"), std::string("CASE 1 t=0.000 FirstCase\n"), std::string("START 3 Sub three\n"),
          std::string("RESULT FAILED 3 Err = 39\n"), std::string("INFO Device App Info: hello 0x1\n"),
          std::string("VALUE DEVICE_APP_CLASSID = 0x1\n"), "LOG " + std::string(600, 'x') + "|7\n",
          std::string("CASE 2 t=0.000 SecondCase\nRESULT SUCCESS 0 \n"),
          std::string("END cases=2 passed=1 failed=1")}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n" << text;
    }
    // Exactly one progress call is expected, carrying sub-case 3.
    EXPECT_EQ(g_progress, (std::vector<std::pair<void *, uint16_t>>{{&fake, 3}}));
}

// With free space at 0 the next write fails: the indicator turns on and the text never reaches the
// file.
TEST_F(ElkLogComponentTest, FullDeviceSetsTheIndicator) {
    IELKLog *log = create();
    CallScope scope(*booted->platform, module);
    ASSERT_EQ(IELKLOG_Init(log, "platform.elk", "Platform", ext(), nullptr, nullptr, 0), XRT_SUCCESS);
    EXPECT_FALSE(IELKLOG_IsFileSystemFull(log));
    booted->platform->files().setFreeSpace(0);
    IELKLOG_SetResult(log, 1, 1, "no room");
    EXPECT_TRUE(IELKLOG_IsFileSystemFull(log));
    EXPECT_EQ(logText().find("no room"), std::string::npos);
    IELKLOG_Release(log);
}

// A null name and a name climbing out of the module directory must both be refused, leaving no
// file behind.
TEST_F(ElkLogComponentTest, BadArgumentsAreRefusedWithoutWriting) {
    IELKLog *log = create();
    CallScope scope(*booted->platform, module);
    EXPECT_EQ(IELKLOG_Init(log, nullptr, "Platform", ext(), nullptr, nullptr, 0), XRT_EBADPARM);
    EXPECT_EQ(IELKLOG_Init(log, "../../escape.elk", "Platform", ext(), nullptr, nullptr, 0), XRT_EBADPARM);
    IELKLOG_SetResult(log, 2, 1, nullptr); // before a successful Init: nowhere to go, no crash
    // A null format gives empty text rather than a crash.
    IELKLOG_LogF(log, nullptr);
    void *other = nullptr;
    // An unknown interface ID is refused and `out` is left null.
    EXPECT_EQ(IELKLOG_QueryInterface(log, 0x12345678, &other), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(other, nullptr);
    IELKLOG_Release(log);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.elk"));
}

// ELK's own instance, never initialised, still serves the screen by reading the log planted in the
// module directory.
TEST_F(ElkLogComponentTest, ResultsScreenFollowsEvents) {
    writeFile(dir.path() / "elkmod" / "platform.elk",
              "SESSION 1\nRUN kernel - t=0 Platform\nCASE 1 t=0 Apps\nRESULT SUCCESS 1 fine\n");
    IELKLog *log = create(); // ELK's own instance: never initialised
    CallScope scope(*booted->platform, module);
    Screen &screen = booted->platform->screen();
    struct Step {
        uint16_t evt, word;
        bool handled;
        const char *shown; // a text the screen shows afterwards, or null
    };
    // Each step gives an event, its word, whether HandleEvent claims it, and a text expected on
    // screen afterwards.
    const Step steps[] = {
        {EVT_KEY, XRT_KEY_DOWN, false, nullptr}, // closed: keys are ELK's
        {ELKLOG_EVT_RESULTS, 13, true, "platform.elk: 1 passed, 0 failed"},
        {EVT_KEY, XRT_KEY_SELECT, true, "Apps PASSED"},
        {EVT_APP_RESUME, 0, true, "Apps PASSED"},
        {EVT_KEY, 0xE030, true, "platform.elk: 1 passed, 0 failed"},
        {EVT_APP_STOP, 0, true, nullptr},
        {EVT_KEY, XRT_KEY_SELECT, false, nullptr},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::to_string(s.evt) + "/" + std::to_string(s.word));
        EXPECT_EQ(IELKLOG_HandleEvent(log, s.evt, s.word, 0) != 0, s.handled);
        if (s.shown) {
            EXPECT_TRUE(screen.showsText(s.shown)) << screen.shownTextDump();
        }
    }
    IELKLOG_Release(log);
}
