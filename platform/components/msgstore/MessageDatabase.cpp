/*
 * Keeps folders and messages as rows of one items table, told apart by kind, and enforces the
 * hierarchy rules on every write. Each public write parses its attribute text, then runs its
 * checks and its SQL inside one SqliteDatabase transaction, so a refused or failed step leaves no
 * partial change. Each write answers an Outcome that pairs the result code with the change kind
 * raised on success. Each successful write is also noted in the ChangeTracker built on the same
 * database, which changesSince reads back. kindOf, isDescendant and nameTaken are the single
 * queries that the write checks are built from.
 */
#include "MessageDatabase.h"

#include <pim/IMessageStore.h>
#include <xrt/XRTBase.h>

namespace moss::msgstore {

using support::Statement;

namespace {

// The default folders take the ids 1 to kDefaultFolderCount in this order. updateFolder and
// deleteFolder refuse any id at or below the count.
constexpr uint32_t kDefaultFolderCount = 4;
const char *const kDefaultFolders[] = {"ROOT", "INBOX", "SENT", "DRAFTS"};

} // namespace

// changes_ is built from *db_, which works only because db_ is declared before changes_ in the
// class and so is initialized first. Reordering those members would dereference an empty pointer.
MessageDatabase::MessageDatabase(std::unique_ptr<support::SqliteDatabase> db)
    : db_(std::move(db)), changes_(*db_, "items") {}

std::unique_ptr<MessageDatabase> MessageDatabase::open(const std::filesystem::path &file, std::string &error) {
    auto db = support::SqliteDatabase::open(file, error);
    return db ? open(std::move(db), error) : nullptr;
}

// Uses new rather than make_unique because the constructor is private. On schema failure the
// partly built object is dropped, and error carries the database's last error text.
std::unique_ptr<MessageDatabase> MessageDatabase::open(std::unique_ptr<support::SqliteDatabase> db,
                                                       std::string &error) {
    std::unique_ptr<MessageDatabase> out(new MessageDatabase(std::move(db)));
    if (!out->createSchema()) {
        error = "cannot set up the message database: " + out->db_->lastError();
        return nullptr;
    }
    return out;
}

bool MessageDatabase::createSchema() {
    // The setup work creates the items table (kind 1 for folders, 2 for messages) with an index on
    // parent for the child queries. It then creates the tracker's tables and inserts the default
    // folders.
    return db_->ensureSchema("items", [this] {
        if (!db_->exec("CREATE TABLE items(id INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT NULL,"
                       " parent INTEGER NOT NULL, name TEXT, attributes TEXT NOT NULL, body BLOB,"
                       " protected INTEGER NOT NULL DEFAULT 0, added_seq INTEGER, changed_seq INTEGER);"
                       "CREATE INDEX items_parent ON items(parent);") ||
            !changes_.createTables())
            return false;
        // Ids are given explicitly so ROOT is 1, and every default row has parent 1, which makes
        // ROOT its own parent. Each row is noted as added, which is why the first changesSince(0)
        // reports ids 1 to 4.
        for (uint32_t id = 1; id <= kDefaultFolderCount; ++id) {
            Statement s(*db_, "INSERT INTO items(id, kind, parent, name, attributes) VALUES(?, 1, 1, ?, ?);");
            std::string name = kDefaultFolders[id - 1];
            s.bind(1, id).bind(2, name).bind(3, "name=" + name + ";parentID=1;flags=PROTECTED;").run();
            changes_.noteAdded(id);
        }
        return true;
    });
}

// Answers nullopt when no row has the id; otherwise it casts the stored kind back to ItemKind.
std::optional<ItemKind> MessageDatabase::kindOf(uint32_t id) {
    Statement s(*db_, "SELECT kind FROM items WHERE id = ?;");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return static_cast<ItemKind>(s.integer(0));
}

// True when `candidate` is `folder` or lies below it.
bool MessageDatabase::isDescendant(uint32_t folder, uint32_t candidate) {
    // Walks up the parent chain, one query per level. Example: with a under INBOX and b under a,
    // isDescendant(a, b) reads b's parent, gets a, and returns true. After 10000 steps without
    // reaching folder or root, the chain is treated as a loop.
    for (int depth = 0; depth < 10000; ++depth) {
        if (candidate == folder) return true;
        // The root check must come before the parent lookup, because the root is its own parent
        // and the walk would otherwise repeat it until the step limit.
        if (candidate == PIM_FOLDER_ROOT) return false;
        Statement s(*db_, "SELECT parent FROM items WHERE id = ?;");
        s.bind(1, candidate);
        // A missing row ends the walk as not a descendant.
        if (!s.step()) return false;
        candidate = static_cast<uint32_t>(s.integer(0));
    }
    return true; // a loop: refuse rather than walk forever
}

// Counts only folders (kind 1) with the same name under the parent. except lets an update skip the
// folder being renamed; addFolder passes 0 so that no folder is skipped.
bool MessageDatabase::nameTaken(uint32_t parent, const std::string &name, uint32_t except) {
    Statement s(*db_, "SELECT count(*) FROM items WHERE kind = 1 AND parent = ? AND name = ? AND id != ?;");
    s.bind(1, parent).bind(2, name).bind(3, except);
    return s.step() && s.integer(0) > 0;
}

// A malformed text is refused before any transaction begins. The parent must already be a folder,
// which also rejects a message id or an absent id, since nullopt differs from Folder.
Outcome MessageDatabase::addFolder(std::string_view attributes, uint32_t &id) {
    auto folder = parseFolder(attributes);
    if (!folder) return {XRT_EBADRECORD};
    int32_t result = db_->transaction(
        [&]() -> int32_t {
            if (kindOf(folder->parentId) != ItemKind::Folder) return PIM_E_RULE;
            if (nameTaken(folder->parentId, folder->name, 0)) return PIM_E_RULE;
            Statement s(*db_, "INSERT INTO items(kind, parent, name, attributes) VALUES(1, ?, ?, ?);");
            s.bind(1, folder->parentId).bind(2, folder->name).bind(3, folder->text).run();
            // lastInsertId reads the AUTOINCREMENT id of the row just inserted, so no other insert
            // may run on this connection in between.
            id = static_cast<uint32_t>(db_->lastInsertId());
            changes_.noteAdded(id);
            return 0;
        },
        PIM_E_STORAGE);
    return {result, result == 0 ? PIM_CHANGE_ADDED : 0};
}

// The checks run in a fixed order. A missing id reports PIM_E_NOTFOUND and a message id
// XRT_EBADPARM even when the text is malformed, because the parse result is looked at only after
// those checks.
Outcome MessageDatabase::updateFolder(uint32_t id, std::string_view attributes) {
    auto folder = parseFolder(attributes);
    int32_t result = db_->transaction(
        [&]() -> int32_t {
            auto kind = kindOf(id);
            if (!kind) return PIM_E_NOTFOUND;
            if (*kind != ItemKind::Folder) return XRT_EBADPARM;
            if (!folder) return XRT_EBADRECORD;
            if (id <= kDefaultFolderCount) return PIM_E_RULE;
            // isDescendant(id, parent) is true when the new parent is the folder itself or lies
            // below it. That refuses both self-parenting and moving a folder into its own subtree.
            if (kindOf(folder->parentId) != ItemKind::Folder || isDescendant(id, folder->parentId)) return PIM_E_RULE;
            if (nameTaken(folder->parentId, folder->name, id)) return PIM_E_RULE;
            Statement s(*db_, "UPDATE items SET parent = ?, name = ?, attributes = ? WHERE id = ?;");
            s.bind(1, folder->parentId).bind(2, folder->name).bind(3, folder->text).bind(4, id).run();
            changes_.noteUpdated(id);
            return 0;
        },
        PIM_E_STORAGE);
    return {result, result == 0 ? PIM_CHANGE_UPDATED : 0};
}

// Any row whose parent is this folder blocks the delete, whether it is a message or a folder. The
// default folders are refused before the count; this matters for ROOT, which is its own parent and
// would always count itself.
Outcome MessageDatabase::deleteFolder(uint32_t id) {
    int32_t result = db_->transaction(
        [&]() -> int32_t {
            auto kind = kindOf(id);
            if (!kind) return PIM_E_NOTFOUND;
            if (*kind != ItemKind::Folder) return XRT_EBADPARM;
            if (id <= kDefaultFolderCount) return PIM_E_RULE;
            Statement children(*db_, "SELECT count(*) FROM items WHERE parent = ?;");
            children.bind(1, id);
            if (children.step() && children.integer(0) > 0) return PIM_E_RULE;
            // The removal is noted before the row is deleted, inside the same transaction.
            changes_.noteRemoved(id);
            Statement s(*db_, "DELETE FROM items WHERE id = ?;");
            s.bind(1, id).run();
            return 0;
        },
        PIM_E_STORAGE);
    return {result, result == 0 ? PIM_CHANGE_DELETED : 0};
}

// The protected column is derived from whether the parsed flags contain PROTECTED. deleteMessage
// reads that column rather than reparsing the text.
Outcome MessageDatabase::addMessage(std::string_view attributes, const void *body, size_t bodyLength, uint32_t &id) {
    auto message = parseMessage(attributes);
    if (!message) return {XRT_EBADRECORD};
    int32_t result = db_->transaction(
        [&]() -> int32_t {
            if (kindOf(message->folderId) != ItemKind::Folder) return PIM_E_RULE;
            Statement s(*db_, "INSERT INTO items(kind, parent, attributes, body, protected) VALUES(2, ?, ?, ?, ?);");
            s.bind(1, message->folderId).bind(2, message->text).bindBlob(3, body, bodyLength);
            s.bind(4, hasFlag(message->flags, "PROTECTED") ? 1 : 0).run();
            id = static_cast<uint32_t>(db_->lastInsertId());
            changes_.noteAdded(id);
            return 0;
        },
        PIM_E_STORAGE);
    return {result, result == 0 ? PIM_CHANGE_ADDED : 0};
}

// Uses the same check order as updateFolder. A message may move to any existing folder, default
// ones included. Its protected column is recomputed from the new flags, so dropping PROTECTED
// makes it deletable again. The body is left as it was.
Outcome MessageDatabase::updateMessage(uint32_t id, std::string_view attributes) {
    auto message = parseMessage(attributes);
    int32_t result = db_->transaction(
        [&]() -> int32_t {
            auto kind = kindOf(id);
            if (!kind) return PIM_E_NOTFOUND;
            if (*kind != ItemKind::Message) return XRT_EBADPARM;
            if (!message) return XRT_EBADRECORD;
            if (kindOf(message->folderId) != ItemKind::Folder) return PIM_E_RULE;
            Statement s(*db_, "UPDATE items SET parent = ?, attributes = ?, protected = ? WHERE id = ?;");
            s.bind(1, message->folderId).bind(2, message->text);
            s.bind(3, hasFlag(message->flags, "PROTECTED") ? 1 : 0).bind(4, id).run();
            changes_.noteUpdated(id);
            return 0;
        },
        PIM_E_STORAGE);
    return {result, result == 0 ? PIM_CHANGE_UPDATED : 0};
}

Outcome MessageDatabase::deleteMessage(uint32_t id) {
    int32_t result = db_->transaction(
        [&]() -> int32_t {
            // Kind and protected come from one query: a folder id gives XRT_EBADPARM and a
            // protected message gives PIM_E_RULE.
            Statement s(*db_, "SELECT kind, protected FROM items WHERE id = ?;");
            s.bind(1, id);
            if (!s.step()) return PIM_E_NOTFOUND;
            if (s.integer(0) != static_cast<int64_t>(ItemKind::Message)) return XRT_EBADPARM;
            if (s.integer(1)) return PIM_E_RULE;
            changes_.noteRemoved(id);
            Statement d(*db_, "DELETE FROM items WHERE id = ?;");
            d.bind(1, id).run();
            return 0;
        },
        PIM_E_STORAGE);
    return {result, result == 0 ? PIM_CHANGE_DELETED : 0};
}

std::optional<std::pair<ItemKind, std::string>> MessageDatabase::item(uint32_t id) {
    Statement s(*db_, "SELECT kind, attributes FROM items WHERE id = ?;");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return std::make_pair(static_cast<ItemKind>(s.integer(0)), s.text(1));
}

std::optional<std::vector<uint8_t>> MessageDatabase::body(uint32_t messageId) {
    // The kind = 2 condition makes a folder id answer nullopt, just like an absent id.
    Statement s(*db_, "SELECT body FROM items WHERE id = ? AND kind = 2;");
    s.bind(1, messageId);
    if (!s.step()) return std::nullopt;
    return s.blob(0);
}

bool MessageDatabase::children(uint32_t folderId, std::vector<uint32_t> &messages, std::vector<uint32_t> &folders) {
    if (kindOf(folderId) != ItemKind::Folder) return false;
    // Excluding folderId from its own children keeps ROOT from listing itself. Rows come back in
    // id order and are split by kind.
    Statement s(*db_, "SELECT id, kind FROM items WHERE parent = ? AND id != ? ORDER BY id;");
    s.bind(1, folderId).bind(2, folderId);
    while (s.step()) {
        auto id = static_cast<uint32_t>(s.integer(0));
        // ROOT is its own parent; INBOX, SENT and DRAFTS are listed as ROOT's subfolders.
        (s.integer(1) == static_cast<int64_t>(ItemKind::Folder) ? folders : messages).push_back(id);
    }
    return true;
}

// Delegates to the tracker; the returned sequence is the value a caller passes back next time.
pimdb::ChangeSet MessageDatabase::changesSince(int64_t sequence) { return changes_.since(sequence); }

} // namespace moss::msgstore
