/*
 * Tests folder and message attribute parsing. They cover accepted texts and the exact stored forms
 * they produce, a table of malformed folder texts, the rule that a message needs all four fields,
 * and a seeded mutation run. That run checks that any accepted text stores a form which parses
 * back to itself.
 */
#include "MessageAttributes.h"

#include <gtest/gtest.h>

#include <random>

namespace moss::msgstore {

// These cases show that the stored form keeps the given field order, writes a bare "flags" as
// "flags=", appends a missing final ';', drops empty ";;" fields, and leaves "%2C" escaped.
TEST(MessageAttributes, FolderTextsAcceptedAndStoredInTheirOrder) {
    struct Case {
        const char *text;
        const char *stored;
    } cases[] = {
        {"flags=PROTECTED;name=FolderADF11;parentID=1;", "flags=PROTECTED;name=FolderADF11;parentID=1;"},
        {"name=FolderADF41;parentID=4;flags=", "name=FolderADF41;parentID=4;flags=;"},
        {"name=FolderADF32;parentID=3;flags;", "name=FolderADF32;parentID=3;flags=;"},
        {"flags;name=FolderADF13;parentID=1;", "flags=;name=FolderADF13;parentID=1;"},
        {"name=A;;parentID=2;;flags=READ%2CPROTECTED", "name=A;parentID=2;flags=READ%2CPROTECTED;"},
    };
    for (const Case &c : cases) {
        auto f = parseFolder(c.text);
        ASSERT_TRUE(f) << c.text;
        EXPECT_EQ(f->text, c.stored);
    }
    // A lowercase escape "%2c" still separates the two flags.
    auto f = parseFolder("name=X;parentID=7;flags=READ%2cPROTECTED");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->parentId, 7u);
    EXPECT_TRUE(hasFlag(f->flags, "PROTECTED"));
}

TEST(MessageAttributes, MalformedTextsRefused) {
    const std::string longName(10000, 'n');
    // Among these: parentID=0 is refused as zero, the 11-digit ID is too long, longName exceeds
    // kMaxValueLength, "name" has no '=', and "READ%2C" leaves an empty last flag.
    const std::string cases[] = {
        "",
        "name",
        "=",
        ";=;",
        ";;;",
        "parentID",
        "flags",
        "flag",
        "name=",
        "parentID=",
        "name=;parentID=",
        "name=;parentID=;",
        "name=FolderADF14;parentID=1;",
        "name=FolderADF15;;;",
        "name=FolderADF1;parentID=;flags=PROTECTED",
        "name=;parentID=1;flags=PROTECTED",
        "name=FolderADF12;parentI;flags=PROTECTE",
        "name=FolderADF23;parentID=2;PROTECTED=flags",
        "name=FolderADF33;parentID=3;flagsPROTECTED",
        "name=FolderADF43;parentID=4;flags=PROTECTED;flags=PROTECTED;parentID=1",
        "name=FolderADF01;parentID=0;",
        "namely=FolderUF2;parentID=2;flags;",
        "name=A;parentID=1;flags=READ%2",
        "name=A;parentID=1;flags=READ%2C",
        "name=A;parentID=x1;flags=",
        "name=A;parentID=99999999999;flags=",
        "name=" + longName + ";parentID=1;flags=",
        "name;parentID=1;flags=",
    };
    for (const auto &text : cases) EXPECT_FALSE(parseFolder(text)) << text.substr(0, 80);
}

TEST(MessageAttributes, MessageTextsNeedAllFourFields) {
    EXPECT_TRUE(parseMessage("category=SMS_CDMA;type=DELIVERY;folderID=2;flags=READ;"));
    EXPECT_TRUE(parseMessage("category=SMS_CDMA;type=SUBMIT;folderID=3;flags=;"));
    // In order, these lack flags, lack category, add an unknown name field, and give an empty
    // category.
    for (const char *bad : {"category=SMS_CDMA;type=SUBMIT;folderID=3;", "type=SUBMIT;folderID=3;flags=;",
                            "category=SMS;type=SUBMIT;folderID=3;flags=;name=x", "category=;type=S;folderID=3;flags="})
        EXPECT_FALSE(parseMessage(bad)) << bad;
}

} // namespace moss::msgstore

namespace moss::msgstore {

// Mutated texts: never a crash, and whatever is accepted is kept in a form that reads back the same.
TEST(MessageAttributes, MutatedTextsKeepTheirStoredFormStable) {
    // The message seed is there so that parseMessage also sees accepted texts. The fixed seed 17
    // makes every run apply the same edits.
    const std::string seeds[] = {"flags=READ%2CPROTECTED;name=FolderADF11;parentID=1;",
                                 "category=SMS_CDMA;type=SUBMIT;folderID=3;flags=SENT;", "name=A;parentID=2;flags"};
    // The alphabet holds field and escape characters, a space, a control byte and 0xff, so
    // mutations reach each check in the value validation.
    const std::string alphabet = ";=%2CPROTEDnamepartIDflgs019 \x01\xff";
    std::mt19937 random(17);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[round % 3];
        // Each round makes one to four edits, each chosen at random as an insert, an erase or a
        // replacement at a random position.
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            size_t at = text.empty() ? 0 : random() % text.size();
            char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0: text.insert(text.begin() + static_cast<long>(at), c); break;
            case 1:
                if (!text.empty()) text.erase(at, 1);
                break;
            default:
                if (!text.empty()) text[at] = c;
                break;
            }
        }
        if (auto f = parseFolder(text)) {
            ++accepted;
            // Parsing the stored form again must give the same stored text, so storing is stable
            // after one pass.
            auto again = parseFolder(f->text);
            ASSERT_TRUE(again) << text;
            EXPECT_EQ(again->text, f->text);
            EXPECT_EQ(again->name, f->name);
        }
        if (auto m = parseMessage(text)) {
            auto again = parseMessage(m->text);
            ASSERT_TRUE(again) << text;
            EXPECT_EQ(again->text, m->text);
        }
    }
    // This ensures that some mutated folder texts were accepted, so the round-trip checks actually
    // ran.
    EXPECT_GT(accepted, 0);
}

} // namespace moss::msgstore
