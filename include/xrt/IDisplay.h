/* Display (class XRTCLSID_DISPLAY): the device screen as a framebuffer with one built-in font.
 * Drawing lands in a back buffer; Update makes it what the screen shows. Text drawn also lands in
 * the screen's text layer, which tools read to check what a tester would see. */
#ifndef XRT_IDISPLAY_H
#define XRT_IDISPLAY_H

#include "XRTBase.h"

#define XRTCLSID_DISPLAY 0x01001001u

typedef uint32_t XRTColor; /* 0x00RRGGBB */

enum { XRT_FONT_NORMAL = 0, XRT_FONT_BOLD = 1 };

/* DrawText flags. */
enum {
    XRT_DT_LEFT = 0,
    XRT_DT_CENTER = 1,     /* centred horizontally in the rectangle */
    XRT_DT_VCENTER = 2,    /* centred vertically in the rectangle */
    XRT_DT_INVERTED = 4,   /* light text on a dark background (selection) */
    XRT_DT_TRANSPARENT = 8 /* leave the background as it is */
};

typedef struct IDisplay IDisplay;
typedef struct IBitmap IBitmap;
typedef struct IDisplayVtbl {
    XRT_BASE_OPS(IDisplay);
    void (*ClearScreen)(IDisplay *self);
    /* Draws wide text in rect (null: the whole screen) at (x, y); count -1 means up to the
     * terminator. Text beyond the rectangle is clipped. */
    XRTResult (*DrawText)(IDisplay *self, int font, const XRTWChar *text, int count, int x, int y, const XRTRect *rect,
                          uint32_t flags);
    void (*FillRect)(IDisplay *self, const XRTRect *rect, XRTColor color);
    void (*DrawFrame)(IDisplay *self, const XRTRect *rect, XRTColor color); /* 1-pixel outline */
    void (*EraseRect)(IDisplay *self, const XRTRect *rect);
    void (*Update)(IDisplay *self);
    int (*GetFontHeight)(IDisplay *self, int font);
    int (*MeasureText)(IDisplay *self, int font, const XRTWChar *text, int count); /* pixels */
    /* The screen as a bitmap (IBitmap, include/widget/IWidget.h), one reference. */
    XRTResult (*GetDeviceBitmap)(IDisplay *self, IBitmap **out);
    /* Paints the backdrop behind every canvas: rect null (0) is the whole screen; layer -1 is
     * beneath all widgets; color 0xRRGGBB00; mode 2 paints at once (other modes: 14). */
    XRTResult (*SetBackdrop)(IDisplay *self, const XRTRect *rect, int32_t layer, uint32_t rgbColor, int32_t mode);
} IDisplayVtbl;
struct IDisplay {
    const IDisplayVtbl *pvt;
};

#define IDISPLAY_AddRef(p)                         ((p)->pvt->AddRef(p))
#define IDISPLAY_Release(p)                        ((p)->pvt->Release(p))
#define IDISPLAY_ClearScreen(p)                    ((p)->pvt->ClearScreen(p))
#define IDISPLAY_DrawText(p, f, t, n, x, y, r, fl) ((p)->pvt->DrawText((p), (f), (t), (n), (x), (y), (r), (fl)))
#define IDISPLAY_FillRect(p, r, c)                 ((p)->pvt->FillRect((p), (r), (c)))
#define IDISPLAY_DrawFrame(p, r, c)                ((p)->pvt->DrawFrame((p), (r), (c)))
#define IDISPLAY_EraseRect(p, r)                   ((p)->pvt->EraseRect((p), (r)))
#define IDISPLAY_Update(p)                         ((p)->pvt->Update(p))
#define IDISPLAY_GetFontHeight(p, f)               ((p)->pvt->GetFontHeight((p), (f)))
#define IDISPLAY_MeasureText(p, f, t, n)           ((p)->pvt->MeasureText((p), (f), (t), (n)))
#define IDISPLAY_GetDeviceBitmap(p, out)           ((p)->pvt->GetDeviceBitmap((p), (out)))
#define IDISPLAY_SetBackdrop(p, r, l, c, m)        ((p)->pvt->SetBackdrop((p), (r), (l), (c), (m)))

#endif
