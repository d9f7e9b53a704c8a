// A movie being played: the display list of the frame showing, the buttons' states under the
// pointer, and rendering what is shown into a picture of any size (the stage is stretched to it).
#pragma once

#include "SwfMovie.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace moss::swf {

enum class PointerKind { Down, Move, Up };

class Playback {
public:
    // The frame moves the actions of one step (entering a frame, releasing a button) may make
    // before a frame is shown. Actions depend on nothing but their frame, so a step that moves
    // more often than the movie has frames never ends (a frame that jumps to itself, a loop of
    // jumps); the bound stops it long before it costs real time.
    static constexpr uint32_t kMaxMovesPerStep = 1024;

    explicit Playback(Movie movie);

    const Movie &movie() const { return movie_; }
    uint32_t currentFrame() const { return uint32_t(frame_ + 1); }
    bool playing() const { return playing_ && !failure_ && movie_.frames.size() > 1; }
    // Why the movie stopped for good (its actions moved between frames without end); it then
    // neither advances nor takes the pointer, and keeps showing what it showed.
    const std::optional<std::string> &failure() const { return failure_; }

    // Moves to the next frame (the first after the last) when playing; true when the frame changed.
    bool advance();
    // Shows frame `index` (from 0; past the last: the last) and runs its actions, following the
    // moves they make.
    void gotoFrame(size_t index);

    // A pointer event at stage pixel (x, y). True when the movie took it: a button lies under the
    // pointer, or a pressed button holds the pointer until it is released. `changed` tells whether
    // what is shown changed.
    bool pointer(PointerKind kind, double x, double y, bool &changed);

    // Draws what is shown into width x height pixels (0x00RRGGBB, row after row).
    void render(int width, int height, std::vector<uint32_t> &pixels) const;

    // The state a placed button shows (kStateUp, kStateOver or kStateDown); 0 when none stands at depth.
    uint8_t buttonState(uint16_t depth) const;

private:
    struct Placed {
        uint16_t character = 0;
        Matrix matrix;
        uint8_t state = kStateUp;
    };
    // The display list of frame `index`, built from the one showing (from the start going back).
    void showFrame(size_t index);
    void applyChanges(size_t index);
    // Runs the actions of the frame showing; the frame they move to, if any.
    std::optional<size_t> runFrameActions();
    // Runs one action list up to its first move; the frame it moves to, if any.
    std::optional<size_t> runActions(const std::vector<Action> &actions);
    // Shows `index` and follows the moves its actions make, at most kMaxMovesPerStep.
    void enterFrame(size_t index);
    std::optional<uint16_t> buttonAt(double x, double y) const;
    bool buttonContains(uint16_t depth, double x, double y) const;
    bool setState(uint16_t depth, uint8_t state);

    Movie movie_;
    std::map<uint16_t, Placed> list_; // by depth
    size_t frame_ = 0;
    bool playing_ = true;
    std::optional<uint16_t> pressed_; // the button holding the pointer
    std::optional<uint16_t> hovered_;
    std::optional<std::string> failure_;
};

// Fills `shape` seen through `toPixels` into the picture (used by Playback; exposed for tests).
void drawShape(const Shape &shape, const Matrix &toPixels, int width, int height, std::vector<uint32_t> &pixels);
// True when the shape-local point lies inside one of the shape's filled regions.
bool shapeContains(const Shape &shape, double x, double y);

} // namespace moss::swf
