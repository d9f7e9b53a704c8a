// Attribute texts: "name=value" fields separated by one character (";" in the PIM stores), and the
// "%XX" escapes values use for bytes that would otherwise end a field or a list item ("%2C" for a
// comma in a flag list). Splitting keeps values as written: escapes are undone only on request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moss::webutil {

struct Field {
    std::string_view name;
    std::string_view value;
    bool hasEquals = false; // "flags" alone has none
};

// Splits at `separator`, skipping empty segments; each field is cut at its first "=".
std::vector<Field> splitFields(std::string_view text, char separator);

// "name=value<separator>" for every field in order.
std::string buildFields(const std::vector<Field> &fields, char separator);

// Every byte outside letters, digits and "-_.~" written as "%XX" (upper-case hex).
std::string escape(std::string_view text);

// "%XX" back into its byte; nullopt for a "%" not followed by two hex digits.
std::optional<std::string> unescape(std::string_view text);

} // namespace moss::webutil
