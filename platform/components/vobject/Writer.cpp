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

// The value in its declared charset, when it converts there and back to the same text and, outside
// quoted-printable, holds no NUL (a line cannot carry one). A value the reader could not convert
// itself was kept as it came, and is written so.
std::string inCharset(const std::string &value, const std::string &charset, bool quotedPrintable) {
    if (isUtf8Charset(charset)) return value;
    auto converted = fromUtf8(value, charset);
    if (!converted || (!quotedPrintable && converted->find('\0') != std::string::npos)) return value;
    auto back = toUtf8(*converted, charset);
    return back && *back == value ? *converted : value;
}

void writeProperty(std::string &out, const Property &p, uint32_t version) {
    const bool old = isOldSyntax(version);
    std::string line;
    if (!p.group.empty()) line += p.group + ".";
    line += p.name;
    for (const auto &parm : p.parms) {
        if (old && (parm->id == XRTVPARM_TYPE || parm->id == XRTVPARM_ENCODING) && parm->values.size() == 1 &&
            !needsQuotes(parm->values[0]) && !parm->values[0].empty() &&
            parm->values[0].find_first_of("= \t") == std::string::npos && bareParmId(parm->values[0]) == parm->id) {
            // (A bare word is read without the blanks around it: a value with blanks keeps its name.)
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
        const std::string bytes = inCharset(p.value, p.charset(), true);
        size_t used = line.size();
        size_t lastBreak = line.rfind('\n');
        if (lastBreak != std::string::npos) used = line.size() - lastBreak - 1;
        out += line + encodeQuotedPrintable(bytes, used) + "\r\n";
        return;
    }
    line += inCharset(escapeBreaks(p.value), p.charset(), false);
    if (old) {
        out += line + "\r\n";
    } else {
        appendFolded(out, line);
    }
}

// Each line is written in the version the reader will be in when it reads that line: the version
// of the nearest enclosing object as its VERSION properties set it so far (an object starts in
// its parent's). Folding and bare parameter words follow that version, so the text reads back
// equal whatever version the object model says (an object may have lost its VERSION property, or
// hold two).
void write(std::string &out, const Object &o, uint32_t inherited, size_t depth) {
    if (o.bare && o.properties.empty() && !o.components.empty()) {
        // Components read without a calendar around them are written the same way.
        for (const auto &c : o.components) write(out, *c, inherited, depth + 1);
        return;
    }
    out += "BEGIN:" + o.name + "\r\n";
    uint32_t own = inherited;
    for (const auto &p : o.properties) {
        writeProperty(out, *p, own != XRTVVERSION_NONE ? own : inherited);
        if (propertyId(p->name) == XRTVPROPERTY_VERSION) own = versionFromText(o.type, p->value);
    }
    const uint32_t version = own != XRTVVERSION_NONE ? own : inherited;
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
