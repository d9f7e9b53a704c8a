// Tests of the results screen: what it lists and how keys move through it.
#include "ResultsScreen.h"

#include <xrt/IShell.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace moss;
using namespace moss::elklog;
namespace fs = std::filesystem;

class ResultsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("elk-results-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        // Only session 2 is listed, so its pass and its failure are counted, and session 1's
        // failed Old case is not.
        write("platform.elk", "SESSION 1\nRUN kernel - t=0 Platform\nCASE 1 t=0 Old\nRESULT FAILED 1 x\n"
                              "SESSION 2\nRUN kernel - t=0 Platform\n"
                              "CASE 1 t=0 Apps\nSTART 1 Applications\nRESULT SUCCESS 1 fine\n"
                              "CASE 2 t=1 Exts\nRESULT FAILED 1 Err = 3\n");
        write("vobject.elk", "SESSION 1\nRUN kernel - t=0 vObject\nCASE 1 t=0 Parse\nRESULT SUCCESS 1\n");
        // Open must skip this file because of its extension.
        write("notes.txt", "not a log");
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const char *name, const char *text) { std::ofstream(dir / name) << text; }

    fs::path dir;
    Screen screen{176, 220};
    ResultsScreen results;
};

TEST_F(ResultsScreenTest, KeysWalkFromLogsToCasesToLines) {
    results.open(screen, dir);
    EXPECT_EQ(results.title(), "Results");
    EXPECT_EQ(results.rows(),
              (std::vector<std::string>{"platform.elk: 1 passed, 1 failed", "vobject.elk: 1 passed, 0 failed"}));
    EXPECT_TRUE(screen.showsText("platform.elk: 1 passed, 1 failed"));

    struct Step {
        uint16_t key;
        bool handled;
        std::string title;
        int selection;
    };
    // Each step presses a key and then checks the handled flag, the title and the selection. The
    // walk goes from the logs to the cases of platform.elk, then to the lines of Exts, and back up
    // until the screen closes with an empty title.
    const Step steps[] = {
        {XRT_KEY_UP, true, "Results", 1},                                                  // wraps to the last log
        {XRT_KEY_DOWN, true, "Results", 0},      {XRT_KEY_SELECT, true, "Platform #2", 0}, // the latest session only
        {XRT_KEY_DOWN, true, "Platform #2", 1},  {XRT_KEY_SELECT, true, "Exts FAILED", 0},
        {XRT_KEY_LEFT, false, "Exts FAILED", 0},                         // not the screen's key
        {0xE030, true, "Platform #2", 1},                                // CLR goes back to the case it came from
        {XRT_KEY_CLR, true, "Results", 0},       {0xE030, false, "", 0}, // CLR at the top: closed, left to ELK
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::to_string(s.key) + " -> " + s.title);
        EXPECT_EQ(results.handleKey(screen, s.key), s.handled);
        EXPECT_EQ(results.title(), s.title);
        EXPECT_EQ(results.selection(), s.selection);
    }
    EXPECT_FALSE(results.isOpen());
}

TEST_F(ResultsScreenTest, CaseLinesAndVerdicts) {
    results.open(screen, dir);
    results.handleKey(screen, XRT_KEY_SELECT);
    EXPECT_EQ(results.rows(), (std::vector<std::string>{"Apps PASSED", "Exts FAILED"}));
    results.handleKey(screen, XRT_KEY_SELECT);
    // These are the lines of the first case, Apps, as the log reader renders its START and RESULT
    // records.
    EXPECT_EQ(results.rows(), (std::vector<std::string>{"#1 Applications", "SUCCESS fine"}));
    EXPECT_TRUE(screen.showsText("SUCCESS fine"));
}

TEST_F(ResultsScreenTest, EmptyDirectoryShowsNoResults) {
    fs::path empty = dir / "empty";
    fs::create_directories(empty);
    results.open(screen, empty);
    EXPECT_EQ(results.rows(), std::vector<std::string>{"No results"});
    // On an empty list, select and down are still consumed, and the screen stays on the list of
    // logs.
    EXPECT_TRUE(results.handleKey(screen, XRT_KEY_SELECT)); // nothing to open: stays
    EXPECT_EQ(results.title(), "Results");
    EXPECT_TRUE(results.handleKey(screen, XRT_KEY_DOWN));
}
