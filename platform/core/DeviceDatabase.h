// The SQLite database of a platform store (the PIM stores, the Java install store) at a device path
// such as "fs:/shared/pim/contacts.db". The file and SQLite's companion files (its rollback
// journal, write-ahead log and shared memory) pass the device's path check, so none of them is
// written through a link out of the device; a new database is refused on a full device; and every
// later transaction asks the device first, so a full device refuses the store's writes with the
// reason "the device is full".
#pragma once

#include "core/DeviceFiles.h"

#include "support/SqliteDatabase.h"

#include <memory>
#include <string>
#include <string_view>

namespace moss {

std::unique_ptr<support::SqliteDatabase> openDeviceDatabase(DeviceFiles &files, std::string_view path,
                                                            std::string &error);

} // namespace moss
