/*
 * Parses an INI-style configuration text into sections of keys, lower-casing both names, and reads
 * values back case-insensitively. parse walks the text line by line into a new map and replaces
 * the kept sections only when every line is valid, so a failed parse keeps the earlier content.
 * integer builds on value and turns the text into a 32-bit number with strtoll.
 */
#include "UtConfig.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace moss::ut {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

bool UtConfigDocument::parse(std::string_view text, std::string &error) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string current;
    size_t lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        // Lines split on '\n' only; a trailing '\r' goes with trim because isspace counts it. With
        // no newline left, substr takes the rest and the text empties, ending the loop.
        size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A comment must start the line; in "a=1 # x" the value is "1 # x".
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            // "[" alone fails because its last character is not ']', and "[]" or "[ ]" fail
            // because the name trims to empty.
            if (line.back() != ']' || trim(line.substr(1, line.size() - 2)).empty()) {
                error = "line " + std::to_string(lineNo) + ": a section needs a name in [ ]";
                return false;
            }
            current = lower(trim(line.substr(1, line.size() - 2)));
            // Creates the section even when no key follows, so an empty section exists in the map.
            sections[current];
            continue;
        }
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || trim(line.substr(0, eq)).empty()) {
            error = "line " + std::to_string(lineNo) + ": expected key=value";
            return false;
        }
        if (current.empty()) {
            error = "line " + std::to_string(lineNo) + ": a key outside any section";
            return false;
        }
        // A repeated key overwrites the earlier value, and a repeated section adds to the same
        // map.
        sections[current][lower(trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
    }
    sections_ = std::move(sections);
    return true;
}

std::optional<std::string> UtConfigDocument::value(const std::string &section, const std::string &key) const {
    auto s = sections_.find(lower(section));
    if (s == sections_.end()) return std::nullopt;
    auto k = s->second.find(lower(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

std::optional<int32_t> UtConfigDocument::integer(const std::string &section, const std::string &key) const {
    auto v = value(section, key);
    // An empty value is refused here because strtoll on "" returns 0 with end already at the
    // terminator, which would pass as 0.
    if (!v || v->empty()) return std::nullopt;
    errno = 0;
    char *end = nullptr;
    // Base 0 lets strtoll read "0x10" as 16, a sign, and a leading 0 as octal, so "010" gives 8.
    long long n = std::strtoll(v->c_str(), &end, 0);
    // Text after the number fails through *end; "99999999999" fits a long long but exceeds
    // INT32_MAX, so it gives nullopt rather than a wrapped value.
    if (errno || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    return int32_t(n);
}

} // namespace moss::ut
