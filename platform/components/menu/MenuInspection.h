// What a test may read of a menu a module holds: its model (items, title, selection, whether it is
// active). Null when the object is not one of this component's menus.
#pragma once

#include "MenuModel.h"

#include <xrt/IMenuCtl.h>

namespace moss::menu {

const MenuModel *inspectMenu(IMenuCtl *menu);

} // namespace moss::menu
