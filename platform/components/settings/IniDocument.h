// An INI-style settings document: the parsed form of a settings file (see settings-format.md).
//
// Values are addressed as "Section/Key"; keys that stand before any section are addressed by their
// bare name. Matching ignores ASCII letter case, so a hand-edited file need not match the reader's
// spelling exactly. Parsing is strict: a line that is neither blank, a comment, a section header
// nor a key assignment makes the whole document malformed, so a typo is reported instead of
// silently dropping a setting.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace moss::settings {

class IniDocument {
public:
    // Files above this size are refused: settings are small, and the limit keeps a wrong path
    // (a log, an archive) from being read whole into memory.
    static constexpr std::size_t kMaxBytes = 1 << 20;

    struct ParseError {
        int line = 0;        // 1-based line of the fault
        std::string message; // what is wrong there
    };

    // Parses `text`; on failure returns no document and fills `error`.
    static std::optional<IniDocument> parse(std::string_view text, ParseError &error);

    // The value stored under "Section/Key" (or a bare key), if any.
    const std::string *find(std::string_view key) const;
    std::size_t size() const { return values_.size(); }

private:
    static std::string normalise(std::string_view key);
    std::map<std::string, std::string> values_; // normalised key -> value
};

} // namespace moss::settings
