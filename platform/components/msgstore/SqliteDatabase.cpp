/*
 * Wraps an SQLite connection and its prepared statements. A Statement that fails to prepare, bind
 * or step marks its database through noteFailure. transaction reads that mark to turn a work
 * function's 0 into the storage error, so callers need not check each statement. A Statement whose
 * preparation failed holds null, and every later call on it does nothing and answers false, 0 or
 * empty.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <system_error>

namespace moss::pimdb {

Statement::Statement(SqliteDatabase &db, const char *sql) : db_(db) {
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

Statement &Statement::bindBlob(int index, const void *data, size_t size) {
    // A zero size binds "" instead of the given pointer, so an empty body is stored as a
    // zero-length blob rather than the NULL that a null data pointer would bind.
    if (stmt_ &&
        sqlite3_bind_blob(stmt_, index, size ? data : "", static_cast<int>(size), SQLITE_TRANSIENT) != SQLITE_OK)
        db_.noteFailure();
    return *this;
}

// SQLITE_DONE ends the rows normally; any other code besides a row is recorded as a failure.
bool Statement::step() {
    if (!stmt_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) db_.noteFailure();
    return false;
}

// Steps until no row is left, for statements whose rows are not needed.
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
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    sqlite3 *db = nullptr;
    // A failure to create the directory is ignored; sqlite3_open_v2 then reports the problem. On a
    // failed open the handle may still be allocated, so its message is copied before it is closed.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "cannot open the database";
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 2000 ms for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(db, 2000);
    // The device's files live in the host's file system: a finished transaction is in the file once
    // the process has written it; waiting for the disk on every operation buys nothing here.
    sqlite3_exec(db, "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    std::unique_ptr<SqliteDatabase> out(new SqliteDatabase(db));
    // Reading the schema tells a database from any other file.
    if (!out->exec("SELECT count(*) FROM sqlite_master;")) {
        // Returning after this destroys out, whose destructor closes the handle.
        error = std::string("not a database: ") + sqlite3_errmsg(db);
        return nullptr;
    }
    return out;
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

bool SqliteDatabase::exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// BEGIN IMMEDIATE takes the write lock at the start, so no other writer can change the rows
// between the checks and the writes. Any non-zero result rolls back, a rule code as well as a
// storage error. failed_ is cleared at both ends so that a failure from outside a transaction
// cannot spill into the next one.
int32_t SqliteDatabase::transaction(const std::function<int32_t()> &work, int32_t storageError) {
    failed_ = false;
    if (!exec("BEGIN IMMEDIATE;")) return storageError;
    int32_t result = work();
    if (failed_ && result == 0) result = storageError;
    if (result == 0 && !exec("COMMIT;")) result = storageError;
    if (result != 0) exec("ROLLBACK;");
    failed_ = false;
    return result;
}

int64_t SqliteDatabase::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

} // namespace moss::pimdb
