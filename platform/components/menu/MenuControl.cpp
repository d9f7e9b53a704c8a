// The menu components (classes XRTCLSID_MENUCTL and XRTCLSID_SOFTKEYCTL): the IMenuCtl table over a
// MenuModel drawn on the device screen. Choosing an item posts EVT_COMMAND (word: the item's ID,
// double word: its data) to the applet that was active when the menu was created - the applet that
// owns it - so the command arrives from the event loop, after the key that chose it is handled.
#include "MenuInspection.h"
#include "MenuModel.h"
#include "PointerText.h"
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"
#include "core/ScreenControl.h"
#include "core/WideText.h"

#include <xrt/IMenuCtl.h>
#include <xrt/IShell.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace moss::menu {
namespace {

struct MenuControl;

// Every menu alive, oldest first, so that a tester's script can reach one by its items' texts.
// Menus of several platforms (tests boot many) live side by side; each knows its own.
struct LiveMenus {
    // Guards menus; menus are added and removed from their own constructors and destructors.
    std::mutex lock;
    std::vector<MenuControl *> menus;
};
// Allocated once on first use.
LiveMenus &liveMenus() {
    // Never destroyed: a menu released while the program exits (a platform torn down by a static's
    // destructor) still finds it.
    static LiveMenus *live = new LiveMenus;
    return *live;
}

struct MenuControl : Counted<MenuControl, IMenuCtl> {
    // inspectMenu finds this table pointer through the member pvt of the returned interface
    // pointer.
    IMenuCtl face;
    uint32_t references = 1;
    Platform *platform;
    // The applet active when the menu was made; every EVT_COMMAND goes to it, even if another
    // applet is active later.
    XRTClsId owner;
    MenuModel model;

    MenuControl(const IMenuCtlVtbl *table, Platform &p, MenuStyle style)
        : face{table}, platform(&p), owner(p.applets().active()),
          model(style, p.screen().width(), p.screen().height(), p.screen().fontHeight(XRT_FONT_NORMAL) + 4) {
        // Registered under the lock, so chooseItemByText sees the menu from its construction to
        // its destruction.
        std::lock_guard guard(liveMenus().lock);
        liveMenus().menus.push_back(this);
    }
    ~MenuControl() {
        std::lock_guard guard(liveMenus().lock);
        std::erase(liveMenus().menus, this);
    }
    MenuControl(const MenuControl &) = delete;
    MenuControl &operator=(const MenuControl &) = delete;
};

MenuControl *ctl(IMenuCtl *p) { return MenuControl::self(p); }
using Operations = ScreenControl<MenuControl, IMenuCtl>;
constexpr auto show = &Operations::show;

// Null text becomes an empty string, so an item added with no label has an empty one.
std::u16string wide(const XRTWChar *text) { return text ? std::u16string(text, wideLength(text)) : std::u16string(); }

// Posts nothing when the menu has no valid selection, e.g. when it has no items.
void choose(MenuControl *m) {
    if (const MenuItem *item = m->model.selectedItem()) {
        m->platform->applets().post(XRT_POST_ASYNC, m->owner, EVT_COMMAND, item->id, item->data);
    }
}

// Returns 1 only when the menu takes the event; an inactive menu takes none, so they pass on to
// others.
XRTBool HandleEvent(IMenuCtl *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam) {
    MenuControl *m = ctl(self);
    if (!m->model.active()) return 0;
    if (evt == EVT_KEY) {
        switch (m->model.key(wParam)) {
        case MenuModel::KeyOutcome::Moved: show(m); return 1;
        case MenuModel::KeyOutcome::Chosen: choose(m); return 1;
        case MenuModel::KeyOutcome::NotMine: return 0;
        }
    }
    if (evt == EVT_POINTER_DOWN || evt == EVT_POINTER_MOVE || evt == EVT_POINTER_UP) {
        // dwParam points to the pointer text, e.g. "x=00000002,y=00000012,time=00000005"; text
        // that does not parse leaves the event untaken.
        auto at = parsePointerText(reinterpret_cast<const char *>(dwParam));
        if (!at) return 0;
        auto id = m->model.itemAt(at->x, at->y);
        if (!id) return 0;
        // Down and move events inside an item are taken but change nothing; only the release
        // selects, redraws and chooses.
        if (evt == EVT_POINTER_UP) {
            m->model.select(*id);
            show(m);
            choose(m);
        }
        return 1;
    }
    return 0;
}

XRTBool SetTitle(IMenuCtl *self, const XRTWChar *title) {
    // A null title removes the title row.
    ctl(self)->model.setTitle(title ? std::optional<std::u16string>(wide(title)) : std::nullopt);
    return 1;
}

XRTBool AddItem(IMenuCtl *self, uint16_t id, const XRTWChar *text, XRTDWord data) {
    // Fails on an ID already in the menu.
    return ctl(self)->model.addItem(id, wide(text), data) ? 1 : 0;
}

XRTBool SetItemText(IMenuCtl *self, uint16_t id, const XRTWChar *text) {
    return ctl(self)->model.setItemText(id, wide(text)) ? 1 : 0;
}

XRTBool GetItemData(IMenuCtl *self, uint16_t id, XRTDWord *out) {
    const MenuItem *item = ctl(self)->model.item(id);
    // On failure *out keeps its previous value.
    if (!item || !out) return 0;
    *out = item->data;
    return 1;
}

void SetSel(IMenuCtl *self, uint16_t id) { ctl(self)->model.select(id); }
uint16_t GetSel(IMenuCtl *self) { return ctl(self)->model.selectedId(); }
int32_t GetItemCount(IMenuCtl *self) { return static_cast<int32_t>(ctl(self)->model.items().size()); }

uint16_t GetItemId(IMenuCtl *self, int32_t index) {
    const auto &items = ctl(self)->model.items();
    // Out-of-range indexes give 0.
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return 0;
    return items[static_cast<size_t>(index)].id;
}

void DeleteAll(IMenuCtl *self) { ctl(self)->model.deleteAll(); }

// Unlike DeleteAll, Reset also deactivates the menu.
void Reset(IMenuCtl *self) {
    ctl(self)->model.deleteAll();
    ctl(self)->model.setActive(false);
}

// Entries must stay in the order of the fields of IMenuCtlVtbl.
const IMenuCtlVtbl kTable = {
    MenuControl::addRef,
    MenuControl::release,
    MenuControl::queryInterface,
    HandleEvent,
    Operations::redraw,
    Operations::setActive,
    Operations::isActive,
    Operations::setRect,
    Operations::getRect,
    SetTitle,
    AddItem,
    SetItemText,
    GetItemData,
    SetSel,
    GetSel,
    GetItemCount,
    GetItemId,
    DeleteAll,
    Reset,
};

XRTResult makeMenu(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    // Both registered classes share this factory; the class ID picks the layout.
    MenuStyle style = ctx.clsId == XRTCLSID_SOFTKEYCTL ? MenuStyle::SoftKeys : MenuStyle::List;
    // nothrow turns an allocation failure into XRT_ENOMEMORY rather than an exception.
    auto *m = new (std::nothrow) MenuControl(&kTable, ctx.platform, style);
    if (!m) return XRT_ENOMEMORY;
    *out = &m->face;
    return XRT_SUCCESS;
}

} // namespace

// Recognises this component's menus by their table pointer.
const MenuModel *inspectMenu(IMenuCtl *menu) { return menu && menu->pvt == &kTable ? &ctl(menu)->model : nullptr; }

ItemChoice chooseItemByText(Platform &platform, std::string_view text) {
    // The active menus of this platform are copied under the lock; showing and choosing then run
    // without it.
    std::vector<MenuControl *> active;
    {
        std::lock_guard guard(liveMenus().lock);
        for (MenuControl *m : liveMenus().menus)
            if (m->platform == &platform && m->model.active()) active.push_back(m);
    }
    // Newest first, so when two active menus hold the same text, the one made last wins.
    for (auto it = active.rbegin(); it != active.rend(); ++it) {
        MenuControl *m = *it;
        for (const MenuItem &item : m->model.items()) {
            // Exact comparison of the UTF-8 text: no trimming and no case folding.
            if (utf16ToUtf8(item.text) != text) continue;
            m->model.select(item.id);
            show(m);
            choose(m);
            return {true, {}};
        }
    }
    ItemChoice none;
    none.message = "no active menu offers \"" + std::string(text) + "\"";
    // The message names every item of every active menu, oldest menu first.
    if (active.empty()) {
        none.message += " (no menu is active)";
        return none;
    }
    none.message += "; the active menus offer:";
    for (MenuControl *m : active)
        for (const MenuItem &item : m->model.items()) none.message += " \"" + utf16ToUtf8(item.text) + "\"";
    return none;
}

// Both classes are built by makeMenu.
MOSS_REGISTER_COMPONENT(XRTCLSID_MENUCTL, "menu", makeMenu);
MOSS_REGISTER_COMPONENT(XRTCLSID_SOFTKEYCTL, "softkey menu", makeMenu);

} // namespace moss::menu
