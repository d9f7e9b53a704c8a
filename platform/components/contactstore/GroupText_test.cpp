/*
 * Tests the group text helpers against a table of accepted and refused texts, round trips of
 * escaped lists, query matching, and a seeded run of random edits to a valid text.
 */
#include "GroupText.h"

#include <gtest/gtest.h>

#include <random>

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
    // A 10000-character value passes the field split but exceeds the 255 limit.
    EXPECT_FALSE(parseGroup("NAME=" + std::string(10000, 'n')));
}

TEST(GroupText, EscapedListsRoundTrip) {
    EXPECT_EQ(splitEscaped("GRP1;GRP2"), (std::vector<std::string>{"GRP1", "GRP2"}));
    EXPECT_EQ(splitEscaped("GRP\\;2;x\\\\y"), (std::vector<std::string>{"GRP;2", "x\\y"}));
    const std::vector<std::string> odd = {"a;b", "c\\d", "e,f", ""};
    // The escaped characters and the empty last part survive a join followed by a split.
    EXPECT_EQ(splitEscaped(joinEscaped(odd)), odd);
    // A lone trailing backslash escapes nothing and is kept.
    EXPECT_EQ(splitEscaped("trailing\\"), (std::vector<std::string>{"trailing\\"}));
}

TEST(GroupText, QueriesMatchEveryField) {
    auto g = parseGroup("NAME=GRP1;key1=value1");
    ASSERT_TRUE(g);
    for (const char *yes : {"", "NAME=GRP1", "key1=value1;NAME=GRP1"})
        EXPECT_TRUE(groupMatches(*g, *parseQuery(yes))) << yes;
    for (const char *no : {"NAME=GRP2", "NAME=GRP1;key1=x"}) EXPECT_FALSE(groupMatches(*g, *parseQuery(no))) << no;
    // Without "=", "junk" is refused as a query as well as a group.
    EXPECT_FALSE(parseQuery("junk"));
}

} // namespace moss::contactstore

namespace moss::contactstore {

// Mutated group texts never crash; an accepted one has its one non-empty name, and escaped lists
// of any content come back as they were.
TEST(GroupText, MutatedTextsAndRandomLists) {
    const std::string alphabet = "NAME=GRP1;\\,key\x01\xff";
    // A fixed seed makes every run perform the same edits.
    std::mt19937 random(23);
    for (int round = 0; round < 20000; ++round) {
        std::string text = "NAME=GRP\\;2;key1=value1";
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            // at can equal the size; that position only inserts, appending at the end.
            size_t at = random() % (text.size() + 1);
            if (random() % 2 && at < text.size())
                text.erase(at, 1);
            else
                text.insert(text.begin() + static_cast<long>(at), alphabet[random() % alphabet.size()]);
        }
        // Whatever the edits, a text parseGroup accepts must still carry a name.
        if (auto g = parseGroup(text)) {
            EXPECT_FALSE(g->name.empty()) << text;
        }
        // One to four parts of up to five characters, drawn from an alphabet that holds the
        // separator, the escape and the comma.
        std::vector<std::string> parts(1 + random() % 4);
        for (auto &p : parts)
            for (int n = static_cast<int>(random() % 6); n > 0; --n) p.push_back(alphabet[random() % alphabet.size()]);
        EXPECT_EQ(splitEscaped(joinEscaped(parts)), parts);
    }
}

} // namespace moss::contactstore
