// Parsing of the settings service's configuration text.
#include "SettingsLocation.h"

#include <cctype>

namespace moss::settings {
namespace {

constexpr std::size_t kMaxPath = 255;

// Trims spaces and tabs only; a '\r' stays part of the field.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<XRTClsId> parseClassId(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    // Eight hex digits at most, so "0x123456789" is refused while "0x1" and "010A45DA" pass.
    if (text.empty() || text.size() > 8) return std::nullopt;
    XRTClsId value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        // E.g. "1a": 0*16+1 = 1, then 1*16+10 = 26.
        value = value * 16 + static_cast<XRTClsId>(digit);
    }
    return value;
}

// Walks the path one '/'-separated component at a time; e.g. "conf/a.ini" checks "conf", then
// "a.ini", and stops at the last one.
bool isContainedPath(std::string_view path) {
    if (path.empty() || path.size() > kMaxPath || path.front() == '/') return false;
    // Backslashes and ':' are refused outright, so "..\a.ini" and "fs:/shared/a.ini" fail here.
    if (path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos) return false;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // Comparison is whole-component, so "a..b" passes while "conf//a.ini" fails on the empty
        // part.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
        if (path.empty()) return false; // trailing '/': names a directory, not a file
    }
    return true;
}

} // namespace

// Fields may come in any order; the first faulty field ends parsing with its reason.
std::optional<SettingsLocation> SettingsLocation::parse(std::string_view config, std::string &reason) {
    SettingsLocation location;
    bool haveOwner = false, havePath = false;
    while (!config.empty()) {
        const std::size_t semi = config.find(';');
        const std::string_view field = trim(config.substr(0, semi));
        config.remove_prefix(semi == std::string_view::npos ? config.size() : semi + 1);
        if (field.empty()) continue;

        const std::size_t eq = field.find('=');
        if (eq == std::string_view::npos) {
            reason = "field without '=': " + std::string(field);
            return std::nullopt;
        }
        const std::string_view name = trim(field.substr(0, eq));
        const std::string_view value = trim(field.substr(eq + 1));
        if (name == "owner") {
            auto cls = parseClassId(value);
            // A repeated owner is reported as such even when its value is also bad.
            if (haveOwner || !cls || *cls == 0) {
                reason = haveOwner ? "owner given twice" : "bad owner class ID: " + std::string(value);
                return std::nullopt;
            }
            location.owner = *cls;
            haveOwner = true;
        } else if (name == "path") {
            // "path" with no '=' fails earlier as a field without '=', while "path=" reaches here
            // with an empty value.
            if (havePath || !isContainedPath(value)) {
                reason = havePath ? "path given twice" : "bad path: " + std::string(value);
                return std::nullopt;
            }
            location.path = std::string(value);
            havePath = true;
        } else {
            reason = "unknown field: " + std::string(name);
            return std::nullopt;
        }
    }
    // With neither field present, as for empty text, the reason names the owner.
    if (!haveOwner || !havePath) {
        reason = haveOwner ? "no path given" : "no owner given";
        return std::nullopt;
    }
    return location;
}

} // namespace moss::settings
