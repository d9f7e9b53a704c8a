// What a test or a tester's script may do with the menus modules hold: read a menu's model (items,
// title, selection, whether it is active), and choose an item by its text as a tester would.
#pragma once

#include "MenuModel.h"

#include <xrt/IMenuCtl.h>

#include <string>
#include <string_view>

namespace moss {
class Platform;
}

namespace moss::menu {

// Null when the object is not one of this component's menus.
const MenuModel *inspectMenu(IMenuCtl *menu);

// Chooses the item whose text is `text` (UTF-8, compared exactly) in the active menus of
// `platform` as the select key would: the item becomes the selection, the menu redraws, and its
// owner gets EVT_COMMAND with the item's ID and data from the event loop. Several active menus
// holding such an item: the one made last (the one on top). Not found: `chosen` is false and
// `message` lists what the active menus offer.
struct ItemChoice {
    bool chosen = false;
    std::string message;
};
ItemChoice chooseItemByText(Platform &platform, std::string_view text);

} // namespace moss::menu
