// JSON text (see JsonText.h).
#include "serve/JsonText.h"

#include <cstdio>

namespace moss::serve {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

void JsonObject::key(std::string_view key) {
    // body_ starts as "{" and has size 1 only before the first key, so every key after the first
    // is preceded by a comma.
    if (body_.size() > 1) body_ += ",";
    body_ += jsonString(key) + ":";
}

JsonObject &JsonObject::text(std::string_view k, std::string_view value) {
    key(k);
    body_ += jsonString(value);
    return *this;
}

JsonObject &JsonObject::number(std::string_view k, int64_t value) {
    key(k);
    body_ += std::to_string(value);
    return *this;
}

JsonObject &JsonObject::flag(std::string_view k, bool value) {
    key(k);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject &JsonObject::raw(std::string_view k, std::string_view json) {
    key(k);
    // `json` is appended unchecked, so the caller must hand in a complete JSON value.
    body_ += json;
    return *this;
}

} // namespace moss::serve
