// The attribute texts of folders and messages: which fields each needs, what their values may be,
// and the text the store keeps (every field rebuilt as "name=value;" in the order given).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moss::msgstore {

struct FolderAttributes {
    std::string name;
    uint32_t parentId = 0;
    std::vector<std::string> flags;
    std::string text; // as stored
};

struct MessageAttributes {
    std::string category;
    std::string type;
    uint32_t folderId = 0;
    std::vector<std::string> flags;
    std::string text;
};

// Longest name, category or type the store accepts.
inline constexpr size_t kMaxValueLength = 255;

// nullopt for a malformed text: an unknown, missing or doubled field, an empty name, an ID that is
// not a positive decimal number, a flag list with a broken escape or an empty flag.
std::optional<FolderAttributes> parseFolder(std::string_view text);
std::optional<MessageAttributes> parseMessage(std::string_view text);

bool hasFlag(const std::vector<std::string> &flags, std::string_view flag);

} // namespace moss::msgstore
