/* Menus (class XRTCLSID_MENUCTL 0x01003100, a titled list; class XRTCLSID_SOFTKEYCTL 0x01003101,
 * a one-row bar of soft keys at the bottom of the screen).
 *
 * Items carry a 16-bit ID, a wide label and a data word. A menu draws and takes events only while
 * it is active. Moving the selection: up/down keys in a list, left/right keys on a soft-key bar.
 * Choosing an item (select key on the selected item, or a pointer tap on an item) posts EVT_COMMAND
 * to the applet that created the menu, with the item's ID as word and its data as double word.
 */
#ifndef XRT_IMENUCTL_H
#define XRT_IMENUCTL_H

#include "XRTBase.h"

#define XRTCLSID_MENUCTL    0x01003100u
#define XRTCLSID_SOFTKEYCTL 0x01003101u

typedef struct IMenuCtl IMenuCtl;
typedef struct IMenuCtlVtbl {
    XRT_BASE_OPS(IMenuCtl);
    /* Keys and pointer events while active; true when the menu used the event. */
    XRTBool (*HandleEvent)(IMenuCtl *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
    /* Draws the menu into its rectangle (when active) and updates the display. */
    XRTBool (*Redraw)(IMenuCtl *self);
    /* A new menu is inactive. Activating shows the menu and gives it the keys; deactivating stops
     * both (the pixels stay until the owner clears them). */
    void (*SetActive)(IMenuCtl *self, XRTBool active);
    XRTBool (*IsActive)(IMenuCtl *self);
    /* A list starts with the whole screen; a soft-key bar with the bottom row, whose height is one
     * menu row. */
    void (*SetRect)(IMenuCtl *self, const XRTRect *rect);
    void (*GetRect)(IMenuCtl *self, XRTRect *out);
    /* Title of a list (a soft-key bar ignores it); null removes it. The text is copied. */
    XRTBool (*SetTitle)(IMenuCtl *self, const XRTWChar *title);
    /* Appends an item; the label is copied. False when the ID is already present or memory ran out. */
    XRTBool (*AddItem)(IMenuCtl *self, uint16_t itemId, const XRTWChar *text, XRTDWord data);
    XRTBool (*SetItemText)(IMenuCtl *self, uint16_t itemId, const XRTWChar *text);
    /* False when there is no such item (out untouched). */
    XRTBool (*GetItemData)(IMenuCtl *self, uint16_t itemId, XRTDWord *out);
    /* Selects an item by ID (ignored when absent). */
    void (*SetSel)(IMenuCtl *self, uint16_t itemId);
    /* The selected item's ID, 0 when the menu is empty. */
    uint16_t (*GetSel)(IMenuCtl *self);
    int32_t (*GetItemCount)(IMenuCtl *self);
    /* ID of the item at a position from 0; 0 when out of range. */
    uint16_t (*GetItemId)(IMenuCtl *self, int32_t index);
    /* Removes all items and the title. */
    void (*DeleteAll)(IMenuCtl *self);
    /* DeleteAll and deactivate. */
    void (*Reset)(IMenuCtl *self);
} IMenuCtlVtbl;
struct IMenuCtl {
    const IMenuCtlVtbl *pvt;
};

#define IMENUCTL_AddRef(p)                ((p)->pvt->AddRef(p))
#define IMENUCTL_Release(p)               ((p)->pvt->Release(p))
#define IMENUCTL_HandleEvent(p, e, w, dw) ((p)->pvt->HandleEvent((p), (e), (w), (XRTDWord)(dw)))
#define IMENUCTL_Redraw(p)                ((p)->pvt->Redraw(p))
#define IMENUCTL_SetActive(p, a)          ((p)->pvt->SetActive((p), (a)))
#define IMENUCTL_IsActive(p)              ((p)->pvt->IsActive(p))
#define IMENUCTL_SetRect(p, r)            ((p)->pvt->SetRect((p), (r)))
#define IMENUCTL_GetRect(p, r)            ((p)->pvt->GetRect((p), (r)))
#define IMENUCTL_SetTitle(p, t)           ((p)->pvt->SetTitle((p), (t)))
#define IMENUCTL_AddItem(p, id, t, d)     ((p)->pvt->AddItem((p), (id), (t), (XRTDWord)(d)))
#define IMENUCTL_SetItemText(p, id, t)    ((p)->pvt->SetItemText((p), (id), (t)))
#define IMENUCTL_GetItemData(p, id, out)  ((p)->pvt->GetItemData((p), (id), (out)))
#define IMENUCTL_SetSel(p, id)            ((p)->pvt->SetSel((p), (id)))
#define IMENUCTL_GetSel(p)                ((p)->pvt->GetSel(p))
#define IMENUCTL_GetItemCount(p)          ((p)->pvt->GetItemCount(p))
#define IMENUCTL_GetItemId(p, i)          ((p)->pvt->GetItemId((p), (i)))
#define IMENUCTL_DeleteAll(p)             ((p)->pvt->DeleteAll(p))
#define IMENUCTL_Reset(p)                 ((p)->pvt->Reset(p))

#endif
