// Comparing two objects the way a tester needs it: where they first differ, said in words.
// The walk goes through the objects' interfaces (include/vobject/IvObject.h), as any module sees
// them, so it compares whatever implementation handed them out: components in their order,
// properties in their order with their names, groups and IDs, parameters with their values, the
// value texts, and whether each value reads as its property's kind.
#pragma once

#include <vobject/IvObject.h>

#include <optional>
#include <string>

namespace moss::vobject {

// The first way `after` differs from `before`, as "<path>: <what>" (the component path from
// `path` down, the property, parameter or value, and what it is before and after); nullopt when
// they are equal. Values are shown quoted, control characters escaped, long ones cut to a window
// around the first byte that differs.
std::optional<std::string> firstDifference(IvObject *before, IvObject *after, const std::string &path);

// The first value of `object` or its components that does not read as its property's kind
// (IvProperty Parse with flag 1 refuses it), said in words; nullopt when every value reads.
std::optional<std::string> firstUnreadableValue(IvObject *object, const std::string &path);

// The object's name after BEGIN: ("VCALENDAR", "VEVENT"); "" when it cannot be read.
std::string objectName(IvObject *object);

} // namespace moss::vobject
