/*
 * Maps vObject property, parameter and component names to numeric IDs and back, and records the
 * kind of value each property carries. All name matching is ASCII case-insensitive through
 * equalsNoCase. The name lookups scan their tables linearly, while propertyInfo indexes its table
 * directly by ID. A property or parameter name that matches no entry gets the extension ID, and an
 * unknown component name gets the "other" class ID.
 */
#include "PropertyTable.h"

#include <vobject/IvObject.h>

#include <array>

namespace moss::vobject {

namespace {

using K = ValueKind;

// Entry i holds ID i + 1 with no gaps, and propertyInfo relies on this to index by id - 1. Any
// added or reordered entry must keep that order, and the array size must grow with it. ID 23 has a
// null name, so propertyId can never match it by name, and propertyInfo(23) returns an entry whose
// name is null.
const std::array<PropertyInfo, 78> kProperties = {{
    {1, "AALARM", K::Alarm},
    {2, "ACTION", K::Text},
    {3, "ADR", K::Text},
    {4, "AGENT", K::Text},
    {5, "ATTACH", K::Text},
    {6, "ATTENDEE", K::Text},
    {7, "CLASS", K::Text},
    {8, "CATEGORIES", K::Text},
    {9, "COMMENT", K::Text},
    {10, "CREATED", K::DateTime},
    {11, "DALARM", K::Alarm},
    {12, "CONTACT", K::Text},
    {13, "DCREATED", K::DateTime},
    {14, "COMPLETED", K::DateTime},
    {15, "DESCRIPTION", K::Text},
    {16, "DTEND", K::DateTime},
    {17, "DTSTART", K::DateTime},
    {18, "DTSTAMP", K::DateTime},
    {19, "DUE", K::DateTime},
    {20, "DURATION", K::Duration},
    {21, "EXDATE", K::DateTimeList},
    {22, "EXRULE", K::Recurrence},
    {23, nullptr, K::Text},
    {24, "FREEBUSY", K::DateTimeList},
    {25, "GEO", K::Geo},
    {26, "LAST-MODIFIED", K::DateTime},
    {27, "LOCATION", K::Text},
    {28, "MALARM", K::Alarm},
    {29, "METHOD", K::Text},
    {30, "ORGANIZER", K::Text},
    {31, "PALARM", K::Alarm},
    {32, "PERCENT-COMPLETE", K::Integer},
    {33, "PRIORITY", K::Integer},
    {34, "PRODID", K::Text},
    {35, "RDATE", K::DateTimeList},
    {36, "RECURRENCE-ID", K::DateTime},
    {37, "RELATED-TO", K::Text},
    {38, "REPEAT", K::Integer},
    {39, "REQUEST-STATUS", K::Text},
    {40, "RNUM", K::Integer},
    {41, "RRULE", K::Recurrence},
    {42, "RESOURCES", K::Text},
    {43, "SEQUENCE", K::Integer},
    {44, "TZNAME", K::Text},
    {45, "STATUS", K::Text},
    {46, "SUMMARY", K::Text},
    {47, "TZ", K::Integer},
    {48, "TRANSP", K::Text},
    {49, "REV", K::DateTime},
    {50, "TZID", K::Text},
    {51, "TZURL", K::Text},
    {52, "TZOFFSETFROM", K::Integer},
    {53, "TZOFFSETTO", K::Integer},
    {54, "CALSCALE", K::Text},
    {55, "UID", K::Text},
    {56, "URL", K::Text},
    {57, "VERSION", K::Text},
    {58, "RECUR", K::Recurrence},
    {59, "FN", K::Text},
    {60, "EMAIL", K::Typed},
    {61, "KEY", K::Text},
    {62, "LABEL", K::Text},
    {63, "NICKNAME", K::Text},
    {64, "TEL", K::Typed},
    {65, "MAILER", K::Text},
    {66, "PHOTO", K::Typed},
    {67, "NOTE", K::Text},
    {68, "N", K::Text},
    {69, "ORG", K::Text},
    {70, "ROLE", K::Text},
    {71, "SORT-STRING", K::Text},
    {72, "SOUND", K::Typed},
    {73, "BDAY", K::DateTime},
    {74, "TITLE", K::Text},
    {75, "LOGO", K::Typed},
    {76, "GENDER", K::Text},
    {77, "KIND", K::Text},
    {78, "IMPP", K::Text},
}};

// Parameter IDs are not contiguous, since there is no 10, so parmName searches by ID rather than
// indexing.
struct ParmInfo {
    uint32_t id;
    const char *name;
};

const std::array<ParmInfo, 25> kParms = {{
    {1, "TYPE"},          {2, "VALUE"},    {3, "ENCODING"}, {4, "CHARSET"},  {5, "LANGUAGE"},
    {6, "TZID"},          {7, "ALTREP"},   {8, "CN"},       {9, "CUTYPE"},   {11, "DELEGATED-FROM"},
    {12, "DELEGATED-TO"}, {13, "DIR"},     {14, "FMTTYPE"}, {15, "FBTYPE"},  {16, "MEMBER"},
    {17, "PARTSTAT"},     {18, "RANGE"},   {19, "RELATED"}, {20, "RELTYPE"}, {21, "ROLE"},
    {22, "RSVP"},         {23, "SENT-BY"}, {24, "PREF"},    {25, "STATUS"},  {26, "EXPECT"},
}};

struct ComponentInfo {
    uint32_t type;
    const char *name;
};

// DAYLIGHT and STANDARD are spelled without a leading V, unlike the other names. componentName
// returns these same spellings, so a name survives a round trip.
const std::array<ComponentInfo, 10> kComponents = {{
    {XRTCLSID_VCARD, "VCARD"},
    {XRTCLSID_VCALENDAR, "VCALENDAR"},
    {XRTCLSID_VEVENT, "VEVENT"},
    {XRTCLSID_VTODO, "VTODO"},
    {XRTCLSID_VJOURNAL, "VJOURNAL"},
    {XRTCLSID_VTIMEZONE, "VTIMEZONE"},
    {XRTCLSID_VALARM, "VALARM"},
    {XRTCLSID_VFREEBUSY, "VFREEBUSY"},
    {XRTCLSID_VDAYLIGHT, "DAYLIGHT"},
    {XRTCLSID_VSTANDARD, "STANDARD"},
}};

} // namespace

// Only ASCII a-z is raised. Every other byte, including each byte of a UTF-8 sequence, passes
// through unchanged.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Only ASCII letters are folded, so "tzid" equals "TZID" but accented letters must match byte for
// byte. Strings of different lengths fail before any byte is compared.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The first match wins and the null-named entry is skipped. Any unmatched name, X- names included,
// gets the extension ID.
uint32_t propertyId(std::string_view name) {
    for (const PropertyInfo &p : kProperties) {
        if (p.name && equalsNoCase(p.name, name)) return p.id;
    }
    return XRTVPROPERTY_EXTENSION;
}

// Any ID outside 1..78, 0 included, gives null. Inside that range the entry at id - 1 is returned,
// and by the table's order it holds ID id.
const PropertyInfo *propertyInfo(uint32_t id) {
    if (id < 1 || id > kProperties.size()) return nullptr;
    return &kProperties[id - 1];
}

// Out-of-range IDs and the null-named entry both read as Text.
ValueKind valueKind(uint32_t id) {
    const PropertyInfo *info = propertyInfo(id);
    return info ? info->kind : ValueKind::Text;
}

uint32_t parmId(std::string_view name) {
    for (const ParmInfo &p : kParms) {
        if (equalsNoCase(p.name, name)) return p.id;
    }
    return XRTVPARM_EXTENSION;
}

// Returns the static table string, so the pointer never dangles. Any ID absent from the table, 10
// among them, gives null.
const char *parmName(uint32_t id) {
    for (const ParmInfo &p : kParms) {
        if (p.id == id) return p.name;
    }
    return nullptr;
}

// Any word other than the four encoding names is taken as a TYPE value: "BASE64" gives ENCODING,
// while "HOME" or "CELL" gives TYPE.
uint32_t bareParmId(std::string_view word) {
    if (equalsNoCase(word, "QUOTED-PRINTABLE") || equalsNoCase(word, "BASE64") || equalsNoCase(word, "8BIT") ||
        equalsNoCase(word, "7BIT"))
        return XRTVPARM_ENCODING;
    return XRTVPARM_TYPE;
}

// Holds property IDs from kProperties, for example 7 CLASS, 17 DTSTART and 55 UID. objAddProperty
// consults this list to refuse a second copy in an event, and its order does not matter because it
// is scanned in full.
bool isSingleInstanceInEvent(uint32_t id) {
    static const uint32_t kSingle[] = {7, 10, 15, 18, 25, 26, 27, 30, 33, 17, 43, 45, 46, 48, 55, 56, 36};
    for (uint32_t s : kSingle) {
        if (s == id) return true;
    }
    return false;
}

// An unknown name such as "X-CUSTOM" maps to the "other" class ID.
uint32_t componentType(std::string_view name) {
    for (const ComponentInfo &c : kComponents) {
        if (equalsNoCase(c.name, name)) return c.type;
    }
    return XRTCLSID_VOTHER;
}

// Only the ten listed types have names. The "other" type and any unknown value give null, which
// makeObject replaces with "X-COMPONENT".
const char *componentName(uint32_t type) {
    for (const ComponentInfo &c : kComponents) {
        if (c.type == type) return c.name;
    }
    return nullptr;
}

} // namespace moss::vobject
