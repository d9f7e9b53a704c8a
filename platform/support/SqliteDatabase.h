// A small RAII layer over one SQLite connection, shared by the simulator's stores (the message
// store, the contact stores, the Java install store): prepared statements that remember a
// failure, and one transaction per store operation, so an operation that fails half-way leaves
// nothing behind. A write gate (the device's "full" switch) can refuse a transaction before it
// begins; the reason of the last refusal or failure is kept for the store's message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace moss::support {

class SqliteDatabase;

class Statement {
public:
    Statement(SqliteDatabase &db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, int64_t value);
    Statement &bind(int index, const std::string &text);
    Statement &bindBlob(int index, const void *data, size_t size);
    // true while a row is ready; false at the end or on an error (the database records it).
    bool step();
    // Runs to the end (for statements without rows).
    void run();
    void reset();

    int64_t integer(int column) const;
    std::string text(int column) const;
    std::vector<uint8_t> blob(int column) const;

private:
    SqliteDatabase &db_;
    sqlite3_stmt *stmt_ = nullptr;
};

class SqliteDatabase {
public:
    // Opens (creating it, not its folder) the database file. Null with a reason when the file
    // cannot be opened or is not a database.
    static std::unique_ptr<SqliteDatabase> open(const std::filesystem::path &file, std::string &error);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Asked before every transaction: a reason refuses it (nothing is written).
    using WriteGate = std::function<std::optional<std::string>()>;
    void setWriteGate(WriteGate gate) { gate_ = std::move(gate); }

    // Runs statements without results; false on an error (kept in lastError()).
    bool exec(const char *sql);
    // Runs `work` in one transaction: committed when it answers 0 and no statement failed, rolled
    // back otherwise. A refused transaction or a statement failure (corrupt or read-only file, full
    // disk) answers `storageError`; otherwise the work's own answer.
    int32_t transaction(const std::function<int32_t()> &work, int32_t storageError);
    // Makes a store's schema once: unless the table `probeTable` exists, runs `create` in one
    // transaction. false (with lastError()) when the schema is not there and cannot be made.
    bool ensureSchema(const char *probeTable, const std::function<bool()> &create);
    int64_t lastInsertId() const;
    // Rows the last statement changed.
    int changes() const;

    sqlite3 *handle() { return db_; }
    void noteFailure();
    bool failed() const { return failed_; }
    // Why the last transaction or statement failed ("" when none did).
    const std::string &lastError() const { return lastError_; }

private:
    explicit SqliteDatabase(sqlite3 *db) : db_(db) {}
    sqlite3 *db_;
    bool failed_ = false;
    std::string lastError_;
    WriteGate gate_;
};

} // namespace moss::support
