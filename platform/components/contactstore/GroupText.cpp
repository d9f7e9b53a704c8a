/*
 * Splits and joins semicolon-separated lists with backslash escapes, and builds the group and
 * query parsers on that split: each part becomes a key=value field, and matching compares those
 * fields.
 */
#include "GroupText.h"

namespace moss::contactstore {

namespace {
constexpr size_t kMaxLength = 255;
}

std::vector<std::string> splitEscaped(std::string_view text) {
    // Starts with one empty part, so "" gives {""} and "a;" gives {"a", ""}.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash before any other character, or at the very end, stays as a literal
        // backslash.
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == ';' || next == '\\' || next == ',') {
                parts.back().push_back(next);
                ++i;
                continue;
            }
        }
        if (c == ';')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

std::string joinEscaped(const std::vector<std::string> &parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back(';');
        for (char c : parts[i]) {
            if (c == ';' || c == '\\' || c == ',') out.push_back('\\');
            out.push_back(c);
        }
    }
    return out;
}

std::optional<GroupText> parseQuery(std::string_view text) {
    GroupText out;
    // No fields at all: the empty query matches every group.
    if (text.empty()) return out;
    for (const std::string &part : splitEscaped(text)) {
        // Empty parts are skipped, so "NAME=A;" parses like "NAME=A".
        if (part.empty()) continue;
        size_t eq = part.find('=');
        // eq is the key's length; a missing "=", an empty key, or a key or value over 255
        // characters refuses the whole text.
        if (eq == std::string::npos || eq == 0 || eq > kMaxLength || part.size() - eq - 1 > kMaxLength)
            return std::nullopt;
        out.fields.emplace_back(part.substr(0, eq), part.substr(eq + 1));
        // A later NAME overwrites an earlier one; parseGroup refuses texts with two.
        if (out.fields.back().first == "NAME") out.name = out.fields.back().second;
    }
    return out;
}

std::optional<GroupText> parseGroup(std::string_view text) {
    auto group = parseQuery(text);
    if (!group || group->fields.empty()) return std::nullopt;
    int names = 0;
    for (const auto &[key, value] : group->fields)
        if (key == "NAME") ++names;
    if (names != 1 || group->name.empty()) return std::nullopt;
    return group;
}

bool groupMatches(const GroupText &group, const GroupText &query) {
    for (const auto &want : query.fields) {
        bool found = false;
        // Fields compare as whole key and value pairs, in any order.
        for (const auto &have : group.fields) found = found || have == want;
        if (!found) return false;
    }
    return true;
}

} // namespace moss::contactstore
