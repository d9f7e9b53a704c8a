// The object model behind the parser's interfaces: a card or calendar is a tree of objects, each
// with its properties (name, group, parameters, value) and components. Interfaces hand out
// references to these nodes; containers share them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace moss::vobject {

struct Parm {
    uint32_t id = 0;
    std::string name;                // capitals
    std::vector<std::string> values; // as written, quotes removed
};

struct Property {
    uint32_t id = 0;
    std::string name;  // capitals
    std::string group; // "" when none
    std::vector<std::shared_ptr<Parm>> parms;
    // The value as written with its transfer encoding undone: quoted-printable decoded and
    // converted to UTF-8; base64 kept as base64 text without whitespace (decoded on request).
    std::string value;

    const Parm *findParm(uint32_t parmId) const;
    bool isBase64() const;          // ENCODING=BASE64 or B
    bool isQuotedPrintable() const; // ENCODING=QUOTED-PRINTABLE, unless the value is also said to be base64
    std::string charset() const;    // "" when none
};

struct Object {
    uint32_t type = 0; // class ID of its kind
    std::string name;  // capitals, after BEGIN:
    uint32_t version = 0;
    std::vector<std::shared_ptr<Property>> properties;
    std::vector<std::shared_ptr<Object>> components;
    // A calendar the reader made around components that stood in the document without one (a bare
    // VEVENT or VTIMEZONE): applications see a calendar as always, and the writer writes the
    // components alone, as they were read, for as long as it has no properties of its own.
    bool bare = false;
};

// vCard 2.1 and vCalendar 1.0 write differently (bare TYPE values, quoted-printable, no folding).
bool isOldSyntax(uint32_t version);
// Version number of a VERSION value for an object of the given type ("2.1" in a card is 21).
uint32_t versionFromText(uint32_t type, const std::string &text);
const char *versionText(uint32_t version);

// Field `index` of a ';'-separated value, escapes undone; empty when it has fewer fields.
std::string structuredField(const std::string &value, uint32_t index, bool *present);

} // namespace moss::vobject
