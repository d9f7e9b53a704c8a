/*
 * Tests TempFolder inside an outer TempFolder with TMPDIR pointed at it. One test checks where a
 * folder is made and that it is removed with nested contents. The other checks that keep() leaves
 * the folder and that an unusable TMPDIR is reported.
 */
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using moss::support::TempFolder;

// Sets TMPDIR for one scope.
class TmpdirAs {
public:
    explicit TmpdirAs(const fs::path &dir) {
        // Saves the old value before overwriting it, so the destructor can restore it or unset
        // TMPDIR.
        if (const char *old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpdirAs() {
        if (old_)
            setenv("TMPDIR", old_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

TEST(TempFolder, IsMadeUnderTmpdirAndRemovedWithItsContents) {
    TempFolder outer("moss-outer");
    fs::path made;
    {
        TmpdirAs tmpdir(outer.path());
        TempFolder folder("job");
        made = folder.path();
        EXPECT_EQ(made.parent_path(), outer.path());
        // rfind at position 0 returns 0 only when the name starts with "job-".
        EXPECT_EQ(made.filename().string().rfind("job-", 0), 0u);
        std::ofstream(made / "file") << "x";
        fs::create_directories(made / "sub" / "deeper");
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST(TempFolder, KeepLeavesItAndAMissingTmpdirIsReported) {
    TempFolder outer("moss-outer");
    fs::path kept;
    {
        TmpdirAs tmpdir(outer.path());
        TempFolder folder("kept");
        folder.keep();
        kept = folder.path();
    }
    // The kept folder lies inside outer, so outer's destructor still removes it.
    EXPECT_TRUE(fs::is_directory(kept));

    // mkdtemp fails in a folder that does not exist, and the error names the directory it tried.
    TmpdirAs missing(outer.path() / "no-such-folder");
    std::string error;
    EXPECT_FALSE(TempFolder::create("job", error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

} // namespace
