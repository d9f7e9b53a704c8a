/*
 * Opens the SQLite database of a platform store at a device path. It checks that the file and its
 * -journal, -wal and -shm companions all resolve for a platform write. For a new file it makes the
 * parent folder and refuses a full device, then opens the database and gives it a write gate that
 * asks the device's fullReason before each write.
 */
#include "core/DeviceDatabase.h"

namespace moss {

std::unique_ptr<support::SqliteDatabase> openDeviceDatabase(DeviceFiles &files, std::string_view path,
                                                            std::string &error) {
    std::string why;
    auto host = files.resolveForWrite(path, nullptr, DeviceFiles::Writer::Platform, &why);
    for (const char *companion : {"-journal", "-wal", "-shm"}) {
        // A refused companion clears host, so the open fails with that companion's reason in
        // `why`.
        if (!host) break;
        if (!files.resolveForWrite(std::string(path) + companion, nullptr, DeviceFiles::Writer::Platform, &why))
            host.reset();
    }
    if (!host) {
        error = "cannot use " + std::string(path) + ": " + why;
        return nullptr;
    }
    std::error_code ec;
    if (!std::filesystem::exists(*host, ec)) {
        std::string text(path);
        if (!files.makeFolders(text.substr(0, text.find_last_of('/')), why)) {
            error = "cannot make " + text + ": " + why;
            return nullptr;
        }
        if (auto full = files.fullReason()) {
            error = "cannot make " + text + ": " + *full;
            return nullptr;
        }
    }
    auto db = support::SqliteDatabase::open(*host, error);
    if (!db) return nullptr;
    DeviceFiles *device = &files;
    // The gate holds a raw pointer, so `files` must outlive the returned database.
    db->setWriteGate([device] { return device->fullReason(); });
    return db;
}

} // namespace moss
