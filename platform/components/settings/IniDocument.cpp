// Parsing of INI-style settings documents (format in settings-format.md).
#include "IniDocument.h"

#include <algorithm>
#include <cctype>

namespace moss::settings {
namespace {

// Strips spaces, tabs and '\r' from both ends, so a CRLF line loses its '\r' before its first or
// last character is tested.
std::string_view trim(std::string_view s) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool isValidName(std::string_view name) {
    // '/' joins section and key, '=' and the brackets delimit them: none may appear inside a name.
    return !name.empty() && name.find_first_of("/=[]") == std::string_view::npos;
}

} // namespace

// Lower-cases ASCII letters; both stored and looked-up keys pass through here, so
// "Configuration/Num" and "configuration/NUM" meet.
std::string IniDocument::normalise(std::string_view key) {
    std::string out(key);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<IniDocument> IniDocument::parse(std::string_view text, ParseError &error) {
    auto fail = [&error](int line, std::string message) {
        error = ParseError{line, std::move(message)};
        return std::nullopt;
    };
    if (text.size() > kMaxBytes) return fail(0, "file larger than " + std::to_string(kMaxBytes) + " bytes");
    if (text.find('\0') != std::string_view::npos) return fail(0, "file contains a NUL byte");
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3); // UTF-8 byte-order mark

    IniDocument doc;
    std::string section;
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // With no '\n' left the rest is consumed, so a last line without newline is still parsed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        // Only a leading ';' or '#' marks a comment; one inside a value is kept.
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail(lineNo, "section header without closing ']'");
            // "[]" yields an empty name, which isValidName refuses.
            const std::string_view name = trim(line.substr(1, line.size() - 2));
            if (!isValidName(name)) return fail(lineNo, "bad section name");
            section = std::string(name);
            continue;
        }
        // Splits at the first '=', so "k=a=b" stores "a=b".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail(lineNo, "expected 'key = value'");
        const std::string_view key = trim(line.substr(0, eq));
        if (!isValidName(key)) return fail(lineNo, "bad key name");
        std::string_view value = trim(line.substr(eq + 1));
        // Quotes are stripped only when both ends carry one; a lone '"' stays as the value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2); // quotes keep surrounding spaces

        std::string full = section.empty() ? std::string(key) : section + "/" + std::string(key);
        // Duplicates are detected after normalising, so "k" and "K" in one section collide.
        if (!doc.values_.emplace(normalise(full), std::string(value)).second)
            return fail(lineNo, "key '" + full + "' given twice");
    }
    return doc;
}

// The pointer refers into this document's map and is null when the key is absent.
const std::string *IniDocument::find(std::string_view key) const {
    auto it = values_.find(normalise(key));
    return it == values_.end() ? nullptr : &it->second;
}

} // namespace moss::settings
