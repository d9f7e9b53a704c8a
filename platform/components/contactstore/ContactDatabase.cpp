/*
 * Keeps contact cards and groups in an SQLite database. The cards table holds each card's text and
 * lock flag. card_groups indexes the group names each card lists, in their order. groups holds
 * group records under unique names, and a change log over cards records adds, updates and removals
 * by id. Each write runs in db_->transaction with PIM_E_STORAGE as its fallback code. Renaming a
 * group rewrites every member card's text through withGroups and logs those cards as updated.
 */
#include "ContactDatabase.h"

#include <pim/PimStore.h>
#include <xrt/XRTBase.h>

namespace moss::contactstore {

using support::Statement;

// changes_ is built from *db_, so db_ must be initialized before it, and C++ initializes members
// in declaration order.
ContactDatabase::ContactDatabase(std::unique_ptr<support::SqliteDatabase> db)
    : db_(std::move(db)), changes_(*db_, "cards") {}

// On failure this returns null with `error` set, either by the SQLite layer or by schema setup.
std::unique_ptr<ContactDatabase> ContactDatabase::open(const std::filesystem::path &file, std::string &error) {
    auto db = support::SqliteDatabase::open(file, error);
    return db ? open(std::move(db), error) : nullptr;
}

std::unique_ptr<ContactDatabase> ContactDatabase::open(std::unique_ptr<support::SqliteDatabase> db,
                                                       std::string &error) {
    std::unique_ptr<ContactDatabase> out(new ContactDatabase(std::move(db)));
    // A database whose tables cannot be made is not handed out: the caller gets null and the
    // SQLite error text.
    if (!out->createSchema()) {
        error = "cannot set up the contact database: " + out->db_->lastError();
        return nullptr;
    }
    return out;
}

bool ContactDatabase::createSchema() {
    // The lambda makes all three tables, the name index and the change log's tables; ensureSchema
    // decides whether it runs.
    return db_->ensureSchema("cards", [this] {
        return db_->exec("CREATE TABLE cards(id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL,"
                         " locked INTEGER NOT NULL, added_seq INTEGER, changed_seq INTEGER);"
                         "CREATE TABLE card_groups(card INTEGER NOT NULL, name TEXT NOT NULL, position INTEGER);"
                         "CREATE INDEX card_groups_name ON card_groups(name);"
                         "CREATE TABLE groups(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL,"
                         " text TEXT NOT NULL);") &&
               changes_.createTables();
    });
}

// Replaces every index row of the card. position is the list index, so the order is kept; an empty
// list only clears. A name listed twice gets two rows.
void ContactDatabase::setGroups(uint32_t id, const std::vector<std::string> &groups) {
    Statement clear(*db_, "DELETE FROM card_groups WHERE card = ?;");
    clear.bind(1, id).run();
    for (size_t i = 0; i < groups.size(); ++i) {
        Statement add(*db_, "INSERT INTO card_groups VALUES(?, ?, ?);");
        add.bind(1, id).bind(2, groups[i]).bind(3, static_cast<int64_t>(i)).run();
    }
}

// id is taken from lastInsertId right after the insert, before setGroups adds rows of its own.
int32_t ContactDatabase::addCard(const std::string &text, const CardFacts &facts, uint32_t &id) {
    return db_->transaction(
        [&]() -> int32_t {
            Statement s(*db_, "INSERT INTO cards(text, locked) VALUES(?, ?);");
            s.bind(1, text).bind(2, facts.locked ? 1 : 0).run();
            id = static_cast<uint32_t>(db_->lastInsertId());
            setGroups(id, facts.groups);
            changes_.noteAdded(id);
            return 0;
        },
        PIM_E_STORAGE);
}

int32_t ContactDatabase::updateCard(uint32_t id, const std::string &text, const CardFacts &facts) {
    return db_->transaction(
        [&]() -> int32_t {
            // A missing card is refused before anything is written.
            if (!card(id)) return PIM_E_NOTFOUND;
            Statement s(*db_, "UPDATE cards SET text = ?, locked = ? WHERE id = ?;");
            s.bind(1, text).bind(2, facts.locked ? 1 : 0).bind(3, id).run();
            setGroups(id, facts.groups);
            changes_.noteUpdated(id);
            return 0;
        },
        PIM_E_STORAGE);
}

int32_t ContactDatabase::removeCard(uint32_t id) {
    return db_->transaction(
        [&]() -> int32_t {
            Statement s(*db_, "SELECT locked FROM cards WHERE id = ?;");
            s.bind(1, id);
            // A missing id and a locked card are both refused before the change log or any row is
            // touched.
            if (!s.step()) return PIM_E_NOTFOUND;
            if (s.integer(0)) return PIM_E_RULE;
            // The removal is logged first, while the card's row still exists.
            changes_.noteRemoved(id);
            Statement d(*db_, "DELETE FROM cards WHERE id = ?;");
            d.bind(1, id).run();
            setGroups(id, {});
            return 0;
        },
        PIM_E_STORAGE);
}

// Empties the store, locked cards too: this is the reset of the whole store.
int32_t ContactDatabase::removeAllCards() {
    return db_->transaction(
        [&]() -> int32_t {
            // The ids are collected first so that each removal is logged. The groups table is left
            // as it is.
            std::vector<uint32_t> ids;
            Statement all(*db_, "SELECT id FROM cards ORDER BY id;");
            while (all.step()) ids.push_back(static_cast<uint32_t>(all.integer(0)));
            for (uint32_t id : ids) changes_.noteRemoved(id);
            db_->exec("DELETE FROM cards; DELETE FROM card_groups;");
            return 0;
        },
        PIM_E_STORAGE);
}

std::optional<std::string> ContactDatabase::card(uint32_t id) {
    Statement s(*db_, "SELECT text FROM cards WHERE id = ?;");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

std::vector<uint32_t> ContactDatabase::cardsInGroup(const std::string &group) {
    std::vector<uint32_t> ids;
    // DISTINCT, because a card that lists a group twice has two index rows.
    Statement s(*db_, "SELECT DISTINCT card FROM card_groups WHERE name = ? ORDER BY card;");
    s.bind(1, group);
    while (s.step()) ids.push_back(static_cast<uint32_t>(s.integer(0)));
    return ids;
}

pimdb::ChangeSet ContactDatabase::changesSince(int64_t sequence) { return changes_.since(sequence); }

// `except` leaves out the record's own id. AUTOINCREMENT ids start at 1, so 0 leaves out none.
bool ContactDatabase::groupNameTaken(const std::string &name, uint32_t except) {
    Statement s(*db_, "SELECT count(*) FROM groups WHERE name = ? AND id != ?;");
    s.bind(1, name).bind(2, except);
    return s.step() && s.integer(0) > 0;
}

int32_t ContactDatabase::addGroup(std::string_view text, uint32_t &id) {
    // Text that is not a valid group is refused before any database work.
    auto parsed = parseGroup(text);
    if (!parsed) return XRT_EBADRECORD;
    return db_->transaction(
        [&]() -> int32_t {
            // The UNIQUE column would also reject a duplicate; checking first returns PIM_E_RULE
            // for it.
            if (groupNameTaken(parsed->name, 0)) return PIM_E_RULE;
            Statement s(*db_, "INSERT INTO groups(name, text) VALUES(?, ?);");
            s.bind(1, parsed->name).bind(2, std::string(text)).run();
            id = static_cast<uint32_t>(db_->lastInsertId());
            return 0;
        },
        PIM_E_STORAGE);
}

int32_t ContactDatabase::updateGroup(uint32_t id, std::string_view text) {
    auto parsed = parseGroup(text);
    return db_->transaction(
        [&]() -> int32_t {
            Statement old(*db_, "SELECT name FROM groups WHERE id = ?;");
            old.bind(1, id);
            // An unknown id is reported before bad text, so updating a missing group with bad text
            // gives PIM_E_NOTFOUND.
            if (!old.step()) return PIM_E_NOTFOUND;
            if (!parsed) return XRT_EBADRECORD;
            const std::string oldName = old.text(0);
            if (groupNameTaken(parsed->name, id)) return PIM_E_RULE;
            Statement s(*db_, "UPDATE groups SET name = ?, text = ? WHERE id = ?;");
            s.bind(1, parsed->name).bind(2, std::string(text)).bind(3, id).run();
            // When the name is unchanged, only the group's own text changes and no card is
            // touched.
            if (oldName == parsed->name) return 0;
            // Rename cascade, e.g. Work to Office: a card listing ["Work", "Golf"] becomes
            // ["Office", "Golf"]. Its X-MOSS-GROUPS line is rewritten, its index rows are rebuilt
            // in the same order and it is logged as updated.
            for (uint32_t cardId : cardsInGroup(oldName)) {
                auto cardText = card(cardId);
                if (!cardText) continue;
                std::vector<std::string> groups;
                Statement names(*db_, "SELECT name FROM card_groups WHERE card = ? ORDER BY position;");
                names.bind(1, cardId);
                while (names.step()) groups.push_back(names.text(0) == oldName ? parsed->name : names.text(0));
                Statement u(*db_, "UPDATE cards SET text = ? WHERE id = ?;");
                u.bind(1, withGroups(*cardText, groups)).bind(2, cardId).run();
                setGroups(cardId, groups);
                changes_.noteUpdated(cardId);
            }
            return 0;
        },
        PIM_E_STORAGE);
}

int32_t ContactDatabase::removeGroup(uint32_t id) {
    return db_->transaction(
        [&]() -> int32_t {
            Statement s(*db_, "SELECT count(*) FROM groups WHERE id = ?;");
            s.bind(1, id);
            // Cards that list the removed group keep its name in their text and index.
            if (!s.step() || s.integer(0) == 0) return PIM_E_NOTFOUND;
            Statement d(*db_, "DELETE FROM groups WHERE id = ?;");
            d.bind(1, id).run();
            return 0;
        },
        PIM_E_STORAGE);
}

int32_t ContactDatabase::removeAllGroups() {
    // Only group records go; cards and their group lists stay.
    return db_->transaction([&]() -> int32_t { return db_->exec("DELETE FROM groups;") ? 0 : PIM_E_STORAGE; },
                            PIM_E_STORAGE);
}

std::optional<std::string> ContactDatabase::group(uint32_t id) {
    Statement s(*db_, "SELECT text FROM groups WHERE id = ?;");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

// Null for a query that does not parse. Stored texts are parsed again on each search, and any that
// fail to parse are skipped; matches come in id order.
std::optional<std::vector<std::string>> ContactDatabase::searchGroups(std::string_view query) {
    auto q = parseQuery(query);
    if (!q) return std::nullopt;
    std::vector<std::string> out;
    Statement s(*db_, "SELECT text FROM groups ORDER BY id;");
    while (s.step()) {
        std::string text = s.text(0);
        auto g = parseGroup(text);
        if (g && groupMatches(*g, *q)) out.push_back(text);
    }
    return out;
}

} // namespace moss::contactstore
