/*
 * Answers questions about a property's parameters, maps version texts to version IDs and back, and
 * pulls one field out of a ';'-separated value. isQuotedPrintable defers to isBase64, so a
 * property whose ENCODING parameters name both counts only as base64. charset reads the first
 * value of the first CHARSET parameter only.
 */
#include "Model.h"

#include "PropertyTable.h"

#include <vobject/IvObject.h>

namespace moss::vobject {

// Returns the first parameter with that ID, so later parameters with the same ID are not seen;
// nullptr when there is none.
const Parm *Property::findParm(uint32_t parmId) const {
    for (const auto &p : parms) {
        if (p->id == parmId) return p.get();
    }
    return nullptr;
}

bool Property::isBase64() const {
    for (const auto &p : parms) {
        if (p->id != XRTVPARM_ENCODING) continue;
        for (const std::string &v : p->values) {
            // Every value of every ENCODING parameter is checked case-insensitively, so
            // "ENCODING=b" counts, and so does a second ENCODING parameter.
            if (equalsNoCase(v, "BASE64") || equalsNoCase(v, "B")) return true;
        }
    }
    return false;
}

bool Property::isQuotedPrintable() const {
    if (isBase64()) return false; // a value said to be both is read and written as base64
    for (const auto &p : parms) {
        if (p->id != XRTVPARM_ENCODING) continue;
        for (const std::string &v : p->values) {
            if (equalsNoCase(v, "QUOTED-PRINTABLE")) return true;
        }
    }
    return false;
}

std::string Property::charset() const {
    const Parm *p = findParm(XRTVPARM_CHARSET);
    return p && !p->values.empty() ? p->values.front() : std::string();
}

bool isOldSyntax(uint32_t version) { return version == XRTVVERSION_VCAL_10 || version == XRTVVERSION_VCARD_21; }

// Spaces and tabs are dropped anywhere in the text, so " 2. 1" compares as "2.1". Any type other
// than a card is read with calendar numbers, so "2.1" in a calendar gives XRTVVERSION_NONE.
uint32_t versionFromText(uint32_t type, const std::string &text) {
    std::string t;
    for (char c : text) {
        if (c != ' ' && c != '\t') t.push_back(c);
    }
    if (type == XRTCLSID_VCARD) {
        if (t == "2.1") return XRTVVERSION_VCARD_21;
        if (t == "3.0") return XRTVVERSION_VCARD_30;
        if (t == "4.0") return XRTVVERSION_VCARD_40;
        return XRTVVERSION_NONE;
    }
    if (t == "1.0") return XRTVVERSION_VCAL_10;
    if (t == "2.0") return XRTVVERSION_ICAL_20;
    return XRTVVERSION_NONE;
}

const char *versionText(uint32_t version) {
    switch (version) {
    case XRTVVERSION_VCAL_10: return "1.0";
    case XRTVVERSION_ICAL_20: return "2.0";
    case XRTVVERSION_VCARD_21: return "2.1";
    case XRTVVERSION_VCARD_30: return "3.0";
    case XRTVVERSION_VCARD_40: return "4.0";
    default: return nullptr;
    }
}

std::string structuredField(const std::string &value, uint32_t index, bool *present) {
    uint32_t field = 0;
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // A backslash takes the next character literally, so an escaped ';' stays inside its
        // field. For "a\;b;c;d" and index 1, field 0 is "a;b" and the result is "c".
        if (c == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            if (field == index) out.push_back(n == 'n' || n == 'N' ? '\n' : n);
            continue;
        }
        if (c == ';') {
            if (field == index) break;
            ++field;
            continue;
        }
        if (field == index) out.push_back(c);
    }
    // Present means the walk reached the field, even an empty one. "a;b;" with index 2 gives ""
    // and present true; with index 3 it gives "" and present false.
    if (present) *present = field >= index;
    if (field < index) out.clear();
    return out;
}

} // namespace moss::vobject
