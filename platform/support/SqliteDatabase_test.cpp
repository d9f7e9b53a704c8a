/*
 * Tests that a failed statement rolls back the whole transaction and keeps its reason, that the
 * write gate refuses before the work runs, and that a non-database file is refused with its name
 * in the error.
 */
#include "support/SqliteDatabase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using moss::support::SqliteDatabase;
using moss::support::Statement;

// Differs from 0 and from the 7 used below, so each expectation shows which path gave the answer.
constexpr int32_t kStorage = 99;

int64_t rows(SqliteDatabase &db) {
    Statement count(db, "SELECT count(*) FROM t;");
    // -1 marks a count that could not run, so it never matches a real row count.
    return count.step() ? count.integer(0) : -1;
}

std::unique_ptr<SqliteDatabase> tableIn(const moss::support::TempFolder &dir) {
    std::string error;
    auto db = SqliteDatabase::open(dir.path() / "t.db", error);
    EXPECT_TRUE(db) << error;
    if (db) EXPECT_TRUE(db->exec("CREATE TABLE t(x INTEGER);"));
    return db;
}

// A statement that fails half-way through an operation rolls the whole operation back, and the
// failure's reason is kept for the store's message.
TEST(SqliteDatabase, FailedStatementRollsTheTransactionBack) {
    moss::support::TempFolder dir("sqlite-test");
    auto db = tableIn(dir);
    ASSERT_TRUE(db);
    int32_t result = db->transaction(
        [&] {
            // This insert succeeds on its own; only the failure that follows undoes it.
            Statement(*db, "INSERT INTO t VALUES(1);").run();
            // Fails at prepare and records the failure, even though the work still answers 0.
            Statement(*db, "INSERT INTO no_such_table VALUES(2);").run();
            return 0;
        },
        kStorage);
    EXPECT_EQ(result, kStorage);
    EXPECT_NE(db->lastError().find("no_such_table"), std::string::npos) << db->lastError();
    EXPECT_EQ(db->transaction([&] { return 7; }, kStorage), 7); // the work's own refusal passes through
    // No rows: the first insert was rolled back, and the transaction answering 7 committed
    // nothing.
    EXPECT_EQ(rows(*db), 0);
}

// A closed write gate (a full device) refuses the transaction before anything is written.
TEST(SqliteDatabase, WriteGateRefusesTransactionsWithItsReason) {
    moss::support::TempFolder dir("sqlite-test");
    auto db = tableIn(dir);
    ASSERT_TRUE(db);
    bool full = true;
    db->setWriteGate([&]() -> std::optional<std::string> {
        if (full) return std::string("the device is full");
        return std::nullopt;
    });
    bool ran = false;
    auto insert = [&] {
        ran = true;
        Statement(*db, "INSERT INTO t VALUES(1);").run();
        return 0;
    };
    EXPECT_EQ(db->transaction(insert, kStorage), kStorage);
    // The gate is asked before BEGIN, so the work never starts.
    EXPECT_FALSE(ran);
    EXPECT_EQ(db->lastError(), "the device is full");
    full = false;
    EXPECT_EQ(db->transaction(insert, kStorage), 0);
    EXPECT_EQ(rows(*db), 1);
    // A new transaction clears the reason left by the refusal.
    EXPECT_EQ(db->lastError(), "");
}

TEST(SqliteDatabase, AFileThatIsNotADatabaseIsRefusedByName) {
    moss::support::TempFolder dir("sqlite-test");
    {
        std::FILE *f = std::fopen((dir.path() / "junk.db").c_str(), "wb");
        ASSERT_TRUE(f);
        // Bytes without SQLite's header, so the schema read in open() fails.
        std::string junk(4096, 'x');
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    std::string error;
    EXPECT_FALSE(SqliteDatabase::open(dir.path() / "junk.db", error));
    EXPECT_NE(error.find("junk.db"), std::string::npos) << error;
}

} // namespace
