// Player, frame model and widget together on a real platform: loading with its signal, playing at
// the movie's frame rate, the frame buffer's formats, and who holds whom.
#include "SwfWriter.h"

#include "testing/TestDevice.h"

#include <flash/IFlash.h>
#include <widget/IWidget.h>
#include <xrt/ISignal.h>

#include <gtest/gtest.h>

#include <cstring>

namespace moss::flash {
namespace {

using moss::testing::boot;
using moss::testing::FixtureDevice;
using moss::testing::testOptions;

// Members are built in declaration order, so device exists before boot reads its root, and booted
// before platform binds to it.
struct FlashTest : ::testing::Test {
    FixtureDevice device;
    std::unique_ptr<moss::testing::BootedPlatform> booted = boot(testOptions(device.root()));
    Platform &platform = *booted->platform;
    IFlashPlayer *player = nullptr;
    IFlashFrameModel *model = nullptr;
    IFlashFrameBuffer *fb = nullptr;
    ISignal *signal = nullptr;
    ISignalCtl *control = nullptr;
    int signals = 0;

    // A failed create is recorded without stopping the test.
    template <class T>
    T *make(XRTClsId cls) {
        void *out = nullptr;
        EXPECT_EQ(platform.createInstance(cls, nullptr, &out), XRT_SUCCESS);
        return static_cast<T *>(out);
    }
    void SetUp() override {
        player = make<IFlashPlayer>(XRTCLSID_FLASHPLAYER);
        model = make<IFlashFrameModel>(XRTCLSID_FLASHFRAMEMODEL);
        // The 4 by 2 frame is the size of the movie twoFrames writes.
        ASSERT_EQ(IFLASHFRAMEMODEL_SetSize(model, 4, 2), XRT_SUCCESS);
        // The model takes a reference to the player here, as the reference-count test shows.
        ASSERT_EQ(IFLASHFRAMEMODEL_SetIFlashPlayer(model, player), XRT_SUCCESS);
        ASSERT_EQ(IFLASHFRAMEMODEL_QueryInterface(model, XRTIID_FLASHFRAMEBUFFER, &fb), XRT_SUCCESS);
        auto *factory = make<ISignalCBFactory>(XRTCLSID_SIGNALCBFACTORY);
        // The callback counts how often the signal fires, which the tests use to run the loop
        // until loading is done.
        ASSERT_EQ(ISignalCBFactory_CreateSignal(
                      factory, [](void *self) { ++static_cast<FlashTest *>(self)->signals; }, this, &signal, &control),
                  XRT_SUCCESS);
        ISignalCBFactory_Release(factory);
        // Registered with the player so load results and frames set this signal.
        ASSERT_EQ(IFLASHPLAYER_OnEvent(player, signal), XRT_SUCCESS);
    }
    // Each reference SetUp obtained is released.
    void TearDown() override {
        ISignal_Release(signal);
        ISignalCtl_Release(control);
        IFLASHFRAMEBUFFER_Release(fb);
        IFLASHFRAMEMODEL_Release(model);
        IFLASHPLAYER_Release(player);
    }
    void writeMovie(const std::string &name, const std::vector<uint8_t> &bytes) {
        moss::testing::writeFile(device.root() / name, std::string(bytes.begin(), bytes.end()));
    }
    // GetEvent hands back the pending bits and clears them, so each call reports only what
    // happened since the last.
    uint32_t events() {
        uint32_t bits = 0;
        EXPECT_EQ(IFLASHPLAYER_GetEvent(player, &bits), XRT_SUCCESS);
        return bits;
    }
    // The 16-bit pixel at (x, y) of the frame buffer.
    uint16_t pixel16(int x, int y) {
        void *bits = nullptr;
        FlashFrameInfo info{};
        IFLASHFRAMEBUFFER_GetInfo(fb, &info);
        EXPECT_EQ(IFLASHFRAMEBUFFER_LockBits(fb, &bits), XRT_SUCCESS);
        uint16_t v;
        // Rows start pitch bytes apart and a 16-bit pixel takes two bytes, so (3, 1) is read at
        // pitch + 6.
        std::memcpy(&v, static_cast<uint8_t *>(bits) + y * info.pitch + 2 * x, 2);
        IFLASHFRAMEBUFFER_UnlockBits(fb, bits);
        return v;
    }
};

// Two frames at 10 per second: red, then blue.
std::vector<uint8_t> twoFrames() {
    // A 4 by 2 stage at 10 frames per second, so a frame lasts 100 ms.
    swfgen::SwfWriter w(4, 2, 10);
    const uint16_t red = w.rectangle(0, 0, 4, 2, {255, 0, 0});
    const uint16_t blue = w.rectangle(0, 0, 4, 2, {0, 0, 255});
    w.place(1, red);
    w.showFrame();
    w.remove(1);
    w.place(2, blue);
    w.showFrame();
    return w.finish(true);
}

TEST_F(FlashTest, LoadSignalsFollowUpShowsAndFramesAdvanceAtTheFrameRate) {
    writeMovie("m.swf", twoFrames());
    EXPECT_EQ(IFLASHPLAYER_Close(player), XRT_EFAILED); // nothing shown yet
    EXPECT_EQ(IFLASHPLAYER_Load(player, "m.swf"), FLASH_LOAD_PENDING);
    EXPECT_EQ(signals, 0); // loading goes on from the loop
    platform.loop().run([&] { return signals > 0; });
    // Only the loaded bit is set: no frame has been played yet.
    EXPECT_EQ(events(), uint32_t(FLASH_EVT_LOADED));
    // FollowUp renders the first frame and starts the frame timer.
    ASSERT_EQ(IFLASHPLAYER_FollowUp(player), XRT_SUCCESS);
    EXPECT_EQ(pixel16(0, 0), 0xF800); // red in 565
    EXPECT_EQ(player->pvt->CurrentFrame(player), 1u);
    const uint64_t start = platform.loop().now();
    // The frame timer fires at 100 ms, inside the 150 ms run, advancing to frame 2 and rendering
    // blue; the next tick would fall at 200 ms.
    platform.loop().run({}, start + 150);
    EXPECT_EQ(player->pvt->CurrentFrame(player), 2u);
    EXPECT_EQ(pixel16(3, 1), 0x001F); // blue
    EXPECT_EQ(IFLASHPLAYER_Close(player), XRT_SUCCESS);
    platform.loop().run({}, start + 1000); // closed: the timeline stands still
    EXPECT_EQ(player->pvt->CurrentFrame(player), 2u);
}

TEST_F(FlashTest, AMovieThatCannotBeReadSignalsAnError) {
    // The file exists but cannot be read as a movie; the absent file fails differently, yet both
    // end in the error event.
    writeMovie("bad.swf", {'F', 'W', 'S', 8, 1, 0, 0, 0});
    for (const char *url : {"bad.swf", "absent.swf"}) {
        SCOPED_TRACE(url);
        ISignalCtl_Enable(control);
        // The count is reset so each round waits for its own signal.
        signals = 0;
        EXPECT_EQ(IFLASHPLAYER_Load(player, url), FLASH_LOAD_PENDING);
        platform.loop().run([&] { return signals > 0; });
        EXPECT_EQ(events(), uint32_t(FLASH_EVT_ERROR));
        // After a failed load there is no playback, so FollowUp and Close both fail.
        EXPECT_EQ(IFLASHPLAYER_FollowUp(player), XRT_EFAILED);
        EXPECT_EQ(IFLASHPLAYER_Close(player), XRT_EFAILED);
    }
    // Null arguments are refused before anything else is looked at.
    EXPECT_EQ(IFLASHPLAYER_Load(player, nullptr), XRT_EBADPARM);
    EXPECT_EQ(IFLASHPLAYER_OnEvent(player, nullptr), XRT_EBADPARM);
    EXPECT_EQ(IFLASHPLAYER_GetEvent(player, nullptr), XRT_EBADPARM);
}

TEST_F(FlashTest, PixelFormatsTheModelAccepts) {
    IFrameModelSettings *settings = nullptr;
    ASSERT_EQ(IFLASHFRAMEMODEL_QueryInterface(model, XRTIID_FRAMEMODELSETTINGS, &settings), XRT_SUCCESS);
    struct Case {
        const char *name;
        const char *value;
        XRTResult result;
        uint32_t bitsAfter;
    };
    // Each case gives the depth after the call: refused values leave 16 bits in place, accepted
    // ones switch it.
    const Case cases[] = {
        {"null", nullptr, XRT_EBADPARM, 16},
        {"unknown", "1234", XRT_EBADPARM, 16},
        {"with alpha", "8888", XRT_SUCCESS, 32},
        {"back to 16 bits", "565", XRT_SUCCESS, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IFRAMEMODELSETTINGS_Set(settings, "pixelFormat", c.value), c.result);
        FlashFrameInfo info{};
        ASSERT_EQ(IFLASHFRAMEBUFFER_GetInfo(fb, &info), XRT_SUCCESS);
        EXPECT_EQ(info.bitsPerPixel, c.bitsAfter);
        // A 4-pixel row is 8 bytes at 16 bits and 16 bytes at 32.
        EXPECT_EQ(info.pitch, 4 * c.bitsAfter / 8);
    }
    // Only the pixelFormat key is known.
    EXPECT_EQ(IFRAMEMODELSETTINGS_Set(settings, "other", "565"), XRT_EBADPARM);
    IFRAMEMODELSETTINGS_Release(settings);
}

TEST_F(FlashTest, FrameBufferOperationsRefuseMissingArguments) {
    EXPECT_EQ(IFLASHFRAMEBUFFER_GetInfo(fb, nullptr), XRT_EBADPARM);
    EXPECT_EQ(IFLASHFRAMEBUFFER_LockBits(fb, nullptr), XRT_EBADPARM);
    EXPECT_EQ(IFLASHFRAMEBUFFER_UnlockBits(fb, nullptr), XRT_EBADPARM);
    // These two notifications are not supported by this frame buffer.
    EXPECT_EQ(IFLASHFRAMEBUFFER_OnInfoChanged(fb, 0), XRT_EUNSUPPORTED);
    EXPECT_EQ(IFLASHFRAMEBUFFER_OnSourceChanged(fb, 0), XRT_EUNSUPPORTED);
    void *bits = nullptr;
    ASSERT_EQ(IFLASHFRAMEBUFFER_LockBits(fb, &bits), XRT_SUCCESS);
    EXPECT_EQ(IFLASHFRAMEMODEL_SetSize(model, 8, 8), XRT_EFAILED); // not while the bits are out
    EXPECT_EQ(IFLASHFRAMEBUFFER_UnlockBits(fb, bits), XRT_SUCCESS);
    EXPECT_EQ(IFLASHFRAMEMODEL_SetSize(model, 8, 8), XRT_SUCCESS);
}

TEST_F(FlashTest, ModelHoldsThePlayerButNotTheOtherWayRound) {
    // The model holds one reference; the player holds the model's frame buffer without one.
    EXPECT_EQ(IFLASHPLAYER_AddRef(player), 3u);
    EXPECT_EQ(IFLASHPLAYER_Release(player), 2u);
    // Dropping the player from the model gives back the model's reference.
    EXPECT_EQ(IFLASHFRAMEMODEL_SetIFlashPlayer(model, nullptr), XRT_SUCCESS);
    EXPECT_EQ(IFLASHPLAYER_AddRef(player), 2u);
    EXPECT_EQ(IFLASHPLAYER_Release(player), 1u);
    // Preset to a non-null value so the test sees GetIFlashPlayer write null.
    IFlashPlayer *got = reinterpret_cast<IFlashPlayer *>(1);
    EXPECT_EQ(IFLASHFRAMEMODEL_GetIFlashPlayer(model, &got), XRT_SUCCESS);
    EXPECT_EQ(got, nullptr);
}

TEST_F(FlashTest, ListenersHearOfANewPlayerAndCanCancel) {
    struct Heard {
        int media = 0;
    } heard;
    // Counts only media-change events; other events the model sends are ignored.
    FlashModelListener listener{[](void *arg, const uint32_t *event) {
                                    if (event[0] == EVT_FRAMEMDL_MEDIACHANGED) ++static_cast<Heard *>(arg)->media;
                                },
                                &heard, nullptr, nullptr};
    // AddListenerEx fills in cancel.
    ASSERT_EQ(IFLASHFRAMEMODEL_AddListenerEx(model, &listener), XRT_SUCCESS);
    ASSERT_NE(listener.cancel, nullptr);
    IFLASHFRAMEMODEL_SetIFlashPlayer(model, player);
    // Setting a player fires one media change, even though it is the player SetUp already set.
    EXPECT_EQ(heard.media, 1);
    listener.cancel(&listener);
    // After cancel the listener hears nothing, so the count stays at one.
    IFLASHFRAMEMODEL_SetIFlashPlayer(model, player);
    EXPECT_EQ(heard.media, 1);
}

} // namespace
} // namespace moss::flash
