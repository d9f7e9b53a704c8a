// The installed suites of a device, kept across restarts in an SQLite database in the device
// directory (jams/suites.db, see jams-format.md). One record per suite (vendor and name are
// unique); the suite's JAR lives in the file its record names.
//
// File moves that go with a change of records are journaled in the same transactions (table
// "pending"), so that a process killed between the database and the files leaves enough behind
// to finish or undo them when the manager next opens the store (JavaManager::recover).
#pragma once

#include "support/SqliteDatabase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moss::jams {

struct SuiteRecord {
    int64_t id = 0;
    std::string vendor, name, version;
    std::string jarFilename;     // device path of the stored JAR ("fs:/...")
    std::string contentDir;      // device folder the JAR was stored in
    std::string installationUrl; // where the suite was installed from
    std::string domain;          // protection domain
    std::string deleteProtected; // "false" unless set at install
    std::string category;        // "0" unless set at install
    std::string attributes;      // the suite's descriptor, "Name: value" lines (JAD over manifest)
    int64_t installedAt = 0;     // device time, seconds since 1970
};

// A file operation the store's records already count on and that may not have happened yet.
struct PendingMove {
    enum class Kind {
        Install, // the JAR `from` is being moved to `to` for suite `suiteId`: undone unless finished
        Remove,  // the file or folder `to` is no longer referenced: removed
    };
    int64_t id = 0;
    Kind kind = Kind::Remove;
    int64_t suiteId = 0;
    std::string from, to; // device paths
};

class InstallStore {
public:
    // Over an opened database (see core/DeviceDatabase.h); false with `error` when its tables
    // cannot be made.
    static std::unique_ptr<InstallStore> open(std::unique_ptr<support::SqliteDatabase> db, std::string &error);

    std::optional<SuiteRecord> find(const std::string &vendor, const std::string &name);
    std::optional<SuiteRecord> findById(int64_t id);
    std::vector<SuiteRecord> list();

    // One transaction: `record` replaces the suite of the same vendor and name (kept aside for an
    // undo), and the move of its JAR from `jarFrom` to record.jarFilename is journaled. The new
    // id goes to record.id, the journal entry's to `pendingId`.
    bool beginInstall(SuiteRecord &record, const std::string &jarFrom, int64_t &pendingId, std::string &error);
    // One transaction: the install is final; the replaced suite's JAR (when another file) is to
    // be removed (its journal entry's id in `removalId`, 0 when none).
    bool finishInstall(int64_t pendingId, const std::optional<std::string> &oldJar, int64_t &removalId,
                       std::string &error);
    // One transaction: the install never happened; the replaced suite is back as it was.
    bool undoInstall(const PendingMove &move, std::string &error);
    // One transaction: the suite's record goes; its JAR and data folder are to be removed.
    bool removeSuite(int64_t id, const std::vector<std::string> &files, std::vector<int64_t> &removalIds,
                     std::string &error);

    std::vector<PendingMove> pending();
    bool donePending(int64_t id);

private:
    explicit InstallStore(std::unique_ptr<support::SqliteDatabase> db) : db_(std::move(db)) {}
    std::vector<SuiteRecord> query(const char *where, const std::vector<std::string> &args);
    int64_t journal(PendingMove::Kind kind, int64_t suiteId, const std::string &from, const std::string &to);

    std::unique_ptr<support::SqliteDatabase> db_;
};

} // namespace moss::jams
