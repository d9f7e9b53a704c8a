#include "components/contactstore/GroupText.h"

#include <gtest/gtest.h>

namespace moss::contactstore {

TEST(GroupText, GroupsByTable) {
    struct Case {
        const char *text;
        const char *name; // null: refused
    } cases[] = {
        {"NAME=GRP1;key1=value1", "GRP1"},
        {"NAME=GRP1", "GRP1"},
        {"NAME=GRP\\;2;key1=value1", "GRP;2"},
        {"key1=value1;NAME=GRP3", "GRP3"},
        {"junk", nullptr},
        {"", nullptr},
        {"NAME=", nullptr},
        {"key1=value1", nullptr},
        {"NAME=A;NAME=B", nullptr},
        {"NAME=A;=x", nullptr},
        {"NAME=A;novalue", nullptr},
    };
    for (const Case &c : cases) {
        auto g = parseGroup(c.text);
        if (!c.name) {
            EXPECT_FALSE(g) << c.text;
        } else {
            ASSERT_TRUE(g) << c.text;
            EXPECT_EQ(g->name, c.name);
        }
    }
    EXPECT_FALSE(parseGroup("NAME=" + std::string(10000, 'n')));
}

TEST(GroupText, EscapedListsRoundTrip) {
    EXPECT_EQ(splitEscaped("GRP1;GRP2"), (std::vector<std::string>{"GRP1", "GRP2"}));
    EXPECT_EQ(splitEscaped("GRP\\;2;x\\\\y"), (std::vector<std::string>{"GRP;2", "x\\y"}));
    const std::vector<std::string> odd = {"a;b", "c\\d", "e,f", ""};
    EXPECT_EQ(splitEscaped(joinEscaped(odd)), odd);
    EXPECT_EQ(splitEscaped("trailing\\"), (std::vector<std::string>{"trailing\\"}));
}

TEST(GroupText, QueriesMatchEveryField) {
    auto g = parseGroup("NAME=GRP1;key1=value1");
    ASSERT_TRUE(g);
    for (const char *yes : {"", "NAME=GRP1", "key1=value1;NAME=GRP1"}) EXPECT_TRUE(groupMatches(*g, *parseQuery(yes))) << yes;
    for (const char *no : {"NAME=GRP2", "NAME=GRP1;key1=x"}) EXPECT_FALSE(groupMatches(*g, *parseQuery(no))) << no;
    EXPECT_FALSE(parseQuery("junk"));
}

} // namespace moss::contactstore
