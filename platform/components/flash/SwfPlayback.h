// A movie being played: the display list of the frame showing, the buttons' states under the
// pointer, and rendering what is shown into a picture of any size (the stage is stretched to it).
#pragma once

#include "SwfMovie.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace moss::swf {

enum class PointerKind { Down, Move, Up };

class Playback {
public:
    explicit Playback(Movie movie);

    const Movie &movie() const { return movie_; }
    uint32_t currentFrame() const { return uint32_t(frame_ + 1); }
    bool playing() const { return playing_ && movie_.frames.size() > 1; }

    // Moves to the next frame (the first after the last) when playing; true when the frame changed.
    bool advance();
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
    void applyFrame(size_t index, bool runActions);
    void runActions(const std::vector<Action> &actions);
    std::optional<uint16_t> buttonAt(double x, double y) const;
    bool buttonContains(uint16_t depth, double x, double y) const;
    bool setState(uint16_t depth, uint8_t state);

    Movie movie_;
    std::map<uint16_t, Placed> list_; // by depth
    size_t frame_ = 0;
    bool playing_ = true;
    std::optional<uint16_t> pressed_; // the button holding the pointer
    std::optional<uint16_t> hovered_;
};

// Fills `shape` seen through `toPixels` into the picture (used by Playback; exposed for tests).
void drawShape(const Shape &shape, const Matrix &toPixels, int width, int height, std::vector<uint32_t> &pixels);
// True when the shape-local point lies inside one of the shape's filled regions.
bool shapeContains(const Shape &shape, double x, double y);

} // namespace moss::swf
