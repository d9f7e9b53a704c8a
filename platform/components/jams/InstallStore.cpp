/*
 * Keeps the installed suites' records in SQLite and journals the file moves that go with them. An
 * install takes two transactions: beginInstall puts the new record in place, sets the old one
 * aside in "replaced" and journals the JAR move; once the file has moved, finishInstall drops that
 * entry and the kept record, while undoInstall puts the old record back instead. removeSuite drops
 * a record and journals its files for removal, and pending with donePending let the owner replay
 * and clear entries in journal order.
 */
#include "InstallStore.h"

namespace moss::jams {

namespace {

using support::Statement;

// The failure result handed to each transaction call; every body returns 0 for success, and only
// removeSuite's returns this itself. Any nonzero result is reported as failure below.
constexpr int32_t kFailed = 1;

// IF NOT EXISTS lets this run again over a store that already has some of the tables. WHERE 0
// matches no row, so "replaced" gets suites' columns after a leading pending_id and starts empty;
// a table made by CREATE TABLE ... AS keeps none of suites' key or UNIQUE constraints, so kept
// records may repeat a vendor and name that is in use again.
constexpr const char *kSchema = R"(
CREATE TABLE IF NOT EXISTS suites (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  vendor TEXT NOT NULL,
  name TEXT NOT NULL,
  version TEXT NOT NULL,
  jar_filename TEXT NOT NULL,
  content_dir TEXT NOT NULL,
  installation_url TEXT NOT NULL,
  domain TEXT NOT NULL,
  delete_protected TEXT NOT NULL,
  category TEXT NOT NULL,
  attributes TEXT NOT NULL,
  installed_at INTEGER NOT NULL,
  UNIQUE (vendor, name)
);
CREATE TABLE IF NOT EXISTS pending (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  suite_id INTEGER NOT NULL,
  from_path TEXT NOT NULL,
  to_path TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS replaced AS SELECT 0 AS pending_id, * FROM suites WHERE 0;)";

// The order that query's column indexes 0 to 11 follow; kColumns + 4 skips "id, " and gives the
// list that beginInstall inserts without an id.
constexpr const char *kColumns =
    "id, vendor, name, version, jar_filename, content_dir, installation_url, domain, delete_protected, category, "
    "attributes, installed_at";

// At most one row comes back for this file's callers: vendor with name is unique, and id is the
// key.
std::optional<SuiteRecord> first(std::vector<SuiteRecord> rows) {
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

const char *kindName(PendingMove::Kind kind) { return kind == PendingMove::Kind::Install ? "install" : "remove"; }

} // namespace

// The only way to get a store, as the constructor is private; on a null result the database goes
// with the discarded store.
std::unique_ptr<InstallStore> InstallStore::open(std::unique_ptr<support::SqliteDatabase> db, std::string &error) {
    std::unique_ptr<InstallStore> store(new InstallStore(std::move(db)));
    // "replaced" came last: a store made before it gets the journal's tables now.
    if (!store->db_->ensureSchema("replaced", [&] { return store->db_->exec(kSchema); })) {
        error = "cannot set up the install store: " + store->db_->lastError();
        return nullptr;
    }
    return store;
}

// `where` is spliced into the SQL text, so only this file's fixed fragments go there; values are
// bound as text to ?1, ?2, ... in order, and rows come in id order.
std::vector<SuiteRecord> InstallStore::query(const char *where, const std::vector<std::string> &args) {
    std::vector<SuiteRecord> out;
    Statement st(*db_, (std::string("SELECT ") + kColumns + " FROM suites " + where + " ORDER BY id").c_str());
    for (size_t i = 0; i < args.size(); ++i) st.bind(static_cast<int>(i + 1), args[i]);
    while (st.step()) {
        SuiteRecord r;
        r.id = st.integer(0);
        r.vendor = st.text(1);
        r.name = st.text(2);
        r.version = st.text(3);
        r.jarFilename = st.text(4);
        r.contentDir = st.text(5);
        r.installationUrl = st.text(6);
        r.domain = st.text(7);
        r.deleteProtected = st.text(8);
        r.category = st.text(9);
        r.attributes = st.text(10);
        r.installedAt = st.integer(11);
        out.push_back(std::move(r));
    }
    return out;
}

std::optional<SuiteRecord> InstallStore::find(const std::string &vendor, const std::string &name) {
    return first(query("WHERE vendor = ?1 AND name = ?2", {vendor, name}));
}

std::optional<SuiteRecord> InstallStore::findById(int64_t id) {
    // The id goes as text; the id column's integer affinity makes SQLite compare it as a number.
    return first(query("WHERE id = ?1", {std::to_string(id)}));
}

std::vector<SuiteRecord> InstallStore::list() { return query("", {}); }

// Called only inside the transactions below, so an entry is written together with the record
// change it belongs to; returns the new entry's id.
int64_t InstallStore::journal(PendingMove::Kind kind, int64_t suiteId, const std::string &from, const std::string &to) {
    Statement(*db_, "INSERT INTO pending (kind, suite_id, from_path, to_path) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, std::string(kindName(kind)))
        .bind(2, suiteId)
        .bind(3, from)
        .bind(4, to)
        .run();
    return db_->lastInsertId();
}

bool InstallStore::beginInstall(SuiteRecord &r, const std::string &jarFrom, int64_t &pendingId, std::string &error) {
    int32_t result = db_->transaction(
        [&] {
            // The new record has no id yet, so the entry starts with suite 0 and gets the id at
            // the end.
            pendingId = journal(PendingMove::Kind::Install, 0, jarFrom, r.jarFilename);
            // Keeps the current record of this vendor and name, if there is one, under the entry's
            // id for undoInstall.
            Statement(*db_, (std::string("INSERT INTO replaced (pending_id, ") + kColumns + ") SELECT ?1, " + kColumns +
                             " FROM suites WHERE vendor = ?2 AND name = ?3")
                                .c_str())
                .bind(1, pendingId)
                .bind(2, r.vendor)
                .bind(3, r.name)
                .run();
            // The old record must go first, as UNIQUE (vendor, name) would refuse the new one.
            Statement(*db_, "DELETE FROM suites WHERE vendor = ?1 AND name = ?2")
                .bind(1, r.vendor)
                .bind(2, r.name)
                .run();
            // With no id given, AUTOINCREMENT picks one above every id used so far, so a replaced
            // suite never keeps its old id.
            Statement ins(*db_, (std::string("INSERT INTO suites (") + (kColumns + 4) +
                                 ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
                                    .c_str());
            // In kColumns order after id; installed_at, the one integer column, is bound as ?11.
            const std::string *texts[] = {
                &r.vendor,          &r.name,   &r.version,         &r.jarFilename, &r.contentDir,
                &r.installationUrl, &r.domain, &r.deleteProtected, &r.category,    &r.attributes};
            for (int i = 0; i < 10; ++i) ins.bind(i + 1, *texts[i]);
            ins.bind(11, r.installedAt).run();
            r.id = db_->lastInsertId();
            Statement(*db_, "UPDATE pending SET suite_id = ?1 WHERE id = ?2").bind(1, r.id).bind(2, pendingId).run();
            return 0;
        },
        kFailed);
    if (result != 0) error = db_->lastError();
    return result == 0;
}

bool InstallStore::finishInstall(int64_t pendingId, const std::optional<std::string> &oldJar, int64_t &removalId,
                                 std::string &error) {
    removalId = 0;
    int32_t result = db_->transaction(
        [&] {
            Statement(*db_, "DELETE FROM replaced WHERE pending_id = ?1").bind(1, pendingId).run();
            Statement(*db_, "DELETE FROM pending WHERE id = ?1").bind(1, pendingId).run();
            // The entry carries suite 0, as the old record was already removed in beginInstall.
            if (oldJar) removalId = journal(PendingMove::Kind::Remove, 0, "", *oldJar);
            return 0;
        },
        kFailed);
    if (result != 0) error = db_->lastError();
    return result == 0;
}

bool InstallStore::undoInstall(const PendingMove &move, std::string &error) {
    int32_t result = db_->transaction(
        [&] {
            // Drops the new record by the id its entry holds, then copies back what was kept, with
            // its own id, since this column list includes id; after a first install nothing was
            // kept and the suite simply goes.
            Statement(*db_, "DELETE FROM suites WHERE id = ?1").bind(1, move.suiteId).run();
            Statement(*db_, (std::string("INSERT INTO suites (") + kColumns + ") SELECT " + kColumns +
                             " FROM replaced WHERE pending_id = ?1")
                                .c_str())
                .bind(1, move.id)
                .run();
            Statement(*db_, "DELETE FROM replaced WHERE pending_id = ?1").bind(1, move.id).run();
            Statement(*db_, "DELETE FROM pending WHERE id = ?1").bind(1, move.id).run();
            return 0;
        },
        kFailed);
    if (result != 0) error = db_->lastError();
    return result == 0;
}

bool InstallStore::removeSuite(int64_t id, const std::vector<std::string> &files, std::vector<int64_t> &removalIds,
                               std::string &error) {
    removalIds.clear();
    int32_t result = db_->transaction(
        [&] {
            Statement(*db_, "DELETE FROM suites WHERE id = ?1").bind(1, id).run();
            // No such record: nothing is journaled, and the error falls back to "no such suite"
            // when the database reports none.
            if (db_->changes() == 0) return kFailed;
            // One entry per file, each carrying the suite id; removalIds follows the order of
            // `files`.
            for (const std::string &file : files)
                removalIds.push_back(journal(PendingMove::Kind::Remove, id, "", file));
            return 0;
        },
        kFailed);
    if (result != 0) error = db_->lastError().empty() ? "no such suite" : db_->lastError();
    return result == 0;
}

std::vector<PendingMove> InstallStore::pending() {
    std::vector<PendingMove> out;
    Statement st(*db_, "SELECT id, kind, suite_id, from_path, to_path FROM pending ORDER BY id");
    while (st.step()) {
        PendingMove m;
        m.id = st.integer(0);
        // Any kind other than "install" reads back as a removal.
        m.kind = st.text(1) == "install" ? PendingMove::Kind::Install : PendingMove::Kind::Remove;
        m.suiteId = st.integer(2);
        m.from = st.text(3);
        m.to = st.text(4);
        out.push_back(std::move(m));
    }
    return out;
}

bool InstallStore::donePending(int64_t id) {
    return db_->transaction(
               [&] {
                   Statement(*db_, "DELETE FROM pending WHERE id = ?1").bind(1, id).run();
                   return 0;
               },
               kFailed) == 0;
}

} // namespace moss::jams
