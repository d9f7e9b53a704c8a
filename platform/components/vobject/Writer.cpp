#include "Writer.h"

#include "PropertyTable.h"
#include "TextCodec.h"

#include <vobject/IvObject.h>

namespace moss::vobject {

namespace {

// A parameter value is quoted when it holds a separator; quotes, line breaks and "^" are written
// as "^'", "^n" and "^^".
bool needsQuotes(const std::string &v) {
    for (char c : v) {
        if (c == ',' || c == ';' || c == ':') return true;
    }
    return false;
}

std::string encodeCaret(const std::string &v) {
    std::string out;
    out.reserve(v.size());
    for (char c : v) {
        if (c == '^')
            out += "^^";
        else if (c == '"')
            out += "^'";
        else if (c == '\n')
            out += "^n";
        else if (c == '\r')
            continue;
        else
            out.push_back(c);
    }
    return out;
}

// Folds a content line at 75 octets without cutting a UTF-8 sequence.
void appendFolded(std::string &out, const std::string &line) {
    size_t col = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        bool continuation = (c & 0xC0) == 0x80;
        if (col >= 75 && !continuation) {
            out += "\r\n ";
            col = 1;
        }
        out.push_back(static_cast<char>(c));
        ++col;
    }
    out += "\r\n";
}

// A raw line break inside a value cannot be written as such: it becomes the "\n" escape.
std::string escapeBreaks(const std::string &value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r') {
            if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
            out += "\\n";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void writeProperty(std::string &out, const Property &p, uint32_t version) {
    const bool old = isOldSyntax(version);
    std::string line;
    if (!p.group.empty()) line += p.group + ".";
    line += p.name;
    for (const auto &parm : p.parms) {
        if (old && (parm->id == XRTVPARM_TYPE || parm->id == XRTVPARM_ENCODING) && parm->values.size() == 1 &&
            !needsQuotes(parm->values[0]) && !parm->values[0].empty() &&
            parm->values[0].find('=') == std::string::npos && bareParmId(parm->values[0]) == parm->id) {
            // vCard 2.1 / vCalendar 1.0 write types and encodings as bare words ("TEL;HOME;VOICE").
            line += ";" + encodeCaret(parm->values[0]);
            continue;
        }
        line += ";" + parm->name;
        line += "=";
        for (size_t i = 0; i < parm->values.size(); ++i) {
            if (i) line += ",";
            const std::string v = encodeCaret(parm->values[i]);
            line += needsQuotes(v) ? "\"" + v + "\"" : v;
        }
    }
    line += ":";
    if (p.isQuotedPrintable()) {
        std::string bytes = p.value;
        std::string cs = p.charset();
        if (!isUtf8Charset(cs)) {
            if (auto converted = fromUtf8(bytes, cs)) bytes = std::move(*converted);
        }
        size_t used = line.size();
        size_t lastBreak = line.rfind('\n');
        if (lastBreak != std::string::npos) used = line.size() - lastBreak - 1;
        out += line + encodeQuotedPrintable(bytes, used) + "\r\n";
        return;
    }
    std::string value = escapeBreaks(p.value);
    if (!isUtf8Charset(p.charset())) {
        if (auto converted = fromUtf8(value, p.charset())) value = std::move(*converted);
    }
    line += value;
    if (old) {
        out += line + "\r\n";
    } else {
        appendFolded(out, line);
    }
}

void write(std::string &out, const Object &o, uint32_t inherited, size_t depth) {
    uint32_t version = o.version != XRTVVERSION_NONE ? o.version : inherited;
    out += "BEGIN:" + o.name + "\r\n";
    for (const auto &p : o.properties) writeProperty(out, *p, version);
    if (depth < 64) {
        for (const auto &c : o.components) write(out, *c, version, depth + 1);
    }
    out += "END:" + o.name + "\r\n";
}

} // namespace

std::string writeObject(const Object &object) {
    std::string out;
    write(out, object, XRTVVERSION_NONE, 0);
    return out;
}

} // namespace moss::vobject
