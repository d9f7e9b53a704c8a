// The suite's own attribute handling: taking PROTECTED out of a flag list, comparing texts.
#include "MsgFolderTest.h"

#include "TestSupport.h"
#include "testing/TestDevice.h"

#include <gtest/gtest.h>

namespace {

// Each test boots a platform on its own fixture device and gets a web-utility instance from it;
// TearDown then requires that the environment holds no live blocks, so any result the code under
// test allocates must be freed inside the test.
class MsgFolderAttributesTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        moss::newkind::testing::bindAllImports();
        // Booting has to come first, because the web utility is created through the booted
        // platform.
        booted = moss::testing::boot(moss::testing::testOptions(device.root()));
        // If creation fails, the assertion ends SetUp and `web` stays null, so TearDown skips the
        // release.
        ASSERT_EQ(booted->platform->createInstance(XRTCLSID_WEBUTIL, nullptr, reinterpret_cast<void **>(&web)), 0);
    }
    void TearDown() override
    {
        if (web) IWebUtil_Release(web);
        EXPECT_TRUE(environment.env.liveBlocks().empty());
    }
    std::string unprotect(const char *text)
    {
        char *out = nullptr;
        EXPECT_EQ(MsgFolder_Unprotect(environment.env.get(), web, text, &out), XRT_SUCCESS) << text;
        // A null result compares as the empty string, so a failed call still reaches the
        // expectation below.
        std::string result = out ? out : "";
        if (out) MOD_FREE(environment.env.get(), out);
        return result;
    }
    moss::testing::FixtureDevice device;
    std::unique_ptr<moss::testing::BootedPlatform> booted;
    moss::newkind::testing::TestEnvironment environment;
    IWebUtil *web = nullptr;
};

// The rebuilt text ends every field with ';' and gives a bare name an '=', so "flags" becomes
// "flags=;". In "READ%2CPROTECTED%2CSENT" the first form matches at 4 and is cut (15 bytes), and
// one "%2C" is put back, giving "READ%2CSENT".
TEST_F(MsgFolderAttributesTest, UnprotectTakesOutTheFirstProtectedForm)
{
    struct Case {
        const char *text, *expected;
    } cases[] = {
        {"flags=READ%2CPROTECTED;", "flags=READ;"},
        {"flags=PROTECTED", "flags=;"},
        {"flags=PROTECTED%2CREAD;name=a;", "flags=READ;name=a;"},
        {"flags=READ%2CPROTECTED%2CSENT", "flags=READ%2CSENT;"},
        {"name=x;flags=READ;parentID=2;", "name=x;flags=READ;parentID=2;"},
        {"name=PROTECTED;flags=;", "name=PROTECTED;flags=;"}, // only the flags field counts
        {"flags;name=b", "flags=;name=b;"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unprotect(c.text), c.expected) << c.text;
}

TEST_F(MsgFolderAttributesTest, CompareIgnoresOrderButNotValuesOrCounts)
{
    HostEnvironment *env = environment.env.get();
    // The texts match despite a different order, a missing trailing ';' and a bare "flags".
    EXPECT_EQ(MsgFolder_Compare(env, web, "a=1;b=2;flags=;", "flags;b=2;a=1"), XRT_SUCCESS);
    EXPECT_NE(MsgFolder_Compare(env, web, "a=1;b=2;", "a=1;b=3;"), XRT_SUCCESS);
    EXPECT_NE(MsgFolder_Compare(env, web, "a=1;", "a=1;b=2;"), XRT_SUCCESS);
    EXPECT_NE(MsgFolder_Compare(env, web, "a=1;b=2;", "a=1;c=2;"), XRT_SUCCESS);
}

} // namespace
