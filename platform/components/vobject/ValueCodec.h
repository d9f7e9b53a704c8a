// Parsed values: the record of a property's value kind (as IvProperty Parse with flag 1 hands it
// out, a self-contained block), and back from such a record to value text (IvProperty Init).
// Date-times, durations and iCalendar recurrence rules are read and written with libical; the
// vCalendar 1.0 rule syntax, alarms, positions and contact values by hand.
#pragma once

#include "Model.h"

#include <xrt/XRTBase.h>

#include <string>
#include <vector>

namespace moss::vobject {

// The record of p's value; 17 when the value does not read as the kind of p's ID.
XRTResult encodeParsed(const Property &p, uint32_t version, std::vector<unsigned char> &out);
// Turns the offsets of a record copied into its final place into pointers.
void relocateParsed(uint32_t id, void *block);
// Value text of a record of `size` bytes for property `id`; 17 when the record is malformed
// (pointers outside the block, unterminated texts, fields out of range).
XRTResult decodeParsed(uint32_t id, const void *record, size_t size, std::string &text);

// The ID a property read from a document is handed out with: its name's ID, or 23 (its own name
// kept, a text value) when its value is of a type that ID's record cannot hold - a VALUE parameter
// names such a type (BDAY;VALUE=text, RDATE;VALUE=TIME), or TZ gives a zone name, not an offset.
uint32_t idForValue(const Property &p);

// The value bytes of Parse with flag 0 (base64 decoded; otherwise the value as kept).
std::string plainValue(const Property &p);

} // namespace moss::vobject
