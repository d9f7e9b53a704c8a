// The message store's data: folders and messages in one SQLite file, the hierarchy rules, and change
// tracking. Every operation runs in one transaction and answers a result code (0, or the codes of
// pim/PimStore.h: PIM_E_NOTFOUND, PIM_E_RULE, PIM_E_STORAGE; 17 for a malformed attribute text).
//
// Rules: folders 1 ROOT (its own parent), 2 INBOX, 3 SENT, 4 DRAFTS always exist and cannot be
// changed or deleted. A folder's parent must be an existing folder that is neither the folder itself
// nor one of its descendants; no two folders under one parent share a name. A folder with messages
// or subfolders cannot be deleted; a message flagged PROTECTED cannot be deleted.
#pragma once

#include "support/pim/ChangeTracker.h"
#include "MessageAttributes.h"
#include "support/SqliteDatabase.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moss::msgstore {

enum class ItemKind { Folder = 1, Message = 2 };

// Which change kinds an operation raised (the component turns them into signals).
struct Outcome {
    int32_t result = 0;
    int changeKind = 0; // 1 added, 2 deleted, 3 updated; 0 none
};

class MessageDatabase {
public:
    // Opens the file, creating the schema and the default folders on first use.
    static std::unique_ptr<MessageDatabase> open(const std::filesystem::path &file, std::string &error);
    // The same over a database already opened (a device's, see core/DeviceDatabase.h).
    static std::unique_ptr<MessageDatabase> open(std::unique_ptr<support::SqliteDatabase> db, std::string &error);

    Outcome addFolder(std::string_view attributes, uint32_t &id);
    Outcome updateFolder(uint32_t id, std::string_view attributes);
    Outcome deleteFolder(uint32_t id);
    Outcome addMessage(std::string_view attributes, const void *body, size_t bodyLength, uint32_t &id);
    Outcome updateMessage(uint32_t id, std::string_view attributes);
    Outcome deleteMessage(uint32_t id);

    // The kind and attribute text of an item; nullopt when there is none.
    std::optional<std::pair<ItemKind, std::string>> item(uint32_t id);
    std::optional<std::vector<uint8_t>> body(uint32_t messageId);
    // Direct children of a folder; false when it is not a folder.
    bool children(uint32_t folderId, std::vector<uint32_t> &messages, std::vector<uint32_t> &folders);
    pimdb::ChangeSet changesSince(int64_t sequence);

private:
    explicit MessageDatabase(std::unique_ptr<support::SqliteDatabase> db);
    bool createSchema();
    std::optional<ItemKind> kindOf(uint32_t id);
    bool isDescendant(uint32_t folder, uint32_t candidate);
    bool nameTaken(uint32_t parent, const std::string &name, uint32_t except);

    std::unique_ptr<support::SqliteDatabase> db_;
    pimdb::ChangeTracker changes_;
};

} // namespace moss::msgstore
