#include "InstallStore.h"

#include <sqlite3.h>

namespace moss::jams {

namespace {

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
);)";

constexpr const char *kColumns =
    "id, vendor, name, version, jar_filename, content_dir, installation_url, domain, delete_protected, category, "
    "attributes, installed_at";

std::string column(sqlite3_stmt *s, int i) {
    const unsigned char *t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char *>(t) : "";
}

struct Statement {
    sqlite3_stmt *s = nullptr;
    Statement(sqlite3 *db, const std::string &sql) { sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
};

} // namespace

InstallStore::InstallStore(std::filesystem::path databaseFile) : file_(std::move(databaseFile)) {}

InstallStore::~InstallStore() {
    if (db_) sqlite3_close(db_);
}

bool InstallStore::open(std::string &error) {
    if (db_) return true;
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "cannot open the install store " + file_.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "no memory");
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    char *message = nullptr;
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = std::string("cannot set up the install store: ") + (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

std::vector<SuiteRecord> InstallStore::query(const char *where, const std::vector<std::string> &args) {
    std::vector<SuiteRecord> out;
    std::string error;
    if (!open(error)) return out;
    Statement st(db_, std::string("SELECT ") + kColumns + " FROM suites " + where + " ORDER BY id");
    if (!st) return out;
    for (size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_text(st.s, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st.s) == SQLITE_ROW) {
        SuiteRecord r;
        r.id = sqlite3_column_int64(st.s, 0);
        r.vendor = column(st.s, 1);
        r.name = column(st.s, 2);
        r.version = column(st.s, 3);
        r.jarFilename = column(st.s, 4);
        r.contentDir = column(st.s, 5);
        r.installationUrl = column(st.s, 6);
        r.domain = column(st.s, 7);
        r.deleteProtected = column(st.s, 8);
        r.category = column(st.s, 9);
        r.attributes = column(st.s, 10);
        r.installedAt = sqlite3_column_int64(st.s, 11);
        out.push_back(std::move(r));
    }
    return out;
}

std::optional<SuiteRecord> InstallStore::find(const std::string &vendor, const std::string &name) {
    auto rows = query("WHERE vendor = ?1 AND name = ?2", {vendor, name});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::optional<SuiteRecord> InstallStore::findById(int64_t id) {
    auto rows = query("WHERE id = ?1", {std::to_string(id)});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::vector<SuiteRecord> InstallStore::list() { return query("", {}); }

bool InstallStore::replace(SuiteRecord &r, std::string &error) {
    if (!open(error)) return false;
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    bool ok = false;
    {
        Statement del(db_, "DELETE FROM suites WHERE vendor = ?1 AND name = ?2");
        Statement ins(db_, std::string("INSERT INTO suites (") + (kColumns + 4) +
                               ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        if (del && ins) {
            sqlite3_bind_text(del.s, 1, r.vendor.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(del.s, 2, r.name.c_str(), -1, SQLITE_TRANSIENT);
            const std::string *texts[] = {
                &r.vendor,          &r.name,   &r.version,         &r.jarFilename, &r.contentDir,
                &r.installationUrl, &r.domain, &r.deleteProtected, &r.category,    &r.attributes};
            for (int i = 0; i < 10; ++i) sqlite3_bind_text(ins.s, i + 1, texts[i]->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(ins.s, 11, r.installedAt);
            ok = sqlite3_step(del.s) == SQLITE_DONE && sqlite3_step(ins.s) == SQLITE_DONE;
        }
        if (ok)
            r.id = sqlite3_last_insert_rowid(db_);
        else
            error = sqlite3_errmsg(db_);
    }
    if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    if (error.empty()) error = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool InstallStore::remove(int64_t id) {
    std::string error;
    if (!open(error)) return false;
    Statement st(db_, "DELETE FROM suites WHERE id = ?1");
    if (!st) return false;
    sqlite3_bind_int64(st.s, 1, id);
    return sqlite3_step(st.s) == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

} // namespace moss::jams
