/*
 * Stamps each add, update and removal on one item table with the next store-wide sequence number,
 * and lists which items changed after a given number. next() bumps this table's row in the shared
 * sequence table and reads it back. The note methods write that number onto the item row, or copy
 * the row into the removed table. since() then sorts live rows by added_seq and changed_seq and
 * takes deletions from the removed table.
 */
#include "support/pim/ChangeTracker.h"

namespace moss::pimdb {

using support::Statement;

ChangeTracker::ChangeTracker(support::SqliteDatabase &db, std::string items)
    : db_(db), items_(std::move(items)), removed_(items_ + "_removed") {}

bool ChangeTracker::createTables() {
    // INSERT OR IGNORE keeps an existing counter, so running this again never resets the sequence.
    const std::string sql = "CREATE TABLE IF NOT EXISTS " + removed_ +
                            "(id INTEGER PRIMARY KEY, added_seq INTEGER, removed_seq INTEGER);"
                            "CREATE TABLE IF NOT EXISTS sequence(name TEXT PRIMARY KEY, value INTEGER);"
                            "INSERT OR IGNORE INTO sequence VALUES('" +
                            items_ + "', 0);";
    return db_.exec(sql.c_str());
}

int64_t ChangeTracker::current() {
    Statement s(db_, "SELECT value FROM sequence WHERE name = ?;");
    s.bind(1, items_);
    // Answers 0 when the table has no sequence row, as before createTables().
    return s.step() ? s.integer(0) : 0;
}

int64_t ChangeTracker::next() {
    Statement s(db_, "UPDATE sequence SET value = value + 1 WHERE name = ?;");
    s.bind(1, items_).run();
    return current();
}

void ChangeTracker::noteAdded(uint32_t id) {
    int64_t seq = next();
    // Setting changed_seq too keeps changed_seq never below added_seq.
    Statement s(db_, ("UPDATE " + items_ + " SET added_seq = ?1, changed_seq = ?1 WHERE id = ?2;").c_str());
    s.bind(1, seq).bind(2, id).run();
}

void ChangeTracker::noteUpdated(uint32_t id) {
    int64_t seq = next();
    Statement s(db_, ("UPDATE " + items_ + " SET changed_seq = ?1 WHERE id = ?2;").c_str());
    s.bind(1, seq).bind(2, id).run();
}

// Call before the row is deleted.
void ChangeTracker::noteRemoved(uint32_t id) {
    // The copy reads added_seq from the live row, so a row already deleted leaves no removal
    // record.
    int64_t seq = next();
    Statement s(db_,
                ("INSERT OR REPLACE INTO " + removed_ + " SELECT id, added_seq, ?1 FROM " + items_ + " WHERE id = ?2;")
                    .c_str());
    s.bind(1, seq).bind(2, id).run();
}

ChangeSet ChangeTracker::since(int64_t sequence) {
    ChangeSet out;
    out.sequence = current();
    Statement live(db_, ("SELECT id, added_seq, changed_seq FROM " + items_ + " ORDER BY id;").c_str());
    while (live.step()) {
        auto id = static_cast<uint32_t>(live.integer(0));
        // With sequence 5: added_seq 7 is added; added_seq 3 with changed_seq 6 is updated; 3 and
        // 4 is unchanged.
        if (live.integer(1) > sequence)
            out.added.push_back(id);
        else if (live.integer(2) > sequence)
            out.updated.push_back(id);
        else
            out.unchanged.push_back(id);
    }
    // An item both added and removed after `sequence` was never seen by the caller.
    Statement gone(db_,
                   ("SELECT id FROM " + removed_ + " WHERE removed_seq > ?1 AND added_seq <= ?1 ORDER BY id;").c_str());
    // With sequence 5: added 4, removed 8 is deleted; added 6, removed 8 is left out.
    gone.bind(1, sequence);
    while (gone.step()) out.deleted.push_back(static_cast<uint32_t>(gone.integer(0)));
    return out;
}

} // namespace moss::pimdb
