/* Text box (class XRTCLSID_TEXTCTL 0x0100110A): a read-only box that shows a title line and a
 * wrapped text in a rectangle, scrolled with the up/down keys while it is active.
 */
#ifndef XRT_ITEXTCTL_H
#define XRT_ITEXTCTL_H

#include "XRTBase.h"

#define XRTCLSID_TEXTCTL 0x0100110Au

/* Properties (SetProperties). */
enum {
    XRT_TP_READONLY = 0x00010000, /* the tester cannot edit the text */
    XRT_TP_FRAME = 0x00020000,    /* draw a frame around the box */
    XRT_TP_WRAP = 0x00200000      /* wrap long lines at word boundaries (every box does; accepted) */
};

typedef struct ITextCtl ITextCtl;
typedef struct ITextCtlVtbl {
    XRT_BASE_OPS(ITextCtl);
    /* Up/down keys scroll while active; true when the box used the event. */
    XRTBool (*HandleEvent)(ITextCtl *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
    /* Draws title and text into the rectangle (when active) and updates the display. */
    XRTBool (*Redraw)(ITextCtl *self);
    /* A new text box is inactive; an inactive box neither draws nor takes keys. */
    void (*SetActive)(ITextCtl *self, XRTBool active);
    XRTBool (*IsActive)(ITextCtl *self);
    void (*SetRect)(ITextCtl *self, const XRTRect *rect);
    void (*GetRect)(ITextCtl *self, XRTRect *out);
    void (*SetProperties)(ITextCtl *self, uint32_t props);
    uint32_t (*GetProperties)(ITextCtl *self);
    /* Title line (null: none). The text is copied. */
    XRTBool (*SetTitle)(ITextCtl *self, const XRTWChar *title);
    /* Body text, count units or -1 up to the terminator (null: empty). The text is copied. */
    XRTBool (*SetText)(ITextCtl *self, const XRTWChar *text, int32_t count);
    /* XRT_FONT_NORMAL or XRT_FONT_BOLD (include/xrt/IDisplay.h) for the body text. */
    void (*SetFont)(ITextCtl *self, int32_t font);
    /* Clears title and text, scrolls to the top and deactivates. */
    void (*Reset)(ITextCtl *self);
} ITextCtlVtbl;
struct ITextCtl {
    const ITextCtlVtbl *pvt;
};

#define ITEXTCTL_AddRef(p)                ((p)->pvt->AddRef(p))
#define ITEXTCTL_Release(p)               ((p)->pvt->Release(p))
#define ITEXTCTL_HandleEvent(p, e, w, dw) ((p)->pvt->HandleEvent((p), (e), (w), (XRTDWord)(dw)))
#define ITEXTCTL_Redraw(p)                ((p)->pvt->Redraw(p))
#define ITEXTCTL_SetActive(p, a)          ((p)->pvt->SetActive((p), (a)))
#define ITEXTCTL_IsActive(p)              ((p)->pvt->IsActive(p))
#define ITEXTCTL_SetRect(p, r)            ((p)->pvt->SetRect((p), (r)))
#define ITEXTCTL_GetRect(p, r)            ((p)->pvt->GetRect((p), (r)))
#define ITEXTCTL_SetProperties(p, v)      ((p)->pvt->SetProperties((p), (v)))
#define ITEXTCTL_GetProperties(p)         ((p)->pvt->GetProperties(p))
#define ITEXTCTL_SetTitle(p, t)           ((p)->pvt->SetTitle((p), (t)))
#define ITEXTCTL_SetText(p, t, n)         ((p)->pvt->SetText((p), (t), (n)))
#define ITEXTCTL_SetFont(p, f)            ((p)->pvt->SetFont((p), (f)))
#define ITEXTCTL_Reset(p)                 ((p)->pvt->Reset(p))

#endif
