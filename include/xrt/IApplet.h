/* Applets and modules as the platform sees them. */
#ifndef XRT_IAPPLET_H
#define XRT_IAPPLET_H

#include "IShell.h"
#include "XRTHelpers.h"

/* An applet: AddRef, Release, HandleEvent. */
typedef struct IApplet IApplet;
/* Unlike the other interfaces, this table lists its slots itself instead of using XRT_BASE_OPS, so
   an applet has no QueryInterface slot and is reached only through these three pointers. */
typedef struct IAppletVtbl {
    uint32_t (*AddRef)(IApplet *self);
    uint32_t (*Release)(IApplet *self);
    XRTBool (*HandleEvent)(IApplet *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
} IAppletVtbl;
struct IApplet {
    const IAppletVtbl *pvt;
};

#define IAPPLET_AddRef(p)                ((p)->pvt->AddRef(p))
#define IAPPLET_Release(p)               ((p)->pvt->Release(p))
/* The double word is cast to XRTDWord, so callers may pass a pointer or an integer. */
#define IAPPLET_HandleEvent(p, e, w, dw) ((p)->pvt->HandleEvent((p), (e), (w), (XRTDWord)(dw)))

/* A module object: AddRef, Release, CreateInstance, FreeResources. */
typedef struct IModule IModule;
typedef struct IModuleVtbl {
    uint32_t (*AddRef)(IModule *self);
    uint32_t (*Release)(IModule *self);
    /* The new object for class cls is handed back through out. */
    XRTResult (*CreateInstance)(IModule *self, IShell *shell, XRTClsId cls, void **out);
    void (*FreeResources)(IModule *self);
} IModuleVtbl;
struct IModule {
    const IModuleVtbl *pvt;
};

#define IMODULE_AddRef(p)                       ((p)->pvt->AddRef(p))
#define IMODULE_Release(p)                      ((p)->pvt->Release(p))
/* out is cast to void **, so the address of any interface pointer can be passed. */
#define IMODULE_CreateInstance(p, sh, cls, out) ((p)->pvt->CreateInstance((p), (sh), (cls), (void **)(out)))
#define IMODULE_FreeResources(p)                ((p)->pvt->FreeResources(p))

/* The one entry an older-kind module exports. */
typedef XRTResult (*XRTModLoadFn)(IShell *shell, const XRTHelpers *helpers, IModule **out);
/* The name under which a loader of type XRTModLoadFn is looked up. */
#define XRT_MOD_LOAD_SYMBOL "XRTMod_Load"

#endif
