// The Flash frame model: ties a player to the widgets showing it. It owns the frame buffer the
// player renders into (16-bit "565" by default, or 32-bit "8888"), tells its listeners when the
// player changes or a new frame is drawn, and answers its faces: IFlashFrameModel (and
// IFrameModel), IFlashFrameBuffer (and IDIB), IBitmap, direct mode and the settings interface.
#include "FlashObjects.h"

#include "core/ObjectBase.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace moss::flash {

namespace {

struct FrameModel;

// Each extra interface of the model is its face followed by a pointer back to the model; ownerOf
// casts a face pointer to its Facet, which works because face is the first member.
template <class Face>
struct Facet {
    Face face;
    FrameModel *owner;
};

// One count, references, covers the model and all four facets; each facet's AddRef and Release go
// to the model's face.
struct FrameModel : Counted<FrameModel, IFlashFrameModel> {
    IFlashFrameModel face;
    uint32_t references = 1;
    Facet<IFlashFrameBuffer> buffer;
    Facet<IBitmap> bitmap;
    Facet<IDirectMode> direct;
    Facet<IFrameModelSettings> settings;
    IFlashPlayer *player = nullptr; // one reference
    int32_t width = 0, height = 0, offsetX = 0, offsetY = 0;
    uint32_t bitsPerPixel = 16;
    std::vector<uint8_t> pixels;
    std::vector<FlashModelListener *> listeners;
    bool directMode = false;
    // Number of LockBits calls not yet matched by UnlockBits; while it is nonzero the buffer is
    // not resized or reformatted, so a pointer handed out stays valid.
    int locks = 0;

    // A listener record may outlive the model, so its cancel is cleared and the owner's later
    // check of cancel skips the call instead of reaching freed memory.
    ~FrameModel() {
        for (auto *l : listeners) l->cancel = nullptr;
        dropPlayer();
    }

    // Rows have no padding: a width of 240 gives 480 bytes at 16 bits and 960 at 32.
    uint32_t pitch() const { return uint32_t(width) * (bitsPerPixel / 8); }
    // Every byte 0xFF makes each pixel white in both formats, and the old picture is dropped on
    // each resize.
    void resize() { pixels.assign(size_t(pitch()) * uint32_t(height), 0xFF); }

    // The player is passed to forgetFrameBuffer with the buffer face before its reference is given
    // back, and the field is cleared first so nothing reached from Release finds the old player.
    void dropPlayer() {
        if (!player) return;
        forgetFrameBuffer(player, &buffer.face);
        IFlashPlayer *old = player;
        player = nullptr;
        old->pvt->Release(old);
    }

    // Handlers get {code, 0}. Walking a copy lets a handler cancel records, and each record is
    // checked against the live list so one cancelled during this pass is not called.
    void tell(uint32_t code) {
        const uint32_t event[2] = {code, 0};
        auto copy = listeners; // a handler may cancel itself
        for (auto *l : copy)
            if (std::find(listeners.begin(), listeners.end(), l) != listeners.end() && l->handler)
                l->handler(l->arg, event);
    }
};

template <class Face>
FrameModel *ownerOf(Face *p) {
    return reinterpret_cast<Facet<Face> *>(p)->owner;
}

// Every face answers the same set of ids, so any one leads to any other; each success adds one to
// the shared count, and an unknown id sets out to null.
XRTResult modelQueryInterface(FrameModel *m, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    void *face = nullptr;
    switch (iid) {
    case kBaseInterfaceId:
    case XRTIID_FLASHFRAMEMODEL:
    case XRTIID_FRAMEMODEL: face = &m->face; break;
    case XRTIID_FLASHFRAMEBUFFER:
    case XRTIID_DIB: face = &m->buffer.face; break;
    case XRTIID_BITMAP: face = &m->bitmap.face; break;
    case XRTIID_DIRECTMODE: face = &m->direct.face; break;
    case XRTIID_FRAMEMODELSETTINGS: face = &m->settings.face; break;
    default: *out = nullptr; return XRT_ECLASSNOTSUPPORT;
    }
    ++m->references;
    *out = face;
    return XRT_SUCCESS;
}

// IFlashFrameModel
XRTResult qi(IFlashFrameModel *p, XRTIid iid, void **out) { return modelQueryInterface(FrameModel::self(p), iid, out); }

// The new player is added before the old one is dropped, so passing the current player again does
// not free it. Listeners hear of the change even when the player is cleared.
XRTResult setPlayer(IFlashFrameModel *p, IFlashPlayer *player) {
    FrameModel *m = FrameModel::self(p);
    if (player) player->pvt->AddRef(player);
    m->dropPlayer();
    m->player = player;
    if (player) player->pvt->SetFrameBuffer(player, reinterpret_cast<IBase *>(&m->buffer.face));
    m->tell(EVT_FRAMEMDL_MEDIACHANGED);
    return XRT_SUCCESS;
}

XRTResult getPlayer(IFlashFrameModel *p, IFlashPlayer **out) {
    if (!out) return XRT_EBADPARM;
    FrameModel *m = FrameModel::self(p);
    *out = m->player;
    if (m->player) m->player->pvt->AddRef(m->player);
    return XRT_SUCCESS;
}

XRTResult setSize(IFlashFrameModel *p, int32_t w, int32_t h) {
    // Each side must be within 0 to 4096, so the buffer is at most 4096 * 4096 * 4 bytes, 64 MiB,
    // at 32 bits.
    if (w < 0 || h < 0 || w > 4096 || h > 4096) return XRT_EBADPARM;
    FrameModel *m = FrameModel::self(p);
    if (m->locks) return XRT_EFAILED; // the bits are out
    // The same size does nothing; a new size whitens the buffer, and a player that passes
    // isOwnPlayer is asked to render into it again.
    if (w == m->width && h == m->height) return XRT_SUCCESS;
    m->width = w;
    m->height = h;
    m->resize();
    if (m->player && isOwnPlayer(m->player)) m->player->pvt->Render(m->player);
    return XRT_SUCCESS;
}

XRTResult getSize(IFlashFrameModel *p, int32_t *w, int32_t *h) {
    FrameModel *m = FrameModel::self(p);
    if (w) *w = m->width;
    if (h) *h = m->height;
    return XRT_SUCCESS;
}

XRTResult setOffset(IFlashFrameModel *p, int32_t x, int32_t y) {
    FrameModel *m = FrameModel::self(p);
    m->offsetX = x;
    m->offsetY = y;
    return XRT_SUCCESS;
}

XRTResult getOffset(IFlashFrameModel *p, int32_t *x, int32_t *y) {
    FrameModel *m = FrameModel::self(p);
    if (x) *x = m->offsetX;
    if (y) *y = m->offsetY;
    return XRT_SUCCESS;
}

FrameModel *listenerOwner(FlashModelListener *l) { return static_cast<FrameModel *>(l->reserved); }

void cancelListener(FlashModelListener *l) {
    FrameModel *m = listenerOwner(l);
    if (!m) return;
    std::erase(m->listeners, l);
    l->cancel = nullptr;
    l->reserved = nullptr;
}

// A record still on a model, this one included, is cancelled first, so it is never listed twice.
XRTResult addListener(IFlashFrameModel *p, FlashModelListener *l) {
    if (!l || !l->handler) return XRT_EBADPARM;
    FrameModel *m = FrameModel::self(p);
    if (l->reserved) cancelListener(l); // moving a record from one model to another
    m->listeners.push_back(l);
    l->reserved = m;
    l->cancel = cancelListener;
    return XRT_SUCCESS;
}

const IFlashFrameModelVtbl kModelTable = {
    FrameModel::addRef, FrameModel::release, qi,         setPlayer, getPlayer, setSize, getSize,
    setOffset,          getOffset,           addListener};

// IFlashFrameBuffer
uint32_t fbAddRef(IFlashFrameBuffer *p) { return FrameModel::addRef(&ownerOf(p)->face); }
uint32_t fbRelease(IFlashFrameBuffer *p) { return FrameModel::release(&ownerOf(p)->face); }
XRTResult fbQi(IFlashFrameBuffer *p, XRTIid iid, void **out) { return modelQueryInterface(ownerOf(p), iid, out); }

XRTResult fbInfo(IFlashFrameBuffer *p, FlashFrameInfo *out) {
    if (!out) return XRT_EBADPARM;
    FrameModel *m = ownerOf(p);
    *out = FlashFrameInfo{uint32_t(m->width), uint32_t(m->height), m->pitch(), 0, m->bitsPerPixel};
    return XRT_SUCCESS;
}

// Each call counts as one lock, even several at once; each must be matched by fbUnlock with the
// same pointer.
XRTResult fbLock(IFlashFrameBuffer *p, void **out) {
    if (!out) return XRT_EBADPARM;
    FrameModel *m = ownerOf(p);
    if (m->pixels.empty()) m->pixels.resize(4); // an empty buffer still hands out a valid pointer
    *out = m->pixels.data();
    ++m->locks;
    return XRT_SUCCESS;
}

XRTResult fbUnlock(IFlashFrameBuffer *p, void *bits) {
    FrameModel *m = ownerOf(p);
    // A pointer other than the current buffer, or an unlock with no lock out, is refused and the
    // count kept.
    if (!bits || bits != m->pixels.data() || m->locks == 0) return XRT_EBADPARM;
    --m->locks;
    return XRT_SUCCESS;
}

// The rectangle and position are ignored: any draw tells listeners the frame changed, and the
// widget repaints all of itself.
XRTResult fbDraw(IFlashFrameBuffer *p, const XRTRect *, int32_t, int32_t) {
    ownerOf(p)->tell(kEventFrameChanged);
    return XRT_SUCCESS;
}

XRTResult fbUnsupported(IFlashFrameBuffer *, uint32_t) { return XRT_EUNSUPPORTED; }

const IFlashFrameBufferVtbl kBufferTable = {fbAddRef, fbRelease, fbQi,          fbInfo,       fbLock,
                                            fbUnlock, fbDraw,    fbUnsupported, fbUnsupported};

// IBitmap
uint32_t bmAddRef(IBitmap *p) { return FrameModel::addRef(&ownerOf(p)->face); }
uint32_t bmRelease(IBitmap *p) { return FrameModel::release(&ownerOf(p)->face); }
XRTResult bmQi(IBitmap *p, XRTIid iid, void **out) { return modelQueryInterface(ownerOf(p), iid, out); }
// Copies up to three words, width, height and bits per pixel; a size of 8 gets only width and
// height.
XRTResult bmInfo(IBitmap *p, void *buf, uint32_t size) {
    if (!buf || size < 8) return XRT_EBADPARM;
    FrameModel *m = ownerOf(p);
    const uint32_t info[3] = {uint32_t(m->width), uint32_t(m->height), m->bitsPerPixel};
    std::memcpy(buf, info, std::min<size_t>(size, sizeof info));
    return XRT_SUCCESS;
}
const IBitmapVtbl kBitmapTable = {bmAddRef, bmRelease, bmQi, bmInfo};

// IDirectMode
uint32_t dmAddRef(IDirectMode *p) { return FrameModel::addRef(&ownerOf(p)->face); }
uint32_t dmRelease(IDirectMode *p) { return FrameModel::release(&ownerOf(p)->face); }
XRTResult dmQi(IDirectMode *p, XRTIid iid, void **out) { return modelQueryInterface(ownerOf(p), iid, out); }
XRTResult dmEnable(IDirectMode *p, XRTBool on) {
    ownerOf(p)->directMode = on != 0;
    return XRT_SUCCESS;
}
const IDirectModeVtbl kDirectTable = {dmAddRef, dmRelease, dmQi, dmEnable};

// Settings
uint32_t stAddRef(IFrameModelSettings *p) { return FrameModel::addRef(&ownerOf(p)->face); }
uint32_t stRelease(IFrameModelSettings *p) { return FrameModel::release(&ownerOf(p)->face); }
XRTResult stQi(IFrameModelSettings *p, XRTIid iid, void **out) { return modelQueryInterface(ownerOf(p), iid, out); }

// Only pixelFormat with "565" or "8888" is taken, and not while the bits are locked. Switching
// whitens the buffer and hands it to the player again; if the player refuses, the old format is
// restored, the buffer whitened again and given back to the player, and the call fails.
XRTResult stSet(IFrameModelSettings *p, const char *name, const char *value) {
    if (!name || !value || std::string_view(name) != "pixelFormat") return XRT_EBADPARM;
    const std::string_view v(value);
    const uint32_t bits = v == "565" ? 16 : v == "8888" ? 32 : 0;
    if (bits == 0) return XRT_EBADPARM;
    FrameModel *m = ownerOf(p);
    if (m->locks) return XRT_EFAILED;
    const uint32_t before = m->bitsPerPixel;
    if (bits == before) return XRT_SUCCESS;
    m->bitsPerPixel = bits;
    m->resize();
    // The player has to render into the new format, or the format stays as it was.
    if (m->player &&
        m->player->pvt->SetFrameBuffer(m->player, reinterpret_cast<IBase *>(&m->buffer.face)) != XRT_SUCCESS) {
        m->bitsPerPixel = before;
        m->resize();
        m->player->pvt->SetFrameBuffer(m->player, reinterpret_cast<IBase *>(&m->buffer.face));
        return XRT_EFAILED;
    }
    return XRT_SUCCESS;
}
const IFrameModelSettingsVtbl kSettingsTable = {stAddRef, stRelease, stQi, stSet};

} // namespace

// Each facet gets its table and back pointer here; returns null if allocation fails, else the
// caller owns the starting reference.
IFlashFrameModel *createFrameModel() {
    auto *m = new (std::nothrow) FrameModel;
    if (!m) return nullptr;
    m->face.pvt = &kModelTable;
    m->buffer = {{&kBufferTable}, m};
    m->bitmap = {{&kBitmapTable}, m};
    m->direct = {{&kDirectTable}, m};
    m->settings = {{&kSettingsTable}, m};
    return &m->face;
}

} // namespace moss::flash
