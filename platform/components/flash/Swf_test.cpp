// The movie reader and player on small movies made by the project's writer, with known pictures.
#include "SwfPlayback.h"
#include "SwfReader.h"

#include "SwfWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

namespace moss::swf {
namespace {

using swfgen::ButtonPart;
using swfgen::PathStep;
using swfgen::SwfWriter;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kGreen = 0x00FF00;

Playback play(const std::vector<uint8_t> &file) {
    std::string error;
    auto movie = readMovie(file, error);
    EXPECT_TRUE(movie) << error;
    return Playback(movie ? std::move(*movie) : Movie{});
}

std::vector<uint32_t> picture(const Playback &p, int w, int h) {
    std::vector<uint32_t> px;
    p.render(w, h, px);
    return px;
}

// A 10 x 10 stage: white, with a red rectangle on its left half.
std::vector<uint8_t> halfRed(bool compressed) {
    SwfWriter w(10, 10, 12);
    w.background({255, 255, 255});
    w.place(1, w.rectangle(0, 0, 5, 10, {255, 0, 0}));
    w.showFrame();
    return w.finish(compressed);
}

TEST(SwfReader, BothContainerFormsGiveTheSamePicture) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        Playback p = play(halfRed(compressed));
        EXPECT_EQ(p.movie().compressed, compressed);
        EXPECT_EQ(p.movie().stageWidth(), 10);
        auto px = picture(p, 10, 10);
        EXPECT_EQ(px[0], kRed);
        EXPECT_EQ(px[4], kRed);
        EXPECT_EQ(px[5], kWhite);
        EXPECT_EQ(px[99], kWhite);
    }
}

TEST(SwfReader, StageIsStretchedToThePicture) {
    Playback p = play(halfRed(false));
    auto px = picture(p, 20, 4);
    EXPECT_EQ(px[9], kRed);
    EXPECT_EQ(px[10], kWhite);
    EXPECT_EQ(px[3 * 20 + 9], kRed);
}

TEST(SwfReader, CurvedEdgesBoundAFilledDisc) {
    SwfWriter w(40, 40, 12);
    w.background({255, 255, 255});
    // A disc of radius 15 around (20, 20) from four quadratic arcs.
    w.place(1, w.shape({{PathStep::MoveTo, 35, 20},
                        {PathStep::CurveTo, 20, 35, 35, 35},
                        {PathStep::CurveTo, 5, 20, 5, 35},
                        {PathStep::CurveTo, 20, 5, 5, 5},
                        {PathStep::CurveTo, 35, 20, 35, 5}},
                       {0, 0, 255}));
    w.showFrame();
    Playback p = play(w.finish(false));
    auto px = picture(p, 40, 40);
    EXPECT_EQ(px[20 * 40 + 20], kBlue); // centre
    EXPECT_EQ(px[20 * 40 + 7], kBlue);  // near the left edge, inside
    EXPECT_EQ(px[6 * 40 + 6], kWhite);  // the square's corner lies outside the disc
    EXPECT_EQ(px[2 * 40 + 20], kWhite);
}

TEST(SwfReader, FramesFollowThePlacementsAndRemovals) {
    SwfWriter w(10, 10, 10);
    w.background({255, 255, 255});
    const uint16_t red = w.rectangle(0, 0, 10, 10, {255, 0, 0});
    w.place(1, red);
    w.showFrame();
    w.remove(1);
    w.showFrame();
    Playback p = play(w.finish(false));
    ASSERT_EQ(p.movie().frames.size(), 2u);
    EXPECT_EQ(picture(p, 1, 1)[0], kRed);
    EXPECT_TRUE(p.advance());
    EXPECT_EQ(p.currentFrame(), 2u);
    EXPECT_EQ(picture(p, 1, 1)[0], kWhite);
    EXPECT_TRUE(p.advance()); // loops back to the first frame
    EXPECT_EQ(picture(p, 1, 1)[0], kRed);
}

TEST(SwfReader, StopActionHoldsTheFrame) {
    SwfWriter w(10, 10, 10);
    w.place(1, w.rectangle(0, 0, 10, 10, {255, 0, 0}));
    w.stop();
    w.showFrame();
    w.remove(1);
    w.showFrame();
    Playback p = play(w.finish(false));
    EXPECT_FALSE(p.playing());
    EXPECT_FALSE(p.advance());
    EXPECT_EQ(p.currentFrame(), 1u);
}

// A 20 x 10 stage with one button over its left half: up red, over green, down blue.
std::vector<uint8_t> buttonMovie() {
    SwfWriter w(20, 10, 12);
    w.background({255, 255, 255});
    const uint16_t up = w.rectangle(0, 0, 10, 10, {255, 0, 0});
    const uint16_t over = w.rectangle(0, 0, 10, 10, {0, 255, 0});
    const uint16_t down = w.rectangle(0, 0, 10, 10, {0, 0, 255});
    w.place(1, w.button({{swfgen::kUp | swfgen::kHit, up}, {swfgen::kOver, over}, {swfgen::kDown, down}}, 1));
    w.stop();
    w.showFrame();
    w.stop();
    w.showFrame();
    return w.finish(true);
}

TEST(SwfPlayback, ButtonStatesFollowThePointer) {
    struct Step {
        PointerKind kind;
        double x, y;
        bool handled;
        uint32_t colour; // at the button
        uint32_t frame;
    };
    // Press, drag off (still held: over picture), back on (down), release over it (its action goes
    // to frame 2, over picture); a press outside any button is not taken.
    const Step steps[] = {
        {PointerKind::Move, 15, 5, false, kRed, 1},   {PointerKind::Down, 5, 5, true, kBlue, 1},
        {PointerKind::Move, 50, 50, true, kGreen, 1}, {PointerKind::Move, 4, 4, true, kBlue, 1},
        {PointerKind::Up, 4, 4, true, kGreen, 2},     {PointerKind::Move, 15, 5, false, kRed, 2},
        {PointerKind::Down, 15, 5, false, kRed, 2},
    };
    Playback p = play(buttonMovie());
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        bool changed = false;
        EXPECT_EQ(p.pointer(steps[i].kind, steps[i].x, steps[i].y, changed), steps[i].handled);
        EXPECT_EQ(picture(p, 20, 10)[5 * 20 + 5], steps[i].colour);
        EXPECT_EQ(p.currentFrame(), steps[i].frame);
    }
}

TEST(SwfPlayback, ReleaseOffTheButtonRunsNoAction) {
    Playback p = play(buttonMovie());
    bool changed = false;
    p.pointer(PointerKind::Down, 5, 5, changed);
    EXPECT_TRUE(p.pointer(PointerKind::Up, 60, 60, changed));
    EXPECT_EQ(picture(p, 20, 10)[5 * 20 + 5], kRed);
    EXPECT_EQ(p.currentFrame(), 1u);
}

// Actions that move between frames without end stop the movie with a reason instead of recursing
// until the stack gives out; moves that end are followed whatever their length.
TEST(SwfPlayback, ActionsThatNeverSettleStopTheMovie) {
    struct Case {
        const char *name;
        std::vector<int> gotos; // per frame: the frame its action goes to (from 0), -1: none
        bool pressButton;       // the step is the release of a button going to frame 1
        bool fails;
        uint32_t frameAfter;
    };
    const Case cases[] = {
        {"FrameJumpsToItself", {0}, false, true, 1},
        {"TwoFramesJumpToEachOther", {1, 0}, false, true, 1},
        {"LoopEnteredFromAButton", {-1, 2, 1}, true, true, 2},
        {"ChainThatEnds", {1, 2, 3, -1}, false, false, 4},
        {"ButtonToAFrameThatMovesOnce", {-1, 2, -1}, true, false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SwfWriter w(20, 10, 12);
        w.background({255, 255, 255});
        const uint16_t face = w.rectangle(0, 0, 10, 10, {255, 0, 0});
        w.place(1, w.button({{swfgen::kUp | swfgen::kOver | swfgen::kHit, face}}, 1));
        for (int to : c.gotos) {
            if (to >= 0) {
                w.gotoFrame(uint16_t(to));
            } else {
                w.stop();
            }
            w.showFrame();
        }
        std::string error;
        auto movie = readMovie(w.finish(false), error);
        ASSERT_TRUE(movie) << error;
        Playback p(std::move(*movie));
        if (c.pressButton) {
            ASSERT_FALSE(p.failure());
            bool changed = false;
            p.pointer(PointerKind::Down, 5, 5, changed);
            p.pointer(PointerKind::Up, 5, 5, changed);
        }
        EXPECT_EQ(p.failure().has_value(), c.fails);
        if (p.failure()) {
            EXPECT_NE(p.failure()->find("moved between frames 1024 times"), std::string::npos) << *p.failure();
            EXPECT_FALSE(p.playing());
            EXPECT_FALSE(p.advance());
            bool changed = false;
            EXPECT_FALSE(p.pointer(PointerKind::Down, 5, 5, changed)); // a stopped movie takes nothing
        }
        EXPECT_EQ(p.currentFrame(), c.frameAfter);
        EXPECT_EQ(picture(p, 20, 10)[5 * 20 + 5], kRed); // it still shows what it showed
    }
}

std::vector<uint8_t> withHeader(const char *signature, const std::vector<uint8_t> &body, uint32_t declared) {
    std::vector<uint8_t> out(signature, signature + 3);
    out.push_back(8);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(declared >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A movie whose only shape has `edges` straight edges.
std::vector<uint8_t> manyEdges(size_t edges) {
    std::vector<PathStep> path{{PathStep::MoveTo, 0, 0}};
    for (size_t i = 0; i < edges; ++i) path.push_back({PathStep::LineTo, double(i % 2), double(i % 3)});
    SwfWriter w(10, 10, 12);
    w.place(1, w.shape(path, {1, 2, 3}));
    w.showFrame();
    return w.finish(true);
}

std::vector<uint8_t> zlibBomb() {
    // 64 MiB of zeros compress to about 64 KiB; the header claims a small movie.
    std::vector<uint8_t> zeros(64u << 20, 0);
    uLongf size = compressBound(uLong(zeros.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, zeros.data(), uLong(zeros.size()), 9);
    packed.resize(size);
    return withHeader("CWS", packed, 4096);
}

TEST(SwfReader, BadFilesGiveAClearError) {
    auto good = halfRed(false);
    auto truncated = std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2));
    auto wrongSignature = good;
    wrongSignature[0] = 'X';
    auto hugeDeclared = good;
    hugeDeclared[7] = 0x7F;
    auto badStream = withHeader("CWS", {1, 2, 3, 4, 5, 6}, 100);
    std::vector<uint8_t> undefined;
    {
        SwfWriter w(10, 10, 12);
        w.place(1, 42);
        w.showFrame();
        undefined = w.finish(false);
    }
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        const char *error;
    };
    const Case cases[] = {
        {"empty", {}, "shorter than its header"},
        {"wrong signature", wrongSignature, "wrong signature"},
        {"truncated", truncated, "cut short"},
        {"declared length out of range", hugeDeclared, "out of range"},
        {"corrupt zlib stream", badStream, "corrupt"},
        {"zlib bomb", zlibBomb(), "larger than its header says"},
        {"a million edges", manyEdges(1000000), "edges"},
        {"undefined character", undefined, "never defined"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(readMovie(c.file, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(SwfReader, RandomDamageNeverCrashes) {
    // A mutation loop over a real movie: flipped bytes, cut tails. Every outcome is a movie or an error.
    const auto original = buttonMovie();
    std::string error;
    auto plain = readMovie(original, error);
    ASSERT_TRUE(plain);
    std::mt19937 random(7);
    std::vector<uint8_t> base = halfRed(false);
    for (int round = 0; round < 3000; ++round) {
        auto file = (round % 2) ? base : original;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) file[random() % file.size()] = uint8_t(random());
        if (round % 5 == 0) file.resize(random() % file.size());
        auto movie = readMovie(file, error);
        if (!movie) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        Playback p(std::move(*movie));
        std::vector<uint32_t> px;
        p.render(8, 8, px);
        bool changed = false;
        p.pointer(PointerKind::Down, 3, 3, changed);
        p.advance();
    }
}

} // namespace
} // namespace moss::swf
