// Files of one folder and nothing beyond it: the paths a request may name.
#include "serve/ConfinedPath.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace moss::serve {
namespace {

namespace fs = std::filesystem;

// Builds a device folder with one file inside it, a secret file beside the folder (and so outside
// it), a link that leads out to the secret and a link that leads in to the file.
TEST(ConfinedPath, OnlyRegularFilesInsideTheFolderAreServed) {
    support::TempFolder temp("serve-confined");
    const fs::path root = temp.path() / "device";
    fs::create_directories(root / "elkplatformtests");
    std::ofstream(root / "elkplatformtests" / "Platform.elk") << "log";
    std::ofstream(temp.path() / "secret.txt") << "secret";
    fs::create_symlink(temp.path() / "secret.txt", root / "link-out");
    fs::create_symlink(root / "elkplatformtests" / "Platform.elk", root / "link-in");

    // Covers a plain path, an inward link, a "." component, ".." at the start and in the middle,
    // an absolute path, an outward link, a folder and a missing name.
    const struct {
        const char *path;
        Confinement verdict;
    } cases[] = {
        {"elkplatformtests/Platform.elk", Confinement::Inside},
        {"link-in", Confinement::Inside},
        {"elkplatformtests/./Platform.elk", Confinement::Inside},
        {"../secret.txt", Confinement::Outside},
        {"elkplatformtests/../../secret.txt", Confinement::Outside},
        {"/etc/passwd", Confinement::Outside},
        {"link-out", Confinement::Outside},
        {"elkplatformtests", Confinement::NotFound}, // a folder is not a file
        {"missing.txt", Confinement::NotFound},
    };
    // For an Inside verdict, the resolved file handed back must itself be a regular file.
    for (const auto &c : cases) {
        const ConfinedFile found = confine(root, c.path);
        EXPECT_EQ(found.verdict, c.verdict) << c.path;
        if (c.verdict == Confinement::Inside) {
            EXPECT_TRUE(fs::is_regular_file(found.file)) << c.path;
        }
    }
    // Built with an explicit length of 3, since a C string would stop at the NUL.
    EXPECT_EQ(confine(root, std::string("a\0b", 3)).verdict, Confinement::Outside);
}

} // namespace
} // namespace moss::serve
