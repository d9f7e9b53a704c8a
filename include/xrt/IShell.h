/* IShell: the platform's core services as an older-kind module sees them, with the event codes
 * applets handle and the records the shell fills. */
#ifndef XRT_ISHELL_H
#define XRT_ISHELL_H

#include "XRTBase.h"

/* Event codes (16-bit). */
enum {
    EVT_APP_START = 0, /* dwParam -> XRTAppStart */
    EVT_APP_STOP = 1,  /* dwParam -> a flag byte the handler may clear to stay alive */
    EVT_APP_SUSPEND = 2,
    EVT_APP_RESUME = 3,
    EVT_KEY = 256,          /* wParam = key code */
    EVT_COMMAND = 512,      /* wParam = menu item or private command number */
    EVT_START_AGENT = 1024, /* wParam 0: request to start the test agent */
    EVT_NOTIFY = 1025,      /* dwParam -> XRTNotify */
    EVT_KEY_PRESS = 1284,
    EVT_KEY_RELEASE = 1285,
    EVT_KEY_HELD = 1286,
    EVT_POINTER_DOWN = 1291, /* dwParam -> pointer text "x=%08x,y=%08x,time=%08x" (hex, NUL-terminated) */
    EVT_POINTER_MOVE = 1292,
    EVT_POINTER_UP = 1293,
    EVT_SEND_URL = 19,      /* posted to a URL scheme handler; dwParam -> the URL text */
    EVT_USER_FIRST = 0x7000 /* private events of the ELK framework */
};

/* Key codes the platform sends with EVT_KEY (the word). */
enum {
    XRT_KEY_0 = 0xE021, /* digits are XRT_KEY_0 + n */
    XRT_KEY_STAR = 0xE02B,
    XRT_KEY_POUND = 0xE02C,
    XRT_KEY_UP = 0xE031,
    XRT_KEY_DOWN = 0xE032,
    XRT_KEY_LEFT = 0xE033,
    XRT_KEY_RIGHT = 0xE034,
    XRT_KEY_SELECT = 0xE035,
    XRT_KEY_CLR = 0xE030,
    XRT_KEY_SEND = 0xE02D,
    XRT_KEY_END = 0xE02E
};

/* ISHELL_PostEvent flags. */
enum { XRT_POST_ASYNC = 0, XRT_POST_TOFRONT = 3 };

/* The start record an applet receives with EVT_APP_START; its sixth 32-bit word is the argument
 * string (here a native pointer in the sixth slot). */
typedef struct XRTAppStart {
    int32_t error;
    XRTClsId clsId;
    void *shellData;
    XRTRect rect;
    int32_t flags;
    const char *args; /* the argument string or null */
} XRTAppStart;

/* The shell's own class ID: the notifier named in the notifications the shell sends. */
#define XRTCLSID_SHELL 0x01001000u

/* What EVT_NOTIFY points to. */
typedef struct XRTNotify {
    XRTClsId notifierClsId;
    void *handler;
    uint32_t mask;
    void *data;
} XRTNotify;

/* A callback record: ISHELL_ScheduleCallback runs pfnNotify(pNotifyData) once from the loop; a
 * record given to ISHELL_SetTimer as both callback and context runs its pfnNotify when due.
 * While scheduled, the platform keeps pfnCancel/pCancelData filled so the owner can cancel it
 * by calling pfnCancel(this record). */
typedef struct XRTCallback XRTCallback;
typedef void (*XRTCallbackFn)(void *data);
struct XRTCallback {
    void (*pfnCancel)(XRTCallback *cb);
    void *pCancelData;
    XRTCallbackFn pfnNotify;
    void *pNotifyData;
};
/* Timer callback: its first parameter is the context given with it. */
typedef void (*XRTTimerFn)(void *context);

/* The device record: screen size first, then the platform's further fields. */
typedef struct XRTDeviceInfo {
    uint16_t cxScreen;
    uint16_t cyScreen;
    uint16_t colorDepth;
    uint16_t reserved;
    XRTRect menuRect; /* its height is the height of one menu row */
    uint32_t memory;
    uint32_t platformId;
} XRTDeviceInfo;

/* What ISHELL_LookupClass fills. It answers true for applets only (kind 1); other classes answer
 * false. */
typedef struct XRTClassInfo {
    XRTClsId clsId;
    uint32_t kind; /* 1 applet, 2 exported class, 3 platform component */
    char moduleName[32];
} XRTClassInfo;

typedef struct IShell IShell;
typedef struct IShellVtbl {
    uint32_t (*AddRef)(IShell *self);
    uint32_t (*Release)(IShell *self);
    XRTResult (*CreateInstance)(IShell *self, XRTClsId cls, void **out);
    XRTBool (*LookupClass)(IShell *self, XRTClsId cls, XRTClassInfo *out);
    XRTResult (*StartApplet)(IShell *self, XRTClsId cls, const char *args);
    XRTResult (*CloseApplet)(IShell *self, int all);
    XRTBool (*PostEvent)(IShell *self, uint32_t flags, XRTClsId cls, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
    XRTResult (*SetTimer)(IShell *self, int32_t ms, XRTTimerFn fn, void *context);
    XRTResult (*CancelTimer)(IShell *self, XRTTimerFn fn, void *context);
    void (*ScheduleCallback)(IShell *self, XRTCallback *cb);
    XRTClsId (*ActiveApplet)(IShell *self);
    XRTClsId (*GetHandler)(IShell *self, uint32_t handlerType, const char *key);
    void (*GetDeviceInfo)(IShell *self, XRTDeviceInfo *out);
    /* Units copied (terminator not counted); 0 when the string is absent or empty, -1 when the file is
     * missing, unreadable or refused. A null file means the caller's own module information file. */
    int (*LoadResString)(IShell *self, const char *resFile, uint16_t id, XRTWChar *buf, int bufBytes);
} IShellVtbl;
struct IShell {
    const IShellVtbl *pvt;
};

#define ISHELL_AddRef(p)                             ((p)->pvt->AddRef(p))
#define ISHELL_Release(p)                            ((p)->pvt->Release(p))
#define ISHELL_CreateInstance(p, cls, out)           ((p)->pvt->CreateInstance((p), (cls), (void **)(out)))
#define ISHELL_LookupClass(p, cls, info)             ((p)->pvt->LookupClass((p), (cls), (info)))
#define ISHELL_StartApplet(p, cls, args)             ((p)->pvt->StartApplet((p), (cls), (args)))
#define ISHELL_CloseApplet(p, all)                   ((p)->pvt->CloseApplet((p), (all)))
#define ISHELL_PostEvent(p, fl, cls, e, w, dw)       ((p)->pvt->PostEvent((p), (fl), (cls), (e), (w), (XRTDWord)(dw)))
#define ISHELL_SetTimer(p, ms, fn, ctx)              ((p)->pvt->SetTimer((p), (ms), (XRTTimerFn)(fn), (void *)(ctx)))
#define ISHELL_CancelTimer(p, fn, ctx)               ((p)->pvt->CancelTimer((p), (XRTTimerFn)(fn), (void *)(ctx)))
#define ISHELL_ScheduleCallback(p, cb)               ((p)->pvt->ScheduleCallback((p), (cb)))
#define ISHELL_ActiveApplet(p)                       ((p)->pvt->ActiveApplet(p))
#define ISHELL_GetHandler(p, type, key)              ((p)->pvt->GetHandler((p), (type), (key)))
#define ISHELL_GetDeviceInfo(p, out)                 ((p)->pvt->GetDeviceInfo((p), (out)))
#define ISHELL_LoadResString(p, file, id, buf, size) ((p)->pvt->LoadResString((p), (file), (id), (buf), (size)))

/* A timer given a callback record as both callback and context runs the record's notify. */
#define ISHELL_SetTimerEx(p, ms, cb) ((p)->pvt->SetTimer((p), (ms), (XRTTimerFn)(void *)(cb), (void *)(cb)))

#endif
