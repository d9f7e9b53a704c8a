// The contact and contact group stores' data, one SQLite file: cards with their lock and their
// groups, groups with their names, change tracking of the cards. Every operation runs in one
// transaction. Card texts are checked by the caller (CardFacts) before they reach this class.
//
// Results: 0, PIM_E_NOTFOUND, PIM_E_RULE (a locked card removed, a group name taken),
// PIM_E_STORAGE, 17 for a malformed group text.
#pragma once

#include "CardFacts.h"
#include "GroupText.h"

#include "support/pim/ChangeTracker.h"
#include "support/SqliteDatabase.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moss::contactstore {

class ContactDatabase {
public:
    static std::unique_ptr<ContactDatabase> open(const std::filesystem::path &file, std::string &error);
    // The same over a database already opened (a device's, see core/DeviceDatabase.h).
    static std::unique_ptr<ContactDatabase> open(std::unique_ptr<support::SqliteDatabase> db, std::string &error);

    int32_t addCard(const std::string &text, const CardFacts &facts, uint32_t &id);
    int32_t updateCard(uint32_t id, const std::string &text, const CardFacts &facts);
    int32_t removeCard(uint32_t id);
    int32_t removeAllCards();
    std::optional<std::string> card(uint32_t id);
    std::vector<uint32_t> cardsInGroup(const std::string &group);
    pimdb::ChangeSet changesSince(int64_t sequence);

    int32_t addGroup(std::string_view text, uint32_t &id);
    // Renames the group in every card that names it (each such card counts as updated).
    int32_t updateGroup(uint32_t id, std::string_view text);
    int32_t removeGroup(uint32_t id);
    int32_t removeAllGroups();
    std::optional<std::string> group(uint32_t id);
    // Texts of the groups matching the query, in ID order; nullopt for a malformed query.
    std::optional<std::vector<std::string>> searchGroups(std::string_view query);

private:
    explicit ContactDatabase(std::unique_ptr<support::SqliteDatabase> db);
    bool createSchema();
    void setGroups(uint32_t id, const std::vector<std::string> &groups);
    bool groupNameTaken(const std::string &name, uint32_t except);

    std::unique_ptr<support::SqliteDatabase> db_;
    pimdb::ChangeTracker changes_;
};

} // namespace moss::contactstore
