// "utconfig.dat" as the configuration reader keeps it (format: utconfig-format.md).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace moss::ut {

class UtConfigDocument {
public:
    // Parses the whole text; false (and nothing kept) with the first bad line's number and reason.
    bool parse(std::string_view text, std::string &error);
    std::optional<std::string> value(const std::string &section, const std::string &key) const;
    // The value as a 32-bit integer (decimal, or 0x hexadecimal, optionally signed); nullopt when
    // absent or not a number.
    std::optional<int32_t> integer(const std::string &section, const std::string &key) const;

private:
    std::map<std::string, std::map<std::string, std::string>> sections_; // names lower-cased
};

} // namespace moss::ut
