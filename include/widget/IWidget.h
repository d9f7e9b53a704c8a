/* The widget toolkit: widgets placed in a root container that draws them through a canvas bound to
 * the display, with pointer events routed to the widget under the pointer. */
#ifndef WIDGET_IWIDGET_H
#define WIDGET_IWIDGET_H

#include "xrt/XRTBase.h"

#define XRTCLSID_ROOTCONTAINER 0x01055241u
#define XRTCLSID_CANVAS        0x010551C8u
#define XRTIID_WIDGET          0x01015952u
#define XRTIID_BITMAP          0x01001021u

/* Widget events. */
enum {
    WGT_EVT_POINTER_DOWN = 1291,
    WGT_EVT_POINTER_MOVE = 1292,
    WGT_EVT_POINTER_UP = 1293,
    WGT_EVT_GETPROPERTY = 0x800, /* word: property code; double word: where to put the value */
    WGT_EVT_SETPROPERTY = 0x801, /* word: property code; double word: the value */
    WGT_EVT_TOUCH = 0x820        /* double word 1 enables pointer input, 0 disables it */
};

/* Property codes. */
enum {
    WGT_PROP_CONTROLLER = 0x1000, /* the widget's controller (an IController) */
    WGT_PROP_EXTENDED = 0x600     /* double word: a WidgetPropEx record */
};
#define WGT_PROPEX_INVALPRIORITY 0x0108A31Eu /* int32: 0 normal, 1 high */

typedef struct WidgetPropEx {
    uint32_t id;
    uint32_t size;
    void *value;
} WidgetPropEx;

/* The remove operation's stand-in for "the topmost child". */
#define WGT_TOPMOST ((IWidget *)(uintptr_t)1)

typedef struct WidgetPos {
    int16_t x, y;
    uint8_t visible;
} WidgetPos;

/* Device bitmap information (GetInfo with at least 12 bytes). */
typedef struct BitmapInfo {
    uint32_t width, height, bitsPerPixel;
} BitmapInfo;

typedef struct IBitmap IBitmap;
typedef struct IBitmapVtbl {
    XRT_BASE_OPS(IBitmap);
    XRTResult (*GetInfo)(IBitmap *self, void *buf, uint32_t size); /* 14 for null or size < 8 */
} IBitmapVtbl;
struct IBitmap {
    const IBitmapVtbl *pvt;
};
#define IBITMAP_Release(p)         ((p)->pvt->Release(p))
#define IBITMAP_GetInfo(p, buf, n) ((p)->pvt->GetInfo((p), (buf), (n)))

typedef struct IDisplay IDisplay;
typedef struct ICanvas ICanvas;
typedef struct ICanvasVtbl {
    XRT_BASE_OPS(ICanvas);
    XRTResult (*Bind)(ICanvas *self, IDisplay *display);
    /* Copies 0x00RRGGBB pixels (stride in pixels) to (x, y) of the canvas's area on the display,
     * clipped to that area. 13 when the canvas is not bound. */
    XRTResult (*Blit)(ICanvas *self, int x, int y, int width, int height, const uint32_t *pixels, int stride);
    XRTResult (*Fill)(ICanvas *self, int x, int y, int width, int height, uint32_t color);
    /* Where the canvas lands on the screen (set by its container) and showing what was drawn. */
    void (*SetArea)(ICanvas *self, const XRTRect *area);
    void (*Update)(ICanvas *self);
} ICanvasVtbl;
struct ICanvas {
    const ICanvasVtbl *pvt;
};
#define ICANVAS_AddRef(p)  ((p)->pvt->AddRef(p))
#define ICANVAS_Release(p) ((p)->pvt->Release(p))
#define ICANVAS_Bind(p, d) ((p)->pvt->Bind((p), (d)))

typedef struct IWidget IWidget;
typedef struct IContainer IContainer;
typedef struct IWidgetVtbl {
    XRT_BASE_OPS(IWidget);
    XRTBool (*HandleEvent)(IWidget *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
    void (*GetExtent)(IWidget *self, int32_t *width, int32_t *height);
    void (*SetExtent)(IWidget *self, int32_t width, int32_t height);
    XRTResult (*GetParent)(IWidget *self, IContainer **out); /* one reference */
    void (*SetParent)(IWidget *self, IContainer *parent);    /* not counted */
    /* Draws itself with its top-left corner at (x, y) of the canvas. */
    void (*Draw)(IWidget *self, ICanvas *canvas, int x, int y);
    XRTResult (*SetModel)(IWidget *self, IBase *model);
} IWidgetVtbl;
struct IWidget {
    const IWidgetVtbl *pvt;
};
#define IWIDGET_AddRef(p)                ((p)->pvt->AddRef(p))
#define IWIDGET_Release(p)               ((p)->pvt->Release(p))
#define IWIDGET_QueryInterface(p, i, o)  ((p)->pvt->QueryInterface((p), (i), (void **)(o)))
#define IWIDGET_HandleEvent(p, e, w, dw) ((p)->pvt->HandleEvent((p), (e), (w), (XRTDWord)(dw)))
#define IWIDGET_GetExtent(p, w, h)       ((p)->pvt->GetExtent((p), (w), (h)))
#define IWIDGET_SetExtent(p, w, h)       ((p)->pvt->SetExtent((p), (w), (h)))
#define IWIDGET_GetParent(p, out)        ((p)->pvt->GetParent((p), (out)))
#define IWIDGET_SetModel(p, m)           ((p)->pvt->SetModel((p), (IBase *)(void *)(m)))

/* A container: what a widget asks its parent for (a redraw). */
typedef struct IContainerVtbl {
    XRT_BASE_OPS(IContainer);
    void (*Invalidate)(IContainer *self, IWidget *child);
} IContainerVtbl;
struct IContainer {
    const IContainerVtbl *pvt;
};
#define ICONTAINER_Release(p)       ((p)->pvt->Release(p))
#define ICONTAINER_Invalidate(p, w) ((p)->pvt->Invalidate((p), (w)))

/* The root container (class XRTCLSID_ROOTCONTAINER); its IContainer face is the object itself and
 * its IWidget face (XRTIID_WIDGET) takes the device's pointer and touch events. */
typedef struct IRootContainer IRootContainer;
typedef struct IRootContainerVtbl {
    XRT_BASE_OPS(IRootContainer);
    void (*Invalidate)(IRootContainer *self, IWidget *child);
    void (*SetCanvas)(IRootContainer *self, ICanvas *canvas, const XRTRect *rect);
    XRTResult (*GetCanvas)(IRootContainer *self, ICanvas **canvas, XRTRect *rect); /* one reference */
    /* Inserts above `before` (0: on top). 14 for a null widget; 1 when it is already a child. */
    XRTResult (*Insert)(IRootContainer *self, IWidget *widget, IWidget *before, const WidgetPos *pos);
    /* 1 when it is not a child (or, with WGT_TOPMOST, when the container is empty). */
    XRTResult (*Remove)(IRootContainer *self, IWidget *widget);
    XRTResult (*SetPos)(IRootContainer *self, IWidget *widget, IWidget *before, const WidgetPos *pos);
    XRTResult (*GetPos)(IRootContainer *self, IWidget *widget, WidgetPos *pos);
} IRootContainerVtbl;
struct IRootContainer {
    const IRootContainerVtbl *pvt;
};
#define IROOTCONTAINER_AddRef(p)               ((p)->pvt->AddRef(p))
#define IROOTCONTAINER_Release(p)              ((p)->pvt->Release(p))
#define IROOTCONTAINER_QueryInterface(p, i, o) ((p)->pvt->QueryInterface((p), (i), (void **)(o)))
#define IROOTCONTAINER_SetCanvas(p, c, r)      ((p)->pvt->SetCanvas((p), (c), (r)))
#define IROOTCONTAINER_GetCanvas(p, c, r)      ((p)->pvt->GetCanvas((p), (c), (r)))
#define IROOTCONTAINER_Insert(p, w, b, pos)    ((p)->pvt->Insert((p), (w), (b), (pos)))
#define IROOTCONTAINER_Remove(p, w)            ((p)->pvt->Remove((p), (w)))
#define IROOTCONTAINER_SetPos(p, w, b, pos)    ((p)->pvt->SetPos((p), (w), (b), (pos)))
#define IROOTCONTAINER_GetPos(p, w, pos)       ((p)->pvt->GetPos((p), (w), (pos)))

/* A widget's controller (property WGT_PROP_CONTROLLER): sees the widget's events first. */
typedef struct IController IController;
typedef struct IControllerVtbl {
    XRT_BASE_OPS(IController);
    XRTBool (*HandleEvent)(IController *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
    void (*SetHandler)(IController *self, void *handler);
    XRTResult (*SetWidget)(IController *self, IWidget *widget);
} IControllerVtbl;
struct IController {
    const IControllerVtbl *pvt;
};

#endif
