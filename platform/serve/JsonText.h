// The small JSON the server writes (state, lists, stream events): strings quoted and escaped, and
// an object builder that keeps the commas right. Nothing is parsed: requests come as form fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace moss::serve {

// `text` as a JSON string, quotes included; bytes below 0x20 as \u00XX.
std::string jsonString(std::string_view text);

class JsonObject {
public:
    JsonObject &text(std::string_view key, std::string_view value);
    JsonObject &number(std::string_view key, int64_t value);
    JsonObject &flag(std::string_view key, bool value);
    JsonObject &raw(std::string_view key, std::string_view json); // an array or object already written
    std::string str() const { return body_ + "}"; }

private:
    void key(std::string_view key);
    std::string body_ = "{";
};

} // namespace moss::serve
