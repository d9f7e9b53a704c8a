// A small RAII layer over one SQLite connection: prepared statements that remember a failure, and
// one transaction per store operation, so an operation that fails half-way leaves nothing behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace moss::pimdb {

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
    // Opens (creating it and its folder) the database file. Null with a reason when the file cannot
    // be opened or is not a database.
    static std::unique_ptr<SqliteDatabase> open(const std::filesystem::path &file, std::string &error);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Runs statements without results; false on an error.
    bool exec(const char *sql);
    // Runs `work` in one transaction: committed when it answers 0 and no statement failed, rolled
    // back otherwise. A statement failure (corrupt or read-only file, full disk) answers
    // `storageError`; otherwise the work's own answer.
    int32_t transaction(const std::function<int32_t()> &work, int32_t storageError);
    int64_t lastInsertId() const;

    sqlite3 *handle() { return db_; }
    void noteFailure() { failed_ = true; }
    bool failed() const { return failed_; }

private:
    explicit SqliteDatabase(sqlite3 *db) : db_(db) {}
    sqlite3 *db_;
    bool failed_ = false;
};

} // namespace moss::pimdb
