/*
 * Parses folder and message attribute texts and checks them. webutil splits the text into
 * ';'-separated fields, and fieldsOf requires each expected name exactly once. The values are then
 * checked one by one: names, categories and types must be non-empty text with no control bytes or
 * '%'; IDs must be decimal numbers from 1 to 0xFFFFFFFF; and flags form a comma list of word
 * characters after unescaping. The stored text is rebuilt from the fields as they were split, so
 * the caller's field order is kept.
 */
#include "MessageAttributes.h"

#include "components/webutil/AttributeFields.h"

#include <map>

namespace moss::msgstore {

namespace {

// The value is built in 64 bits from at most 10 digits, so "4294967295" fits and "4294967296" is
// caught by the bound below. Zero is refused. An 11-digit text such as "99999999999" fails the
// length check before any digit is read.
std::optional<uint32_t> parseId(std::string_view text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value == 0 || value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// A flag list: items separated by "%2C" (any case), each a non-empty word after unescaping.
std::optional<std::vector<std::string>> parseFlags(std::string_view text) {
    std::vector<std::string> flags;
    // An empty value, whether from a bare "flags" or from "flags=", is a valid empty list.
    if (text.empty()) return flags;
    // Unescaping turns "%2C" (either case) into ','. A broken escape such as a trailing "%2" fails
    // here.
    auto plain = webutil::unescape(text);
    if (!plain) return std::nullopt;
    size_t start = 0;
    for (;;) {
        size_t comma = plain->find(',', start);
        std::string item = plain->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // A trailing or doubled comma, as in "READ%2C", yields an empty item, and the whole list
        // is refused.
        if (item.empty() || item.size() > kMaxValueLength) return std::nullopt;
        for (char c : item)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
                return std::nullopt;
        flags.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return flags;
}

// Splits into fields and checks that exactly `names` occur, each once. `bare` may stand without "=".
std::optional<std::map<std::string, std::string>> fieldsOf(std::string_view text, const std::vector<std::string> &names,
                                                           const std::string &bare, std::string &stored) {
    auto fields = webutil::splitFields(text, ';');
    std::map<std::string, std::string> values;
    for (const auto &f : fields) {
        std::string name(f.name);
        bool known = false;
        for (const auto &n : names) known = known || n == name;
        if (!known || values.count(name)) return std::nullopt;
        // Only the field named by `bare` may lack '='. That is why "name;parentID=1;flags=" is
        // refused.
        if (!f.hasEquals && name != bare) return std::nullopt;
        values[name] = std::string(f.value);
    }
    // Unknown names and repeated names were refused above, so equal counts mean every expected
    // name occurs.
    if (values.size() != names.size()) return std::nullopt;
    // The stored text comes from `fields`, not from the map, which keeps the original order and
    // drops the empty fields that ";;" leaves.
    stored = webutil::buildFields(fields, ';');
    return values;
}

bool validValue(const std::string &value) {
    if (value.empty() || value.size() > kMaxValueLength) return false;
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == '%') return false;
    return true;
}

} // namespace

std::optional<FolderAttributes> parseFolder(std::string_view text) {
    FolderAttributes out;
    auto values = fieldsOf(text, {"name", "parentID", "flags"}, "flags", out.text);
    if (!values) return std::nullopt;
    out.name = (*values)["name"];
    if (!validValue(out.name)) return std::nullopt;
    auto parent = parseId((*values)["parentID"]);
    // Both values are parsed before either result is checked; a failure in either refuses the
    // text.
    auto flags = parseFlags((*values)["flags"]);
    if (!parent || !flags) return std::nullopt;
    out.parentId = *parent;
    out.flags = std::move(*flags);
    return out;
}

std::optional<MessageAttributes> parseMessage(std::string_view text) {
    MessageAttributes out;
    auto values = fieldsOf(text, {"category", "type", "folderID", "flags"}, "flags", out.text);
    if (!values) return std::nullopt;
    out.category = (*values)["category"];
    out.type = (*values)["type"];
    if (!validValue(out.category) || !validValue(out.type)) return std::nullopt;
    auto folder = parseId((*values)["folderID"]);
    auto flags = parseFlags((*values)["flags"]);
    if (!folder || !flags) return std::nullopt;
    out.folderId = *folder;
    out.flags = std::move(*flags);
    return out;
}

bool hasFlag(const std::vector<std::string> &flags, std::string_view flag) {
    for (const auto &f : flags)
        if (f == flag) return true;
    return false;
}

} // namespace moss::msgstore
