// The contact stores on a real database file and the platform's vObject parser: malformed cards,
// locked cards, group renames reaching the cards, change tracking, restart.
#include "CardFacts.h"
#include "ContactDatabase.h"

#include "testing/TestDevice.h"

#include <pim/PimStore.h>

#include <gtest/gtest.h>

namespace moss::contactstore {
namespace {

// The group list holds two names; the escaped semicolon makes the second one "GRP;2" rather than a
// third group.
const std::string kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Casey\r\nN:a;b;c;d\r\n"
                          "X-MOSS-GROUPS:GRP1;GRP\\;2\r\nEND:VCARD\r\n";
// X-MOSS-LOCKED:yes makes the parser report the card as locked, which keeps removeCard from
// deleting it.
const std::string kLocked = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Lee\r\nN:e;f;;;\r\nX-MOSS-LOCKED:yes\r\nEND:VCARD\r\n";

class ContactDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The platform is booted before the database opens, because add and the tests parse cards
        // through its vObject parser.
        booted = testing::boot(testing::testOptions(device.root()));
        db = openDb();
    }
    std::unique_ptr<ContactDatabase> openDb() {
        std::string error;
        // Each open of this file sees what earlier opens stored, which the restart test relies on.
        auto d = ContactDatabase::open(device.root() / "contacts.db", error);
        // EXPECT rather than ASSERT, since a fatal assertion cannot return a value; a failure
        // prints the open error.
        EXPECT_TRUE(d) << error;
        return d;
    }
    // Parses the text first, as ContactDatabase expects checked facts, then stores it and returns
    // the ID addCard gave.
    uint32_t add(const std::string &text) {
        CardFacts facts;
        EXPECT_EQ(readCard(*booted->platform, text, facts), 0) << text;
        uint32_t id = 0;
        EXPECT_EQ(db->addCard(text, facts, id), 0);
        return id;
    }
    testing::FixtureDevice device;
    std::unique_ptr<testing::BootedPlatform> booted;
    std::unique_ptr<ContactDatabase> db;
};

TEST_F(ContactDatabaseTest, CardsAreReadThroughTheParser) {
    CardFacts facts;
    ASSERT_EQ(readCard(*booted->platform, kCard, facts), 0);
    EXPECT_FALSE(facts.locked);
    EXPECT_EQ(facts.groups, (std::vector<std::string>{"GRP1", "GRP;2"}));
    ASSERT_EQ(readCard(*booted->platform, kLocked, facts), 0);
    EXPECT_TRUE(facts.locked);
    // Empty text, raw bytes (sized so the embedded zero byte is kept), a card without END, a
    // calendar, two cards in one text and plain words must all be refused.
    const std::string bad[] = {"",
                               std::string("\x01\x02\xff\0BEGIN", 9),
                               "BEGIN:VCARD\r\nFN:x\r\n",
                               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n",
                               kCard + kCard,
                               "hello"};
    for (const auto &text : bad) EXPECT_EQ(readCard(*booted->platform, text, facts), XRT_EBADRECORD) << text;
}

TEST_F(ContactDatabaseTest, LockedCardsStayUntilUnlocked) {
    uint32_t id = add(kLocked);
    EXPECT_EQ(db->removeCard(id), PIM_E_RULE);
    CardFacts facts;
    ASSERT_EQ(readCard(*booted->platform, kCard, facts), 0);
    // Storing the unlocked text over the locked card drops its lock, so the next removal succeeds.
    EXPECT_EQ(db->updateCard(id, kCard, facts), 0);
    EXPECT_EQ(db->removeCard(id), 0);
    EXPECT_EQ(db->removeCard(id), PIM_E_NOTFOUND);
    EXPECT_EQ(db->updateCard(5000, kCard, facts), PIM_E_NOTFOUND);
}

TEST_F(ContactDatabaseTest, RenamingAGroupRewritesTheCardsThatNameIt) {
    uint32_t card = add(kCard);
    uint32_t group = 0;
    ASSERT_EQ(db->addGroup("NAME=GRP1;key1=value1", group), 0);
    uint32_t other = 0;
    EXPECT_EQ(db->addGroup("NAME=GRP1", other), PIM_E_RULE);
    EXPECT_EQ(db->addGroup("junk", other), XRT_EBADRECORD);
    // The current sequence, so the later query reports only what the rename changed.
    int64_t before = db->changesSince(0).sequence;
    ASSERT_EQ(db->updateGroup(group, "NAME=GRPNEW"), 0);
    EXPECT_EQ(db->cardsInGroup("GRPNEW"), std::vector<uint32_t>{card});
    EXPECT_TRUE(db->cardsInGroup("GRP1").empty());
    CardFacts facts;
    ASSERT_EQ(readCard(*booted->platform, *db->card(card), facts), 0);
    EXPECT_EQ(facts.groups, (std::vector<std::string>{"GRPNEW", "GRP;2"}));
    // The card rewritten by the rename counts as updated.
    EXPECT_EQ(db->changesSince(before).updated, std::vector<uint32_t>{card});
    EXPECT_EQ(db->searchGroups("NAME=GRP1")->size(), 0u);
    EXPECT_EQ(db->searchGroups("")->size(), 1u);
}

TEST_F(ContactDatabaseTest, RemoveAllIsTrackedAndRestartKeepsCards) {
    uint32_t a = add(kCard);
    uint32_t b = add(kLocked);
    int64_t since = db->changesSince(0).sequence;
    ASSERT_EQ(db->removeAllCards(), 0);
    auto changes = db->changesSince(since);
    EXPECT_EQ(changes.deleted, (std::vector<uint32_t>{a, b}));
    // Both cards go, the locked one too, and the sequence moves on once per deleted card: 2 here.
    EXPECT_EQ(changes.sequence, since + 2);
    uint32_t c = add(kCard);
    db.reset();
    // Reopens the same file after the old object has closed it.
    db = openDb();
    EXPECT_EQ(*db->card(c), kCard);
    // Only the card added after the removals is reported as added; a and b were deleted.
    EXPECT_EQ(db->changesSince(0).added, std::vector<uint32_t>{c});
}

TEST(CardText, GroupLineReplacedWithItsContinuation) {
    const std::string card = "BEGIN:VCARD\r\nX-MOSS-GROUPS:A;\r\n B\r\nFN:x\r\nEND:VCARD\r\n";
    // The folded line, continuation included, is replaced by one line with the new escaped list;
    // an empty list drops the line.
    EXPECT_EQ(withGroups(card, {"C", "D;E"}), "BEGIN:VCARD\r\nX-MOSS-GROUPS:C;D\\;E\r\nFN:x\r\nEND:VCARD\r\n");
    EXPECT_EQ(withGroups(card, {}), "BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n");
}

} // namespace
} // namespace moss::contactstore
