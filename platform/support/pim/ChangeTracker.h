// Change tracking by a store-wide sequence number, kept in the store's own database: every add,
// update and removal takes the next number; items remember when they were added and last changed,
// removals are kept with their number. Works on any table with columns id, added_seq, changed_seq.
#pragma once

#include "support/SqliteDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace moss::pimdb {

struct ChangeSet {
    std::vector<uint32_t> added, updated, deleted, unchanged;
    int64_t sequence = 0;
};

class ChangeTracker {
public:
    // `items` is the table of live items; its removals go to "<items>_removed".
    ChangeTracker(support::SqliteDatabase &db, std::string items);
    // Creates the tracker's tables (inside the caller's schema set-up).
    bool createTables();
    int64_t current();
    // Takes the next number (inside the caller's transaction).
    int64_t next();
    void noteAdded(uint32_t id);
    void noteUpdated(uint32_t id);
    void noteRemoved(uint32_t id);
    ChangeSet since(int64_t sequence);

private:
    support::SqliteDatabase &db_;
    std::string items_;
    std::string removed_;
};

} // namespace moss::pimdb
