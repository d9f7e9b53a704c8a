// The property and parameter tables: names, IDs and the kind of value each property carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace moss::vobject {

enum class ValueKind {
    Text,     // wide text
    Alarm,    // kind + ';' fields
    DateTime, // one date or date-time
    Duration,
    DateTimeList, // ',' separated dates or date-times (periods: both ends)
    Recurrence,
    Geo,
    Integer, // 32-bit value (UTC offsets in seconds)
    Typed,   // kind + value + text (contact values)
};

struct PropertyInfo {
    uint32_t id;
    const char *name;
    ValueKind kind;
};

// ID of a property name (case-insensitive); 23 for X- and unknown names.
uint32_t propertyId(std::string_view name);
// The table entry of an ID, or null outside 1..78 (23 has no name of its own).
const PropertyInfo *propertyInfo(uint32_t id);
ValueKind valueKind(uint32_t id);

// ID of a parameter name; 10 for X- and unknown names.
uint32_t parmId(std::string_view name);
const char *parmName(uint32_t id); // null for 10 and unknown IDs

// The parameter a bare vCard 2.1 word ("HOME", "QUOTED-PRINTABLE") stands for.
uint32_t bareParmId(std::string_view word);

// Properties an event holds at most once.
bool isSingleInstanceInEvent(uint32_t id);

// Component type (class ID) of a BEGIN name; the "other" type for unknown names.
uint32_t componentType(std::string_view name);
const char *componentName(uint32_t type); // null for the "other" type

std::string upper(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);

} // namespace moss::vobject
