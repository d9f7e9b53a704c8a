// Group texts ("NAME=GRP1;key1=value1": fields separated by ";", "\;" a semicolon inside a value)
// and the group lists of cards ("GRP1;GRP2" in X-MOSS-GROUPS, the same escape).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moss::contactstore {

// Splits at every ";" not escaped by "\"; escapes "\;", "\\" and "\," are undone in each part.
std::vector<std::string> splitEscaped(std::string_view text);
// The inverse: parts joined by ";" with ";", "\" and "," escaped.
std::string joinEscaped(const std::vector<std::string> &parts);

struct GroupText {
    std::string name;                                        // the NAME field, unescaped
    std::vector<std::pair<std::string, std::string>> fields; // every field in order
};

// nullopt for a malformed group text: an empty one, a field without "=", no NAME or NAME twice, an
// empty name, a name or key of more than 255 characters.
std::optional<GroupText> parseGroup(std::string_view text);

// Whether the group has every "key=value" field of the query (an empty query matches every group).
bool groupMatches(const GroupText &group, const GroupText &query);
std::optional<GroupText> parseQuery(std::string_view text);

} // namespace moss::contactstore
