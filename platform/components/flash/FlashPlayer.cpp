// The Flash player: loads a movie by URL in the background, signals when it is ready (or could not
// be read), plays its frames at the movie's frame rate and renders them into the frame buffer it
// was given, and takes pointer events for the movie's buttons.
#include "FlashObjects.h"
#include "SwfPlayback.h"
#include "SwfReader.h"

#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace moss::flash {

namespace {

// Movies above 16 << 20 = 16777216 bytes are refused before any byte is read.
constexpr size_t kMaxFileBytes = 16u << 20;

// load queues finishLoad on the loop, FollowUp renders the first frame and starts the frame timer,
// each tick advances and renders, and events collect in a bit set that the signal announces.
struct Player : Counted<Player, IFlashPlayer> {
    IFlashPlayer face;
    uint32_t references = 1;
    Platform *platform = nullptr;
    Module *owner = nullptr;
    IFlashFrameBuffer *frameBuffer = nullptr; // not counted, see FlashObjects.h
    ISignal *signal = nullptr;                // one reference
    // Bits raised since the last GetEvent; cleared by GetEvent and by a new load.
    uint32_t events = 0;
    // Null until a load succeeds; every entry point that plays or renders checks it.
    std::unique_ptr<swf::Playback> playback;
    std::string movieName;        // the file loaded, for messages
    bool failureReported = false; // the movie stopped for good and said why
    bool shown = false;           // a frame of the loaded movie has been rendered
    // Zero when no tick is pending; scheduleTick adds at most one timer at a time.
    EventLoop::TimerId frameTimer = 0;
    // Each load bumps it, so a load queued earlier finds a newer number and does nothing.
    uint64_t loadGeneration = 0;
    std::shared_ptr<Player *> alive; // queued work checks it before touching the player

    ~Player() {
        *alive = nullptr;
        stopTicks();
        if (signal) signal->pvt->Release(signal);
    }

    void stopTicks() {
        if (frameTimer) platform->loop().cancelTimer(frameTimer);
        frameTimer = 0;
    }

    void raise(uint32_t bits) {
        events |= bits;
        // Bits accumulate until GetEvent; the signal is set on every raise.
        if (signal) signal->pvt->Set(signal);
    }

    void render() {
        if (!playback || !frameBuffer) return;
        FlashFrameInfo info{};
        // A frame with a zero side, or with either side over 4096, is left untouched.
        if (frameBuffer->pvt->GetInfo(frameBuffer, &info) != XRT_SUCCESS || info.width == 0 || info.height == 0) return;
        if (info.width > 4096 || info.height > 4096) return;
        void *bits = nullptr;
        if (frameBuffer->pvt->LockBits(frameBuffer, &bits) != XRT_SUCCESS || !bits) return;
        std::vector<uint32_t> picture;
        // picture holds width * height colors row by row, with red in bits 16 to 23, green in 8 to
        // 15 and blue in 0 to 7, as the packing below reads them.
        playback->render(int(info.width), int(info.height), picture);
        for (uint32_t y = 0; y < info.height; ++y) {
            // Buffer rows start pitch bytes apart; picture rows are exactly width apart.
            auto *row = static_cast<uint8_t *>(bits) + size_t(y) * info.pitch;
            for (uint32_t x = 0; x < info.width; ++x) {
                const uint32_t c = picture[size_t(y) * info.width + x];
                if (info.bitsPerPixel == 16) {
                    // Keeps the top 5, 6 and 5 bits of red, green and blue: pure red 0x00FF0000
                    // gives 0x1F << 11 = 0xF800.
                    const uint16_t v = uint16_t(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
                    std::memcpy(row + 2 * x, &v, 2);
                } else {
                    // Any other depth gets the 32-bit color as it is; setFrameBuffer accepts only
                    // 16 and 32.
                    std::memcpy(row + 4 * x, &c, 4);
                }
            }
        }
        frameBuffer->pvt->UnlockBits(frameBuffer, bits);
        // Set before Draw so Close can tell that a frame reached the buffer.
        shown = true;
        frameBuffer->pvt->Draw(frameBuffer, nullptr, 0, 0);
    }

    void scheduleTick() {
        if (frameTimer || !playback || !playback->playing()) return;
        // One frame's time in milliseconds, at least 1: 10 frames per second gives 100, and 3000
        // gives 0.33, rounded to 0 and raised to 1.
        const uint64_t delay = std::max<uint64_t>(1, uint64_t(std::lround(1000.0 / playback->movie().frameRate)));
        std::weak_ptr<Player *> weak = alive;
        frameTimer = platform->loop().addTimer(delay, [weak] {
            auto token = weak.lock();
            if (!token || !*token) return;
            Player *p = *token;
            // Cleared first so scheduleTick below can add the next timer.
            p->frameTimer = 0;
            // Renders and raises FLASH_EVT_FRAME only when advance returns true.
            if (p->playback && p->playback->advance()) {
                p->render();
                p->raise(FLASH_EVT_FRAME);
            }
            // A movie that stopped for good schedules no further ticks.
            if (p->reportFailure()) return;
            p->scheduleTick();
        });
    }

    void finishLoad(const std::filesystem::path &file) {
        std::string error;
        std::vector<uint8_t> bytes;
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        if (ec) {
            error = "cannot open " + file.filename().string();
        } else if (size > kMaxFileBytes) {
            error = "the movie is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        } else {
            bytes.resize(size);
            std::ifstream in(file, std::ios::binary);
            if (!in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(size)))
                error = "cannot read the movie";
        }
        std::optional<swf::Movie> movie;
        if (error.empty()) movie = swf::readMovie(bytes, error);
        if (!movie) {
            platform->trace().line("FlashPlayer: movie not loaded: " + error);
            raise(FLASH_EVT_ERROR);
            return;
        }
        playback = std::make_unique<swf::Playback>(std::move(*movie));
        movieName = file.filename().string();
        failureReported = false;
        if (const auto &failure = playback->failure()) {
            // Its first frame never settles: nothing of it can be shown.
            const std::string reason = *failure;
            playback.reset();
            announceFailure("movie not loaded", reason);
            return;
        }
        raise(FLASH_EVT_LOADED);
    }

    // A movie whose actions stopped it for good (see swf::Playback::failure) says so once, with
    // the reason, and raises the error event; true when it has stopped.
    bool reportFailure() {
        if (!playback || !playback->failure()) return false;
        // failureReported keeps the message and the error event to one per movie.
        if (!failureReported) {
            failureReported = true;
            stopTicks();
            announceFailure("movie stopped", *playback->failure());
        }
        return true;
    }

    // Traces what happened to the movie, says it on the terminal and raises the error event.
    void announceFailure(const char *what, const std::string &reason) {
        platform->trace().line(std::string("FlashPlayer: ") + what + ": " + reason);
        platform->diagnostic("flash: " + movieName + ": " + reason);
        raise(FLASH_EVT_ERROR);
    }
};

XRTResult queryInterface(IFlashPlayer *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_FLASHPLAYER) {
        Player::addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    return Player::queryInterface(p, iid, out);
}

XRTResult setFrameBuffer(IFlashPlayer *p, IBase *object) {
    Player *pl = Player::self(p);
    // Cleared first, so a null object or a failed query leaves the player without a buffer.
    pl->frameBuffer = nullptr;
    if (!object) return XRT_SUCCESS;
    IFlashFrameBuffer *fb = nullptr;
    if (object->pvt->QueryInterface(object, XRTIID_FLASHFRAMEBUFFER, reinterpret_cast<void **>(&fb)) != XRT_SUCCESS ||
        !fb)
        return XRT_EFAILED;
    // The query's reference is given back at once, so player and model do not keep each other
    // alive.
    fb->pvt->Release(fb); // held without a reference
    pl->frameBuffer = fb;
    FlashFrameInfo info{};
    if (fb->pvt->GetInfo(fb, &info) != XRT_SUCCESS) return XRT_EFAILED;
    // Only 16 and 32 bits per pixel can be rendered.
    if (info.bitsPerPixel != 16 && info.bitsPerPixel != 32) return XRT_EFAILED;
    pl->render();
    return XRT_SUCCESS;
}

XRTResult close(IFlashPlayer *p) {
    Player *pl = Player::self(p);
    pl->stopTicks();
    // Succeeds only when a movie is loaded and one of its frames has been rendered; the timer is
    // stopped either way.
    return pl->playback && pl->shown ? XRT_SUCCESS : XRT_EFAILED;
}

XRTResult onEvent(IFlashPlayer *p, ISignal *signal) {
    if (!signal) return XRT_EBADPARM;
    Player *pl = Player::self(p);
    // AddRef comes before the old one is released, so passing the same signal again never drops it
    // to zero references.
    signal->pvt->AddRef(signal);
    if (pl->signal) pl->signal->pvt->Release(pl->signal);
    pl->signal = signal;
    // Events raised before a signal was given are announced at once.
    if (pl->events) signal->pvt->Set(signal);
    return XRT_SUCCESS;
}

XRTResult getEvent(IFlashPlayer *p, uint32_t *bits) {
    if (!bits) return XRT_EBADPARM;
    Player *pl = Player::self(p);
    *bits = pl->events;
    pl->events = 0;
    return XRT_SUCCESS;
}

XRTResult load(IFlashPlayer *p, const char *url) {
    if (!url) return XRT_EBADPARM;
    Player *pl = Player::self(p);
    std::string why;
    const std::filesystem::path *dir = pl->owner ? &pl->owner->directory() : nullptr;
    // Resolution happens now, so a URL that does not resolve fails at once with XRT_EBADPARM;
    // reading waits for the loop.
    auto file = pl->platform->files().resolve(url, dir, &why);
    if (!file) return XRT_EBADPARM;
    // The old movie is dropped and pending events are cleared before the new load is queued.
    pl->stopTicks();
    pl->playback.reset();
    pl->shown = false;
    pl->events = 0;
    const uint64_t generation = ++pl->loadGeneration;
    std::weak_ptr<Player *> weak = pl->alive;
    pl->platform->loop().post([weak, generation, path = *file] {
        auto token = weak.lock();
        if (!token || !*token || (*token)->loadGeneration != generation) return;
        (*token)->finishLoad(path);
    });
    return FLASH_LOAD_PENDING;
}

XRTResult followUp(IFlashPlayer *p) {
    Player *pl = Player::self(p);
    if (!pl->playback) return XRT_EFAILED;
    pl->render();
    // scheduleTick adds no second timer if one is pending, and none at all if the movie is not
    // playing.
    pl->scheduleTick();
    return XRT_SUCCESS;
}

XRTBool pointer(IFlashPlayer *p, uint16_t evt, int32_t x, int32_t y) {
    Player *pl = Player::self(p);
    if (!pl->playback) return false;
    swf::PointerKind kind = evt == WGT_EVT_POINTER_DOWN ? swf::PointerKind::Down
                            : evt == WGT_EVT_POINTER_UP ? swf::PointerKind::Up
                                                        : swf::PointerKind::Move;
    bool changed = false;
    // Coordinates are shifted by half a pixel.
    const bool handled = pl->playback->pointer(kind, x + 0.5, y + 0.5, changed);
    if (changed) pl->render();
    // After the movie has handled the event, a stopped movie is reported; otherwise the frame
    // timer is resumed if it is playing.
    if (!pl->reportFailure()) pl->scheduleTick();
    return handled;
}

XRTResult renderNow(IFlashPlayer *p) {
    Player *pl = Player::self(p);
    if (!pl->playback) return XRT_EFAILED;
    pl->render();
    return XRT_SUCCESS;
}

XRTResult stageSize(IFlashPlayer *p, int32_t *w, int32_t *h) {
    Player *pl = Player::self(p);
    if (w) *w = pl->playback ? pl->playback->movie().stageWidth() : 0;
    if (h) *h = pl->playback ? pl->playback->movie().stageHeight() : 0;
    return XRT_SUCCESS;
}

uint32_t currentFrame(IFlashPlayer *p) {
    Player *pl = Player::self(p);
    return pl->playback ? pl->playback->currentFrame() : 0;
}

XRTResult reserved(IFlashPlayer *) { return XRT_EUNSUPPORTED; }

const IFlashPlayerVtbl kTable = {Player::addRef, Player::release, queryInterface, setFrameBuffer, close,
                                 onEvent,        getEvent,        load,           followUp,       pointer,
                                 renderNow,      stageSize,       currentFrame,   reserved,       reserved};

} // namespace

IFlashPlayer *createPlayer(Platform &platform, Module *owner) {
    auto *p = new (std::nothrow) Player;
    if (!p) return nullptr;
    p->face.pvt = &kTable;
    p->platform = &platform;
    p->owner = owner;
    p->alive = std::make_shared<Player *>(p);
    return &p->face;
}

// A player of this component is recognised by its table pointer.
bool isOwnPlayer(IFlashPlayer *player) { return player && player->pvt == &kTable; }

void forgetFrameBuffer(IFlashPlayer *player, IFlashFrameBuffer *frameBuffer) {
    if (!isOwnPlayer(player)) return;
    Player *pl = Player::self(player);
    // Cleared only if it is still this buffer, so a buffer set since then is kept.
    if (pl->frameBuffer == frameBuffer) pl->frameBuffer = nullptr;
}

} // namespace moss::flash
