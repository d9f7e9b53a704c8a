// The installed suites of a device, kept across restarts in an SQLite database in the device
// directory (jams/suites.db, see jams-format.md). One record per suite (vendor and name are
// unique); the suite's JAR lives in the file its record names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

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

class InstallStore {
public:
    explicit InstallStore(std::filesystem::path databaseFile);
    ~InstallStore();
    InstallStore(const InstallStore &) = delete;
    InstallStore &operator=(const InstallStore &) = delete;

    // Opens (creating the file and its folder when missing); false with `error` when it cannot.
    bool open(std::string &error);

    std::optional<SuiteRecord> find(const std::string &vendor, const std::string &name);
    std::optional<SuiteRecord> findById(int64_t id);
    std::vector<SuiteRecord> list();
    // Adds `record`, replacing the suite of the same vendor and name in one transaction. Its new id
    // is stored in record.id. false when the database refuses.
    bool replace(SuiteRecord &record, std::string &error);
    bool remove(int64_t id);

private:
    std::vector<SuiteRecord> query(const char *where, const std::vector<std::string> &args);
    std::filesystem::path file_;
    sqlite3 *db_ = nullptr;
};

} // namespace moss::jams
