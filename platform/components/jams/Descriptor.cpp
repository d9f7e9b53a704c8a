/*
 * Parses JAD and manifest text into an ordered, duplicate-free Attributes list. parseDescriptor
 * first checks the size, strips a byte-order mark and rejects non-UTF-8 text or NUL bytes. It then
 * splits the text into lines and collects "name: value" pairs, folding manifest continuation lines
 * into the pair before. Duplicates are checked only after every line is read. Attributes keeps
 * pairs in insertion order with linear lookup; serialize writes them back as lines that
 * parseDescriptor can read again. descriptorAttribute is a one-call lookup on manifest text.
 */
#include "Descriptor.h"

#include "JavaApps.h"

namespace moss::jams {

// has() scans the list, so each add is linear in the number of attributes and a parse is
// quadratic, bounded by kMaxDescriptorBytes.
bool Attributes::add(std::string name, std::string value) {
    if (has(name)) return false;
    entries_.emplace_back(std::move(name), std::move(value));
    return true;
}

// Replacing keeps the attribute at its first position; a new name goes to the end.
void Attributes::set(const std::string &name, std::string value) {
    for (auto &[n, v] : entries_) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    entries_.emplace_back(name, std::move(value));
}

std::optional<std::string> Attributes::get(const std::string &name) const {
    for (const auto &[n, v] : entries_)
        if (n == name) return v;
    return std::nullopt;
}

// Values are written unfolded, one line each. A stored record is read back as a JAD, which has no
// continuation lines.
std::string Attributes::serialize() const {
    std::string out;
    for (const auto &[n, v] : entries_) out += n + ": " + v + "\n";
    return out;
}

bool isUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > text.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by sequence length to reject overlong forms: C0 80 decodes to 0, below 0x80. ED
        // A0 80 gives 0xD800, a surrogate, and F4 90 80 80 gives 0x110000, above the limit.
        static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

namespace {

// Rejects blanks, control bytes, DEL and ':'; bytes of 0x80 and above pass, so UTF-8 names are
// allowed.
bool validNameChar(unsigned char c) { return c > 0x20 && c != 0x7F && c != ':'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits into lines on CR LF, LF or CR.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // "a\r\nb" gives "a" and "b", and "a\n\nb" gives "a", "" and "b". A final line ending adds no
    // empty line, which matters because an empty line ends the manifest main section.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

} // namespace

ParsedDescriptor parseDescriptor(std::string_view text, DescriptorKind kind) {
    ParsedDescriptor out;
    // The size limit counts the byte-order mark, which is stripped after this check.
    if (text.size() > kMaxDescriptorBytes) {
        out.error = "descriptor larger than " + std::to_string(kMaxDescriptorBytes) + " bytes";
        return out;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!isUtf8(text)) {
        out.error = "descriptor is not UTF-8 text";
        return out;
    }
    if (text.find('\0') != std::string_view::npos) {
        out.error = "descriptor holds a NUL byte";
        return out;
    }
    std::vector<std::pair<std::string, std::string>> pending;
    size_t lineNo = 0;
    for (std::string_view line : splitLines(text)) {
        ++lineNo;
        std::string where = "line " + std::to_string(lineNo) + ": ";
        if (line.size() > kMaxLineBytes) {
            out.error = where + "longer than " + std::to_string(kMaxLineBytes) + " bytes";
            return out;
        }
        // A manifest line is neither trimmed nor skipped when blank: a line of only a tab reaches
        // the colon search and fails. In a JAD, a line with a leading blank fails on the name
        // check.
        if (kind == DescriptorKind::Manifest) {
            if (line.empty()) break; // end of the main section
            if (line.front() == ' ') {
                if (pending.empty()) {
                    out.error = where + "continuation line without an attribute";
                    return out;
                }
                pending.back().second += std::string(line.substr(1));
                // The folded value is bounded as a whole, so many short continuation lines cannot
                // build a value over kMaxLineBytes.
                if (pending.back().second.size() > kMaxLineBytes) {
                    out.error = where + "value longer than " + std::to_string(kMaxLineBytes) + " bytes";
                    return out;
                }
                continue;
            }
        } else if (trim(line).empty()) {
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            out.error = where + "no ':' after the attribute name";
            return out;
        }
        std::string_view name = line.substr(0, colon);
        if (name.empty()) {
            out.error = where + "empty attribute name";
            return out;
        }
        for (unsigned char c : name) {
            if (!validNameChar(c)) {
                out.error = where + "bad character in attribute name";
                return out;
            }
        }
        std::string_view value = line.substr(colon + 1);
        if (kind == DescriptorKind::Manifest) {
            // The manifest drops the one blank after the colon first; trim then removes any other
            // edge blanks for both kinds.
            if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        }
        pending.emplace_back(std::string(name), std::string(trim(value)));
    }
    // Duplicates are found only after every line is folded. On a duplicate, the attributes are
    // cleared so the caller never sees a partial set, and the error has no line number.
    for (auto &[name, value] : pending) {
        if (!out.attributes.add(name, value)) {
            out.error = "attribute \"" + name + "\" appears twice";
            out.attributes = Attributes();
            return out;
        }
    }
    return out;
}

// Returns nullopt both when the text fails to parse and when the name is absent.
std::optional<std::string> descriptorAttribute(std::string_view text, const std::string &name) {
    ParsedDescriptor parsed = parseDescriptor(text, DescriptorKind::Manifest);
    if (!parsed.ok()) return std::nullopt;
    return parsed.attributes.get(name);
}

} // namespace moss::jams
