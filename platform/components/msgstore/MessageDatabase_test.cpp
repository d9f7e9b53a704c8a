// The message store's rules and change tracking on a real database file.
#include "MessageDatabase.h"

#include "testing/TestDevice.h"

#include <pim/PimStore.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace moss::msgstore {
namespace {

// Each test gets a fresh database file under its own temporary directory, opened in SetUp.
class MessageDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { db = openDb(); }
    // Creates the pim directory first, then opens the file. A failed open is reported with its
    // error text and yields null, so a test can reopen the same file after db.reset().
    std::unique_ptr<MessageDatabase> openDb() {
        std::filesystem::create_directories(file().parent_path());
        std::string error;
        auto d = MessageDatabase::open(file(), error);
        EXPECT_TRUE(d) << error;
        return d;
    }
    std::filesystem::path file() const { return dir.path() / "pim" / "messages.db"; }
    // Expects the add to succeed and returns the new id, or 0 when the add was refused.
    uint32_t addFolder(const std::string &text) {
        uint32_t id = 0;
        EXPECT_EQ(db->addFolder(text, id).result, 0) << text;
        return id;
    }
    testing::TempDir dir;
    std::unique_ptr<MessageDatabase> db;
};

TEST_F(MessageDatabaseTest, HierarchyRules) {
    // Builds A under INBOX and B under A, with one message in B. This gives a folder with a
    // subfolder, a folder with a message, and a message id to misuse as a folder.
    uint32_t a = addFolder("name=A;parentID=2;flags=");
    uint32_t b = addFolder("name=B;parentID=" + std::to_string(a) + ";flags=");
    uint32_t message = 0;
    ASSERT_EQ(
        db->addMessage("category=SMS;type=SUBMIT;folderID=" + std::to_string(b) + ";flags=", "x", 1, message).result,
        0);
    uint32_t id = 0;
    struct Refused {
        const char *what;
        int32_t result;
    };
    const std::string A = std::to_string(a), B = std::to_string(b), M = std::to_string(message);
    // ROOT and INBOX are refused as names under ROOT because folder rows with those names already
    // have parent 1. An empty parentID fails parsing and so reports XRT_EBADRECORD.
    std::vector<std::pair<std::string, int32_t>> adds = {
        {"name=A;parentID=2;flags=", PIM_E_RULE},     // same name under one parent
        {"name=INBOX;parentID=1;flags=", PIM_E_RULE}, // a default folder's name
        {"name=ROOT;parentID=1;flags=", PIM_E_RULE},      {"name=X;parentID=100;flags=", PIM_E_RULE}, // no such parent
        {"name=X;parentID=" + M + ";flags=", PIM_E_RULE}, // a message is no parent
        {"name=X;parentID=;flags=", XRT_EBADRECORD},
    };
    for (auto &[text, result] : adds) EXPECT_EQ(db->addFolder(text, id).result, result) << text;
    // Moving A under B is refused because B lies below A. Id 5000 gives PIM_E_NOTFOUND, the
    // message id gives XRT_EBADPARM, and an empty text on an existing folder reaches the parse
    // check.
    std::vector<std::tuple<uint32_t, std::string, int32_t>> updates = {
        {a, "name=A;parentID=" + A + ";flags=", PIM_E_RULE}, // its own parent
        {a, "name=A;parentID=" + B + ";flags=", PIM_E_RULE}, // below itself
        {a, "name=A;parentID=" + M + ";flags=", PIM_E_RULE},
        {2, "name=INBOX1;parentID=1;flags=", PIM_E_RULE}, // default folders stay as they are
        {4, "parentID=2;flags=PROTECTED;name=DRAFTS", PIM_E_RULE},
        {5000, "name=Z;parentID=1;flags=", PIM_E_NOTFOUND},
        {message, "name=Z;parentID=1;flags=", XRT_EBADPARM},
        {b, "", XRT_EBADRECORD},
    };
    for (auto &[target, text, result] : updates) EXPECT_EQ(db->updateFolder(target, text).result, result) << text;
    EXPECT_EQ(db->deleteFolder(a).result, PIM_E_RULE); // not empty
    EXPECT_EQ(db->deleteFolder(1).result, PIM_E_RULE);
    // Moving the message to INBOX with a PROTECTED flag sets its protected column. The delete that
    // follows is refused until an update without the flag clears it.
    EXPECT_EQ(db->updateMessage(message, "category=SMS;type=SUBMIT;folderID=2;flags=READ%2CPROTECTED").result, 0);
    EXPECT_EQ(db->deleteMessage(message).result, PIM_E_RULE); // protected
    EXPECT_EQ(db->updateMessage(message, "category=SMS;type=SUBMIT;folderID=2;flags=READ").result, 0);
    EXPECT_EQ(db->deleteMessage(message).result, 0);
    EXPECT_EQ(db->deleteFolder(b).result, 0);
    // A PROTECTED flag does not block deleting a non-default folder; only the default ids and
    // having children do.
    EXPECT_EQ(db->updateFolder(a, "name=A2;parentID=3;flags=PROTECTED").result, 0);
    // The stored text gains a trailing semicolon from the parsed attributes.
    EXPECT_EQ(db->item(a)->second, "name=A2;parentID=3;flags=PROTECTED;");
    EXPECT_EQ(db->deleteFolder(a).result, 0);
    EXPECT_EQ(db->deleteFolder(a).result, PIM_E_NOTFOUND);
}

TEST_F(MessageDatabaseTest, ChangesSinceStepByStep) {
    // The four default folders are the only changes since sequence 0.
    auto base = db->changesSince(0);
    EXPECT_EQ(base.added, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(base.unchanged.empty());
    auto again = db->changesSince(base.sequence);
    EXPECT_EQ(again.unchanged.size(), 4u);
    EXPECT_TRUE(again.added.empty() && again.updated.empty() && again.deleted.empty());

    uint32_t r1 = addFolder("name=R1;parentID=2;flags=");
    uint32_t r2 = addFolder("name=R2;parentID=3;flags=");
    auto step = db->changesSince(again.sequence);
    // Each successful change takes one sequence number, so two adds move the sequence by two.
    EXPECT_EQ(step.sequence, again.sequence + 2);
    EXPECT_EQ(step.added, (std::vector<uint32_t>{r1, r2}));
    EXPECT_EQ(step.unchanged.size(), 4u);

    int64_t since = step.sequence;
    EXPECT_EQ(db->updateFolder(r1, "name=R1b;parentID=2;flags=").result, 0);
    EXPECT_EQ(db->deleteFolder(r2).result, 0);
    EXPECT_EQ(db->deleteFolder(r2).result, PIM_E_NOTFOUND);
    EXPECT_EQ(db->updateFolder(5000, "name=R;parentID=2;flags=").result, PIM_E_NOTFOUND);
    step = db->changesSince(since);
    EXPECT_EQ(step.sequence, since + 2); // refused operations take no number
    EXPECT_EQ(step.updated, (std::vector<uint32_t>{r1}));
    EXPECT_EQ(step.deleted, (std::vector<uint32_t>{r2}));
    EXPECT_EQ(step.unchanged.size(), 4u);

    // Added and removed between two calls: the caller never saw it.
    since = step.sequence;
    uint32_t brief = addFolder("name=Brief;parentID=2;flags=");
    EXPECT_EQ(db->deleteFolder(brief).result, 0);
    step = db->changesSince(since);
    EXPECT_TRUE(step.added.empty() && step.deleted.empty());
}

// The sequence number survives a reopen. A file of 4096 arbitrary bytes fails the schema read that
// SqliteDatabase::open uses to tell a database from any other file.
TEST_F(MessageDatabaseTest, RestartKeepsDataAndBadFilesAreRefused) {
    uint32_t a = addFolder("name=Kept;parentID=4;flags=");
    int64_t seq = db->changesSince(0).sequence;
    db.reset();
    db = openDb();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->item(a)->second, "name=Kept;parentID=4;flags=;");
    EXPECT_EQ(db->changesSince(0).sequence, seq);
    db.reset();

    testing::writeFile(dir.path() / "corrupt.db", std::string(4096, 'x'));
    std::string error;
    EXPECT_FALSE(MessageDatabase::open(dir.path() / "corrupt.db", error));
    EXPECT_FALSE(error.empty());
}

TEST_F(MessageDatabaseTest, ReadOnlyFileRefusesWritesAndKeepsTheStore) {
    // Skipped when running as root, since root can write the file despite its permissions.
    if (geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
    uint32_t a = addFolder("name=Kept;parentID=4;flags=");
    db.reset();
    // The file is opened again after its permissions are reduced to owner read. Writes then fail
    // at the transaction as PIM_E_STORAGE, while reads still work.
    std::filesystem::permissions(file(), std::filesystem::perms::owner_read);
    db = openDb();
    ASSERT_TRUE(db);
    uint32_t id = 0;
    EXPECT_EQ(db->addFolder("name=New;parentID=4;flags=", id).result, PIM_E_STORAGE);
    EXPECT_EQ(db->deleteFolder(a).result, PIM_E_STORAGE);
    EXPECT_TRUE(db->item(a));
}

} // namespace
} // namespace moss::msgstore
