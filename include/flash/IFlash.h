/* The Flash components: a player that reads and renders movies, a frame model that connects a
 * player to a Flash widget, and the model's frame buffer. */
#ifndef FLASH_IFLASH_H
#define FLASH_IFLASH_H

#include "xrt/ISignal.h"
#include "xrt/XRTBase.h"

#define XRTCLSID_FLASHWIDGET      0x0107B12Bu
#define XRTCLSID_FLASHFRAMEMODEL  0x01078CACu
#define XRTCLSID_FLASHPLAYER      0x01079787u
#define XRTIID_FLASHPLAYER        0x010796BCu
#define XRTIID_FLASHFRAMEBUFFER   0x0107A15Cu
#define XRTIID_FLASHFRAMEMODEL    0x0107A15Du
#define XRTIID_FRAMEMODEL         0x01035391u
#define XRTIID_DIB                0x01001045u
#define XRTIID_DIRECTMODE         0x0103FA30u
#define XRTIID_FRAMEMODELSETTINGS 0x0104201Au
#define XRTIID_WIDGETORIGINIMAGE  0x0102EC16u /* a widget that can be imaged at the origin */

/* A load that was accepted and goes on in the background (taken as success). */
#define FLASH_LOAD_PENDING 0x0796BC00

/* Player event bits (GetEvent). */
enum {
    FLASH_EVT_LOADED = 0x01, /* the movie is ready: call FollowUp to start it */
    FLASH_EVT_ERROR = 0x02,  /* the movie could not be read */
    FLASH_EVT_FRAME = 0x04   /* a new frame is showing */
};

/* Frame-model listener event: the model's player changed. */
#define EVT_FRAMEMDL_MEDIACHANGED 4609

typedef struct IFlashPlayer IFlashPlayer;
typedef struct IFlashPlayerVtbl {
    XRT_BASE_OPS(IFlashPlayer);
    /* 3: the frame buffer to render into (any object answering XRTIID_FLASHFRAMEBUFFER); 0 when
     * the player can render into its format, 1 when not (the buffer is kept all the same). */
    XRTResult (*SetFrameBuffer)(IFlashPlayer *self, IBase *frameBuffer);
    /* 4: stops the movie. 0 when a movie had been loaded and shown; 1 otherwise. */
    XRTResult (*Close)(IFlashPlayer *self);
    /* 5: the signal raised when events are waiting (14 for null). */
    XRTResult (*OnEvent)(IFlashPlayer *self, ISignal *signal);
    /* 6: takes the waiting event bits (14 for null). */
    XRTResult (*GetEvent)(IFlashPlayer *self, uint32_t *bits);
    /* 7: loads a movie by URL: a device path, relative names in the caller's folder. 14 for null;
     * otherwise FLASH_LOAD_PENDING, and the outcome arrives as FLASH_EVT_LOADED or FLASH_EVT_ERROR. */
    XRTResult (*Load)(IFlashPlayer *self, const char *url);
    /* 8: the follow-up of FLASH_EVT_LOADED: starts playing. */
    XRTResult (*FollowUp)(IFlashPlayer *self);
    /* 9: a pointer event (1291 down, 1292 move, 1293 up) at stage pixel (x, y); true when the
     * movie took it (a button under the pointer, or a button holding the pointer). */
    XRTBool (*Pointer)(IFlashPlayer *self, uint16_t evt, int32_t x, int32_t y);
    /* 10: renders the frame showing into the frame buffer. */
    XRTResult (*Render)(IFlashPlayer *self);
    /* 11: the movie's stage size in pixels (0 x 0 before a movie is loaded). */
    XRTResult (*GetStageSize)(IFlashPlayer *self, int32_t *width, int32_t *height);
    /* 12: the frame number showing (from 1; 0 before a movie is loaded). */
    uint32_t (*CurrentFrame)(IFlashPlayer *self);
    XRTResult (*Reserved13)(IFlashPlayer *self);
    XRTResult (*Reserved14)(IFlashPlayer *self);
} IFlashPlayerVtbl;
struct IFlashPlayer {
    const IFlashPlayerVtbl *pvt;
};
#define IFLASHPLAYER_AddRef(p)               ((p)->pvt->AddRef(p))
#define IFLASHPLAYER_Release(p)              ((p)->pvt->Release(p))
#define IFLASHPLAYER_QueryInterface(p, i, o) ((p)->pvt->QueryInterface((p), (i), (void **)(o)))
#define IFLASHPLAYER_SetFrameBuffer(p, fb)   ((p)->pvt->SetFrameBuffer((p), (IBase *)(void *)(fb)))
#define IFLASHPLAYER_Close(p)                ((p)->pvt->Close(p))
#define IFLASHPLAYER_OnEvent(p, s)           ((p)->pvt->OnEvent((p), (s)))
#define IFLASHPLAYER_GetEvent(p, b)          ((p)->pvt->GetEvent((p), (b)))
#define IFLASHPLAYER_Load(p, u)              ((p)->pvt->Load((p), (u)))
#define IFLASHPLAYER_FollowUp(p)             ((p)->pvt->FollowUp(p))

/* Frame-model listener: the handler gets (argument, event record), the event code in the record's
 * first word. The model stores a cancel function in the record; calling it removes the listener. */
typedef struct FlashModelListener FlashModelListener;
typedef void (*FlashListenerFn)(void *arg, const uint32_t *event);
struct FlashModelListener {
    FlashListenerFn handler;
    void *arg;
    void (*cancel)(FlashModelListener *self);
    void *reserved; /* the model's */
};

typedef struct IFlashFrameModel IFlashFrameModel;
typedef struct IFlashFrameModelVtbl {
    XRT_BASE_OPS(IFlashFrameModel);
    XRTResult (*SetIFlashPlayer)(IFlashFrameModel *self, IFlashPlayer *player);
    XRTResult (*GetIFlashPlayer)(IFlashFrameModel *self, IFlashPlayer **out); /* one reference */
    XRTResult (*SetSize)(IFlashFrameModel *self, int32_t width, int32_t height);
    XRTResult (*GetSize)(IFlashFrameModel *self, int32_t *width, int32_t *height);
    XRTResult (*SetOffset)(IFlashFrameModel *self, int32_t x, int32_t y);
    XRTResult (*GetOffset)(IFlashFrameModel *self, int32_t *x, int32_t *y);
    XRTResult (*AddListenerEx)(IFlashFrameModel *self, FlashModelListener *listener);
} IFlashFrameModelVtbl;
struct IFlashFrameModel {
    const IFlashFrameModelVtbl *pvt;
};
#define IFLASHFRAMEMODEL_Release(p)              ((p)->pvt->Release(p))
#define IFLASHFRAMEMODEL_QueryInterface(p, i, o) ((p)->pvt->QueryInterface((p), (i), (void **)(o)))
#define IFLASHFRAMEMODEL_SetIFlashPlayer(p, pl)  ((p)->pvt->SetIFlashPlayer((p), (pl)))
#define IFLASHFRAMEMODEL_GetIFlashPlayer(p, out) ((p)->pvt->GetIFlashPlayer((p), (out)))
#define IFLASHFRAMEMODEL_SetSize(p, w, h)        ((p)->pvt->SetSize((p), (w), (h)))
#define IFLASHFRAMEMODEL_GetSize(p, w, h)        ((p)->pvt->GetSize((p), (w), (h)))
#define IFLASHFRAMEMODEL_SetOffset(p, x, y)      ((p)->pvt->SetOffset((p), (x), (y)))
#define IFLASHFRAMEMODEL_GetOffset(p, x, y)      ((p)->pvt->GetOffset((p), (x), (y)))
#define IFLASHFRAMEMODEL_AddListenerEx(p, l)     ((p)->pvt->AddListenerEx((p), (l)))

/* Frame-buffer information: width, height, pitch in bytes, reserved, bits per pixel. */
typedef struct FlashFrameInfo {
    uint32_t width, height, pitch, reserved, bitsPerPixel;
} FlashFrameInfo;

typedef struct IFlashFrameBuffer IFlashFrameBuffer;
typedef struct IFlashFrameBufferVtbl {
    XRT_BASE_OPS(IFlashFrameBuffer);
    XRTResult (*GetInfo)(IFlashFrameBuffer *self, FlashFrameInfo *out);                    /* 14 for null */
    XRTResult (*LockBits)(IFlashFrameBuffer *self, void **out);                            /* 14 for null */
    XRTResult (*UnlockBits)(IFlashFrameBuffer *self, void *bits);                          /* 14 for null */
    XRTResult (*Draw)(IFlashFrameBuffer *self, const XRTRect *rect, int32_t x, int32_t y); /* null: all */
    XRTResult (*OnInfoChanged)(IFlashFrameBuffer *self, uint32_t reserved);
    XRTResult (*OnSourceChanged)(IFlashFrameBuffer *self, uint32_t reserved);
} IFlashFrameBufferVtbl;
struct IFlashFrameBuffer {
    const IFlashFrameBufferVtbl *pvt;
};
#define IFLASHFRAMEBUFFER_Release(p)              ((p)->pvt->Release(p))
#define IFLASHFRAMEBUFFER_QueryInterface(p, i, o) ((p)->pvt->QueryInterface((p), (i), (void **)(o)))
#define IFLASHFRAMEBUFFER_GetInfo(p, o)           ((p)->pvt->GetInfo((p), (o)))
#define IFLASHFRAMEBUFFER_LockBits(p, o)          ((p)->pvt->LockBits((p), (o)))
#define IFLASHFRAMEBUFFER_UnlockBits(p, b)        ((p)->pvt->UnlockBits((p), (b)))
#define IFLASHFRAMEBUFFER_Draw(p, r, x, y)        ((p)->pvt->Draw((p), (r), (x), (y)))
#define IFLASHFRAMEBUFFER_OnInfoChanged(p, r)     ((p)->pvt->OnInfoChanged((p), (r)))
#define IFLASHFRAMEBUFFER_OnSourceChanged(p, r)   ((p)->pvt->OnSourceChanged((p), (r)))

/* The frame model's settings (XRTIID_FRAMEMODELSETTINGS): "pixelFormat" is "565" (16 bits) or
 * "8888" (32 bits with alpha); 14 for null or another text; 1 when the player refuses it. */
typedef struct IFrameModelSettings IFrameModelSettings;
typedef struct IFrameModelSettingsVtbl {
    XRT_BASE_OPS(IFrameModelSettings);
    XRTResult (*Set)(IFrameModelSettings *self, const char *name, const char *value);
} IFrameModelSettingsVtbl;
struct IFrameModelSettings {
    const IFrameModelSettingsVtbl *pvt;
};
#define IFRAMEMODELSETTINGS_Release(p)   ((p)->pvt->Release(p))
#define IFRAMEMODELSETTINGS_Set(p, n, v) ((p)->pvt->Set((p), (n), (v)))

/* Direct mode (XRTIID_DIRECTMODE): the model draws straight to the display when enabled. */
typedef struct IDirectMode IDirectMode;
typedef struct IDirectModeVtbl {
    XRT_BASE_OPS(IDirectMode);
    XRTResult (*Enable)(IDirectMode *self, XRTBool on);
} IDirectModeVtbl;
struct IDirectMode {
    const IDirectModeVtbl *pvt;
};

#endif
