// The attributes of a MIDlet suite as its JAD or its JAR manifest states them, and the parser of
// both formats.
//
// JAD: one attribute per line, "Name: value". The name is one or more characters other than
// blanks, controls and ':' ; the colon is required; blanks around the value are dropped; empty
// lines are allowed. CR LF, LF and CR all end a line.
// Manifest: the same, plus continuation lines (a line starting with one blank continues the value
// of the line before, without that blank) and sections: the main section ends at the first empty
// line, and only it describes the suite.
// Both: the text must be UTF-8 (a leading byte-order mark is skipped), a name may appear only once,
// and sizes are bounded (kMaxDescriptorBytes in all, kMaxLineBytes per line).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moss::jams {

constexpr size_t kMaxDescriptorBytes = 64 * 1024;
constexpr size_t kMaxLineBytes = 8 * 1024;

class Attributes {
public:
    // Adds an attribute; false when the name is there already.
    bool add(std::string name, std::string value);
    // Sets (adds or replaces).
    void set(const std::string &name, std::string value);
    std::optional<std::string> get(const std::string &name) const;
    bool has(const std::string &name) const { return get(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>> &all() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    // "Name: value" lines, in order (the store keeps attributes in this form).
    std::string serialize() const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

enum class DescriptorKind { Jad, Manifest };

struct ParsedDescriptor {
    Attributes attributes;
    std::string error; // empty on success
    bool ok() const { return error.empty(); }
};

ParsedDescriptor parseDescriptor(std::string_view text, DescriptorKind kind);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isUtf8(std::string_view text);

} // namespace moss::jams
