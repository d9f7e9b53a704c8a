/*
 * Describes in words the first difference between two object trees, or the first property value
 * that does not read as its kind. It works only through the IvObject, IvProperty and IvParm
 * operations. For each object it gathers PropertyFacts for all properties: id, name, group, value
 * bytes, parameters and the result of Parse with flag 1. It then compares these in order,
 * recursing into components in order. Text comes from operations that report their needed size
 * first, and values are rendered by shown() as quoted, escaped windows.
 */
#include "ObjectDiff.h"

#include "PropertyTable.h"

#include "core/InterfaceRef.h"
#include "core/WideText.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace moss::vobject {

namespace {

// Reads an out-text operation (buffer, capacity, out needed) into a string.
template <class F>
std::string readText(F &&call) {
    // The first call passes no buffer and only learns the size. A failure or a needed size of zero
    // gives "".
    uint32_t needed = 0;
    if (call(nullptr, 0u, &needed) != XRT_SUCCESS || needed == 0) return {};
    std::string text(needed, '\0');
    if (call(text.data(), needed, &needed) != XRT_SUCCESS) return {};
    // Cuts at the first NUL, which drops the terminator the operation wrote. When there is no NUL,
    // find gives npos and min keeps the whole string.
    text.resize(std::min<size_t>(text.size(), text.find('\0')));
    return text;
}

// A value's bytes (IvProperty Parse with flag 0: decoded base64 may hold NULs), without the
// terminator the operation adds.
std::string valueBytes(IvProperty *p) {
    uint32_t needed = 0;
    // Flag 0 asks for the raw bytes, queried for size first, as readText does.
    if (IVPROPERTY_Parse(p, 0, nullptr, 0, &needed) != XRT_SUCCESS || needed == 0) return {};
    std::string bytes(needed, '\0');
    if (IVPROPERTY_Parse(p, 0, bytes.data(), needed, &needed) != XRT_SUCCESS) return {};
    // min guards against a second call that reports more than was allocated. The final minus one
    // drops the terminator, and the result is not cut at embedded NULs.
    bytes.resize(std::min<size_t>(bytes.size(), needed) - 1);
    return bytes;
}

// A value as a terminal shows it: quoted, control characters (and every byte above ASCII when the
// value is not UTF-8 text) escaped, long values cut to a window around `focus` (the first byte
// where the two sides differ).
std::string shown(const std::string &value, size_t focus = 0) {
    // With focus 100 the window starts at 80 (a third of 60 before focus) and ends at 140. A
    // 200-byte value is shown as "\"..." plus 60 bytes plus "...\"". A focus of 20 or less starts
    // the window at 0.
    constexpr size_t kWindow = 60;
    const bool text = utf8ToUtf16(value).has_value(); // UTF-8 text, shown as it is
    auto continuation = [&value](size_t i) {
        return i < value.size() && (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80;
    };
    size_t from = focus > kWindow / 3 ? focus - kWindow / 3 : 0;
    while (text && from > 0 && continuation(from)) --from; // the window cuts no character
    size_t to = std::min(value.size(), from + kWindow);
    while (text && continuation(to)) ++to;
    std::string out = from ? "\"..." : "\"";
    for (size_t i = from; i < to; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"')
            out += "\\\"";
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !text)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out += to < value.size() ? "...\"" : "\"";
    return out;
}

std::string beforeAfter(const std::string &before, const std::string &after) {
    // Both sides are centred on the length of their common prefix, so the differing bytes appear
    // in both windows.
    size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
    return shown(before, at) + " before, " + shown(after, at) + " after";
}

const char *kindName(ValueKind kind, uint32_t id) {
    using K = ValueKind;
    switch (kind) {
    case K::Text: return "a text";
    case K::Alarm: return "an alarm";
    case K::DateTime: return "a date or date-time";
    case K::Duration: return "a duration";
    case K::DateTimeList: return "a list of dates, date-times or periods";
    case K::Recurrence: return "a recurrence rule";
    case K::Geo: return "a position";
    // The Integer kind covers both plain numbers and the three time-zone offset properties; the
    // property ID picks the wording.
    case K::Integer:
        return id == XRTVPROPERTY_TZ || id == XRTVPROPERTY_TZOFFSETFROM || id == XRTVPROPERTY_TZOFFSETTO
                   ? "a UTC offset"
                   : "a number";
    case K::Typed: return "a contact value";
    }
    // Reached only for a kind value outside the listed cases.
    return "its kind";
}

struct PropertyFacts {
    uint32_t id = 0;
    std::string name, group, value;
    std::vector<std::pair<std::string, std::vector<std::string>>> parms;
    // Only the result code of this call is kept, as whether the value reads as its property's
    // kind.
    XRTResult parsed = XRT_SUCCESS; // Parse with flag 1

    std::string label(uint32_t index) const {
        return "property " + std::to_string(index + 1) + " " + (group.empty() ? "" : group + ".") + name;
    }
};

PropertyFacts factsOf(IvProperty *p) {
    PropertyFacts f;
    // Result codes of GetId and GetParmCount are ignored: on failure the ID or count stays 0.
    IVPROPERTY_GetId(p, &f.id);
    f.name = readText([p](char *b, uint32_t n, uint32_t *o) { return IVPROPERTY_GetName(p, b, n, o); });
    f.group = readText([p](char *b, uint32_t n, uint32_t *o) { return IVPROPERTY_GetGroup(p, b, n, o); });
    f.value = valueBytes(p);
    uint32_t size = 0;
    f.parsed = IVPROPERTY_Parse(p, 1, nullptr, 0, &size);
    uint32_t count = 0;
    IVPROPERTY_GetParmCount(p, 0, &count);
    for (uint32_t i = 0; i < count; ++i) {
        InterfaceRef<IvParm> m;
        // Parameters that cannot be fetched are skipped, so the parameter count compared later
        // counts only those read.
        if (IVPROPERTY_GetParmAt(p, 0, i, m.out()) != XRT_SUCCESS || !m) continue;
        IvParm *raw = m.get();
        std::pair<std::string, std::vector<std::string>> parm;
        parm.first = readText([raw](char *b, uint32_t n, uint32_t *o) { return IVPARM_GetName(raw, b, n, o); });
        uint32_t values = 0;
        IVPARM_GetValueCount(raw, &values);
        for (uint32_t v = 0; v < values; ++v) {
            parm.second.push_back(readText(
                [raw, v](void *b, uint32_t n, uint32_t *o) { return IVPARM_GetValueAt(raw, 0, v, nullptr, b, n, o); }));
        }
        f.parms.push_back(std::move(parm));
    }
    return f;
}

std::vector<PropertyFacts> propertiesOf(IvObject *o) {
    std::vector<PropertyFacts> out;
    uint32_t count = 0;
    IVOBJECT_GetPropertyCount(o, 0, &count);
    for (uint32_t i = 0; i < count; ++i) {
        InterfaceRef<IvProperty> p;
        // Properties that cannot be fetched are left out, so later indices shift down by one for
        // each skipped property.
        if (IVOBJECT_GetPropertyAt(o, 0, i, p.out()) == XRT_SUCCESS && p) out.push_back(factsOf(p.get()));
    }
    return out;
}

std::string joined(const std::vector<std::string> &values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
    return out;
}

} // namespace

std::string objectName(IvObject *o) {
    return readText([o](char *b, uint32_t n, uint32_t *out) { return IVOBJECT_GetName(o, b, n, out); });
}

std::optional<std::string> firstDifference(IvObject *before, IvObject *after, const std::string &path) {
    uint32_t typeA = 0, typeB = 0, versionA = 0, versionB = 0;
    IVOBJECT_GetType(before, &typeA);
    IVOBJECT_GetType(after, &typeB);
    // Checks run in a fixed order: name and type, then version, then properties pair by pair, then
    // property count, then components. Only the first mismatch is reported.
    if (objectName(before) != objectName(after) || typeA != typeB)
        return path + ": the object is " + objectName(before) + " before, " + objectName(after) + " after";
    IVOBJECT_GetVersion(before, &versionA);
    IVOBJECT_GetVersion(after, &versionB);
    if (versionA != versionB)
        return path + ": version " + std::to_string(versionA) + " before, " + std::to_string(versionB) + " after";

    const std::vector<PropertyFacts> a = propertiesOf(before), b = propertiesOf(after);
    // Pairs are compared only over the common prefix. A count mismatch is reported only when every
    // shared pair is equal.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const PropertyFacts &x = a[i], &y = b[i];
        const std::string where = path + ": " + x.label(static_cast<uint32_t>(i));
        if (x.name != y.name || x.group != y.group)
            return path + ": " + x.label(static_cast<uint32_t>(i)) + " before, " + y.label(static_cast<uint32_t>(i)) +
                   " after";
        if (x.id != y.id) return where + ": ID " + std::to_string(x.id) + " before, " + std::to_string(y.id) + " after";
        if (x.parms.size() != y.parms.size())
            return where + ": " + std::to_string(x.parms.size()) + " parameters before, " +
                   std::to_string(y.parms.size()) + " after";
        for (size_t k = 0; k < x.parms.size(); ++k) {
            const auto &[nameA, valuesA] = x.parms[k];
            const auto &[nameB, valuesB] = y.parms[k];
            if (nameA != nameB)
                return where + ": parameter " + std::to_string(k + 1) + " is " + nameA + " before, " + nameB + " after";
            if (valuesA != valuesB)
                return where + ": parameter " + nameA + ": " + beforeAfter(joined(valuesA), joined(valuesB));
        }
        if (x.value != y.value) return where + ": value " + beforeAfter(x.value, y.value);
        // Reports which side reads as its kind; when both sides fail with different codes, this
        // wording still treats "before" as the failing side.
        if (x.parsed != y.parsed)
            return where + ": the value reads as its kind " + (x.parsed == XRT_SUCCESS ? "before" : "after") +
                   " but not " + (x.parsed == XRT_SUCCESS ? "after" : "before");
    }
    if (a.size() != b.size()) {
        const bool lost = a.size() > b.size();
        // The first unpaired property on the longer side is labelled with its own index; for
        // example, 5 properties before and 3 after names property 4.
        const PropertyFacts &first = lost ? a[b.size()] : b[a.size()];
        return path + ": " + std::to_string(a.size()) + " properties before, " + std::to_string(b.size()) +
               " after; the first " + (lost ? "lost" : "added") + " is " +
               first.label(static_cast<uint32_t>(lost ? b.size() : a.size()));
    }

    uint32_t countA = 0, countB = 0;
    IVOBJECT_GetComponentCount(before, 0, &countA);
    IVOBJECT_GetComponentCount(after, 0, &countB);
    std::vector<std::string> namesA, namesB;
    for (uint32_t i = 0; i < countA; ++i) {
        InterfaceRef<IvObject> c;
        IVOBJECT_GetComponentAt(before, i, 0, c.out());
        // A component that cannot be fetched is named "?", so the name comparison below still
        // lines up by index.
        namesA.push_back(c ? objectName(c.get()) : "?");
    }
    for (uint32_t i = 0; i < countB; ++i) {
        InterfaceRef<IvObject> c;
        IVOBJECT_GetComponentAt(after, i, 0, c.out());
        namesB.push_back(c ? objectName(c.get()) : "?");
    }
    for (uint32_t i = 0; i < countA && i < countB; ++i) {
        if (namesA[i] != namesB[i])
            return path + ": component " + std::to_string(i + 1) + " is " + namesA[i] + " before, " + namesB[i] +
                   " after";
        // The component's name in the path, numbered when its parent holds several of that name.
        const auto same = std::count(namesA.begin(), namesA.end(), namesA[i]);
        std::string child = path + "/" + namesA[i];
        // For names VEVENT, VTIMEZONE, VEVENT and i = 2, two VEVENTs exist and two occur up to i,
        // so the path gains "/VEVENT[2]". The numbering counts names on the before side only.
        if (same > 1)
            child += "[" + std::to_string(std::count(namesA.begin(), namesA.begin() + i + 1, namesA[i])) + "]";
        InterfaceRef<IvObject> x, y;
        IVOBJECT_GetComponentAt(before, i, 0, x.out());
        IVOBJECT_GetComponentAt(after, i, 0, y.out());
        // Components are fetched a second time here, and a failure on either side ends the
        // comparison with this message.
        if (!x || !y) return child + ": the component cannot be read";
        if (auto d = firstDifference(x.get(), y.get(), child)) return d;
    }
    if (countA != countB) {
        const bool lost = countA > countB;
        return path + ": " + std::to_string(countA) + " components before, " + std::to_string(countB) +
               " after; the first " + (lost ? "lost" : "added") + " is " + (lost ? namesA[countB] : namesB[countA]);
    }
    return std::nullopt;
}

namespace {

// Checks the object's own properties in order before any component, so a failure at the top wins
// over one deeper down.
std::optional<std::string> unreadableValue(IvObject *o, const std::string &path, int depth) {
    const std::vector<PropertyFacts> props = propertiesOf(o);
    for (size_t i = 0; i < props.size(); ++i) {
        const PropertyFacts &p = props[i];
        if (p.parsed == XRT_SUCCESS) continue;
        return path + ": " + p.label(static_cast<uint32_t>(i)) + ": the value " + shown(p.value) +
               " does not read as " + kindName(valueKind(p.id), p.id) + " (IvProperty Parse answers " +
               std::to_string(p.parsed) + ")";
    }
    // Components more than 64 levels below the start are not visited, so a failing value there is
    // not reported.
    if (depth >= 64) return std::nullopt;
    uint32_t count = 0;
    IVOBJECT_GetComponentCount(o, 0, &count);
    for (uint32_t i = 0; i < count; ++i) {
        InterfaceRef<IvObject> c;
        // Components that cannot be fetched are skipped without a message.
        if (IVOBJECT_GetComponentAt(o, i, 0, c.out()) != XRT_SUCCESS || !c) continue;
        if (auto d = unreadableValue(c.get(), path + "/" + objectName(c.get()), depth + 1)) return d;
    }
    return std::nullopt;
}

} // namespace

// Starts the walk at depth 0 with the caller's path as the root of every reported path.
std::optional<std::string> firstUnreadableValue(IvObject *object, const std::string &path) {
    return unreadableValue(object, path, 0);
}

} // namespace moss::vobject
