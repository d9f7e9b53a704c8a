/*
 * Splits separator-delimited attribute texts into name/value fields, rebuilds them, and converts
 * bytes to and from "%XX" escapes. splitFields returns views into the caller's text, so that text
 * must outlive the fields it yields. buildFields writes every field back in a single fixed shape.
 * escape and unescape invert each other over any bytes.
 */
#include "AttributeFields.h"

namespace moss::webutil {

// The loop runs while start <= size so the segment after the last separator is still seen; an
// empty text or a trailing separator gives an empty segment, which is skipped. Example: "a=b=c"
// gives name "a" and value "b=c".
std::vector<Field> splitFields(std::string_view text, char separator) {
    std::vector<Field> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view segment = text.substr(start, end - start);
        if (!segment.empty()) {
            Field field;
            size_t equals = segment.find('=');
            if (equals == std::string_view::npos) {
                field.name = segment;
            } else {
                field.name = segment.substr(0, equals);
                field.value = segment.substr(equals + 1);
                field.hasEquals = true;
            }
            fields.push_back(field);
        }
        start = end + 1;
    }
    return fields;
}

// Writes "=" and the separator after every field whatever hasEquals says, so "flags" comes back as
// "flags=", and an empty list gives an empty string.
std::string buildFields(const std::vector<Field> &fields, char separator) {
    std::string out;
    for (const Field &f : fields) {
        out.append(f.name);
        out.push_back('=');
        out.append(f.value);
        out.push_back(separator);
    }
    return out;
}

namespace {

bool plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Each other byte goes out as its high and low nibble in hex, so ',' (0x2C) becomes "%2C".
std::string escape(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (plain(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both hex digits must lie inside the text: "%2" at the end has i + 2 equal to the size
        // and is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // Either hex case is accepted: "%2c" gives 2 * 16 + 12 = 44, a comma.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

} // namespace moss::webutil
