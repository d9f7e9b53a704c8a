// What the contact store reads out of a card, through the platform's vObject parser: that the text
// is one well-formed vCard, whether it is locked (X-MOSS-LOCKED:yes) and the groups it names
// (X-MOSS-GROUPS). And the card text with its group list rewritten, for a renamed group.
#pragma once

#include "core/Platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moss::contactstore {

struct CardFacts {
    bool locked = false;
    std::vector<std::string> groups;
};

// 0 and the facts, or the refusal: 17 for a text that is no single well-formed vCard, or the
// parser's error (3 when the platform has no parser).
int32_t readCard(Platform &platform, std::string_view text, CardFacts &facts);

// The card with its X-MOSS-GROUPS line (and its folded continuation) replaced by `groups`; the line
// is dropped when `groups` is empty. Other lines stay as they were.
std::string withGroups(std::string_view card, const std::vector<std::string> &groups);

} // namespace moss::contactstore
