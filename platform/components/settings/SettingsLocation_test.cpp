// The configuration text that names a settings file: accepted forms and refused ones.
#include "SettingsLocation.h"

#include <gtest/gtest.h>

namespace moss::settings {
namespace {

// One accepted text with the owner and path it must yield.
struct ValidCase {
    const char *config;
    XRTClsId owner;
    const char *path;
};

class LocationValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(LocationValid, Parses) {
    std::string reason;
    auto loc = SettingsLocation::parse(GetParam().config, reason);
    // A refusal prints its reason, which names the faulty field.
    ASSERT_TRUE(loc) << reason;
    EXPECT_EQ(loc->owner, GetParam().owner);
    EXPECT_EQ(loc->path, GetParam().path);
}

// The three texts show order independence, optional and upper-case "0X" prefixes, and spaces plus
// a trailing ';' being ignored.
INSTANTIATE_TEST_SUITE_P(Configs, LocationValid,
                         ::testing::Values(ValidCase{"owner=0x010a45da;path=pinSettings.ini", 0x010A45DA,
                                                     "pinSettings.ini"},
                                           ValidCase{"path=a.ini;owner=010A45DA", 0x010A45DA, "a.ini"},
                                           ValidCase{" owner = 0X1 ; path = conf/a.ini ;", 0x1, "conf/a.ini"}));

class LocationRefused : public ::testing::TestWithParam<const char *> {};

// Only refusal and a non-empty reason are checked, not the reason's wording.
TEST_P(LocationRefused, GivesReason) {
    std::string reason;
    EXPECT_FALSE(SettingsLocation::parse(GetParam(), reason));
    EXPECT_FALSE(reason.empty());
}

// Refused texts cover missing, repeated, zero, over-long or non-hex owners, unknown fields, and
// paths that are empty, absolute, climbing, doubled, trailing, backslashed, colon-bearing or start
// with "./".
INSTANTIATE_TEST_SUITE_P(
    Configs, LocationRefused,
    ::testing::Values("", "owner=0x1", "path=a.ini", "owner=0x0;path=a.ini", "owner=0x123456789;path=a.ini",
                      "owner=xyz;path=a.ini", "owner=0x1;path=a.ini;owner=0x2", "owner=0x1;path=a;path=b",
                      "owner=0x1;path=a.ini;mode=rw", "owner=0x1;path", "owner=0x1;path=", "owner=0x1;path=/etc/passwd",
                      "owner=0x1;path=../other/a.ini", "owner=0x1;path=conf/../../a.ini", "owner=0x1;path=conf//a.ini",
                      "owner=0x1;path=conf/", "owner=0x1;path=..\\a.ini", "owner=0x1;path=fs:/shared/a.ini",
                      "owner=0x1;path=./a.ini"));

} // namespace
} // namespace moss::settings
