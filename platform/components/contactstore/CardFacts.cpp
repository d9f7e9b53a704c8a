/*
 * Reads a card's lock flag and group list through the platform's object parser, and rewrites a
 * card's group line as plain text. readCard creates a parser instance, requires exactly one parsed
 * object of vCard type, then walks its extension properties, matching names without regard to
 * case. It releases each property, the card and the parser before returning, and turns every
 * failure except XRT_ENOMEMORY into XRT_EBADRECORD. withGroups works on raw lines without the
 * parser: it drops each X-MOSS-GROUPS line with its folded continuation lines and writes the new
 * list once, where the first such line stood.
 */
#include "CardFacts.h"

#include "GroupText.h"

#include <vobject/IvObject.h>

#include <algorithm>
#include <cctype>

namespace moss::contactstore {

namespace {

// Compares ASCII letters without regard to case. The cast to unsigned char keeps toupper defined
// for bytes above 127; strings of different length never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// On any failure the name comes back empty, which matches neither known property, so readCard
// skips that property.
std::string propertyName(IvProperty *p) {
    char name[128] = {};
    uint32_t needed = 0;
    return IVPROPERTY_GetName(p, name, sizeof name, &needed) == XRT_SUCCESS ? name : "";
}

// Two calls: the first, with no buffer, only learns the size needed. A failing first call that
// still reports a size goes on to the second call; one reporting zero yields "".
std::string propertyValue(IvProperty *p) {
    uint32_t needed = 0;
    if (IVPROPERTY_Parse(p, 0, nullptr, 0, &needed) != XRT_SUCCESS && needed == 0) return {};
    std::string value(needed, '\0');
    if (IVPROPERTY_Parse(p, 0, value.data(), needed, &needed) != XRT_SUCCESS) return {};
    // The size reported may include a terminator, so the text is cut at the first NUL.
    value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
    return value;
}

} // namespace

int32_t readCard(Platform &platform, std::string_view text, CardFacts &facts) {
    // Reset first, so a refused card leaves the caller with unlocked and no groups.
    facts = {};
    // Empty text and text with an embedded NUL are refused before any parser is made.
    if (text.empty() || text.find('\0') != std::string_view::npos) return XRT_EBADRECORD;
    void *made = nullptr;
    XRTResult err = platform.createInstance(XRTCLSID_OBJECTPARSER, nullptr, &made);
    // A success code with no instance still fails, as XRT_EFAILED.
    if (err != XRT_SUCCESS || !made) return err ? err : XRT_EFAILED;
    auto *parser = static_cast<IObjectParser *>(made);
    err = IOBJECTPARSER_ParseBuffer(parser, text.data(), static_cast<uint32_t>(text.size()));
    uint32_t count = 0;
    if (err == XRT_SUCCESS) err = IOBJECTPARSER_GetObjectCount(parser, &count);
    IvObject *card = nullptr;
    // Zero objects and two or more both count as malformed: the text must hold a single card.
    if (err == XRT_SUCCESS && count != 1) err = XRT_EBADRECORD;
    if (err == XRT_SUCCESS) err = IOBJECTPARSER_GetObject(parser, 0, &card);
    uint32_t type = 0;
    if (err == XRT_SUCCESS && (IVOBJECT_GetType(card, &type) != XRT_SUCCESS || type != XRTCLSID_VCARD))
        err = XRT_EBADRECORD;
    uint32_t properties = 0;
    if (err == XRT_SUCCESS) err = IVOBJECT_GetPropertyCount(card, XRTVPROPERTY_EXTENSION, &properties);
    // The loop stops at the first error; a property that cannot be fetched is skipped without
    // failing the card.
    for (uint32_t i = 0; err == XRT_SUCCESS && i < properties; ++i) {
        IvProperty *p = nullptr;
        if (IVOBJECT_GetPropertyAt(card, XRTVPROPERTY_EXTENSION, i, &p) != XRT_SUCCESS) continue;
        const std::string name = propertyName(p);
        if (equalsIgnoringCase(name, "X-MOSS-LOCKED")) {
            // Only "yes" (in any case) locks the card; a later X-MOSS-LOCKED property overrides an
            // earlier one.
            facts.locked = equalsIgnoringCase(propertyValue(p), "yes");
        } else if (equalsIgnoringCase(name, "X-MOSS-GROUPS")) {
            // Empty names are dropped, and several X-MOSS-GROUPS properties all append to the same
            // list.
            for (auto &g : splitEscaped(propertyValue(p)))
                if (!g.empty()) facts.groups.push_back(std::move(g));
        }
        IVPROPERTY_Release(p);
    }
    if (card) IVOBJECT_Release(card);
    IOBJECTPARSER_Release(parser);
    // Anything the parser refused is a malformed card, whatever its own code.
    return err == XRT_SUCCESS ? XRT_SUCCESS : (err == XRT_ENOMEMORY ? err : XRT_EBADRECORD);
}

// Each line is taken with its own '\n', so kept lines are copied byte for byte. A card with no
// X-MOSS-GROUPS line comes back unchanged, whatever `groups` holds.
std::string withGroups(std::string_view card, const std::vector<std::string> &groups) {
    std::string out;
    bool skipping = false, replaced = false;
    size_t start = 0;
    while (start < card.size()) {
        size_t end = card.find('\n', start);
        end = end == std::string_view::npos ? card.size() : end + 1;
        std::string_view line = card.substr(start, end - start);
        start = end;
        // Lines starting with a space or tab continue the line before, so they go with a dropped
        // group line.
        if (skipping && !line.empty() && (line[0] == ' ' || line[0] == '\t')) continue;
        skipping = false;
        const std::string_view key = "X-MOSS-GROUPS";
        // The key must be followed by ':' or ';' (parameters), so a longer name such as
        // X-MOSS-GROUPSX is kept.
        if (line.size() > key.size() && equalsIgnoringCase(line.substr(0, key.size()), key) &&
            (line[key.size()] == ':' || line[key.size()] == ';')) {
            skipping = true;
            // The replacement always ends in "\r\n" and is written only once. For example, two
            // group lines and groups {"A"} give one line; empty groups drop both lines.
            if (!replaced && !groups.empty()) out += "X-MOSS-GROUPS:" + joinEscaped(groups) + "\r\n";
            replaced = true;
            continue;
        }
        out.append(line);
    }
    return out;
}

} // namespace moss::contactstore
