/*
 * Wraps one SQLite connection and its prepared statements. A Statement reports every failed
 * prepare, bind or step to its database through noteFailure. transaction() then turns such a
 * failure into the caller's storage error and rolls back, even when the work itself answered 0.
 * open() and ensureSchema() build on exec() and transaction() to refuse a bad file or to create a
 * missing schema atomically.
 */
#include "support/SqliteDatabase.h"

#include <sqlite3.h>

namespace moss::support {

Statement::Statement(SqliteDatabase &db, const char *sql) : db_(db) {
    // A failed prepare leaves stmt_ null. Every later call then does nothing, and the failure is
    // already recorded for the enclosing transaction.
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        stmt_ = nullptr;
        db_.noteFailure();
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement &Statement::bind(int index, int64_t value) {
    if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.noteFailure();
    return *this;
}

Statement &Statement::bind(int index, const std::string &text) {
    if (stmt_ &&
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        db_.noteFailure();
    return *this;
}

// A zero size still passes a non-null pointer, so the column holds an empty blob and not NULL.
Statement &Statement::bindBlob(int index, const void *data, size_t size) {
    if (stmt_ &&
        sqlite3_bind_blob(stmt_, index, size ? data : "", static_cast<int>(size), SQLITE_TRANSIENT) != SQLITE_OK)
        db_.noteFailure();
    return *this;
}

bool Statement::step() {
    if (!stmt_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    // SQLITE_DONE is the normal end; any other code counts as a failure.
    if (rc != SQLITE_DONE) db_.noteFailure();
    return false;
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    if (stmt_) sqlite3_reset(stmt_);
}

int64_t Statement::integer(int column) const { return stmt_ ? sqlite3_column_int64(stmt_, column) : 0; }

std::string Statement::text(int column) const {
    if (!stmt_) return {};
    const auto *p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

std::vector<uint8_t> Statement::blob(int column) const {
    if (!stmt_) return {};
    const auto *p = static_cast<const uint8_t *>(sqlite3_column_blob(stmt_, column));
    return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, column)) : std::vector<uint8_t>();
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const std::filesystem::path &file, std::string &error) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // The handle must be closed even when the open fails.
        error = "cannot open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 2000 ms for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(db, 2000);
    // The device's files live in the host's file system: a finished transaction is in the file once
    // the process has written it, and a killed process leaves the rollback journal that the next
    // open plays back. Waiting for the disk on every operation buys nothing here.
    sqlite3_exec(db, "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    std::unique_ptr<SqliteDatabase> out(new SqliteDatabase(db));
    // Reading the schema tells a database from any other file.
    if (!out->exec("SELECT count(*) FROM sqlite_master;")) {
        error = file.string() + " is not a database: " + out->lastError();
        // Returning null destroys `out`, which closes the connection.
        return nullptr;
    }
    return out;
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

void SqliteDatabase::noteFailure() {
    failed_ = true;
    lastError_ = sqlite3_errmsg(db_);
}

bool SqliteDatabase::exec(const char *sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    lastError_ = sqlite3_errmsg(db_);
    return false;
}

int32_t SqliteDatabase::transaction(const std::function<int32_t()> &work, int32_t storageError) {
    // Clears any earlier failure so that only this transaction's statements can fail it.
    failed_ = false;
    lastError_.clear();
    if (gate_) {
        if (auto refused = gate_()) {
            lastError_ = *refused;
            return storageError;
        }
    }
    // IMMEDIATE takes the write lock up front, so a lock conflict fails here before any work runs.
    if (!exec("BEGIN IMMEDIATE;")) return storageError;
    int32_t result = work();
    // Work that answers 0 while one of its statements failed is turned into the storage error.
    if (failed_ && result == 0) result = storageError;
    if (result == 0 && !exec("COMMIT;")) result = storageError;
    if (result != 0) {
        // Keeps the first reason in case ROLLBACK itself fails and overwrites it.
        std::string why = lastError_;
        exec("ROLLBACK;");
        lastError_ = why;
    }
    failed_ = false;
    return result;
}

bool SqliteDatabase::ensureSchema(const char *probeTable, const std::function<bool()> &create) {
    Statement exists(*this, "SELECT count(*) FROM sqlite_master WHERE name = ?1;");
    exists.bind(1, std::string(probeTable));
    // A count of 1 means the table exists, so nothing is created.
    if (exists.step() && exists.integer(0) == 1) return !failed_;
    if (failed_) return false;
    // A false from create becomes 1 and fails the transaction; a failed statement inside it does
    // the same through failed_.
    return transaction([&] { return create() ? 0 : 1; }, 1) == 0;
}

int64_t SqliteDatabase::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int SqliteDatabase::changes() const { return sqlite3_changes(db_); }

} // namespace moss::support
