// A movie as the player keeps it once read: the stage, the characters (shapes and buttons) and the
// frames as lists of display-list changes. Coordinates are in twips (1/20 pixel), as in the file.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace moss::swf {

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    uint32_t rgb() const { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Matrix then(const Matrix &outer) const; // this first, then outer
    bool invert(Matrix &out) const;
    void apply(double x, double y, double &ox, double &oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
};

// One straight piece of an outline (curves are flattened when read). Style indices count from 1;
// 0 means none. fill0 lies on the left of the direction of travel, fill1 on the right.
struct Segment {
    double x0, y0, x1, y1;
    uint16_t fill0 = 0, fill1 = 0, line = 0;
};

struct LineStyle {
    uint16_t width = 20; // twips
    Color color;
};

struct Shape {
    Rect bounds;
    std::vector<Color> fills; // solid fills
    std::vector<LineStyle> lines;
    std::vector<Segment> segments;
};

enum class ActionKind { Stop, Play, NextFrame, PreviousFrame, GotoFrame };

struct Action {
    ActionKind kind = ActionKind::Stop;
    uint16_t frame = 0; // GotoFrame: frame index from 0
};

// Button states a record shows in.
enum : uint8_t { kStateUp = 0x01, kStateOver = 0x02, kStateDown = 0x04, kStateHit = 0x08 };

struct ButtonRecord {
    uint8_t states = 0;
    uint16_t character = 0;
    uint16_t depth = 0;
    Matrix matrix;
};

struct Button {
    std::vector<ButtonRecord> records; // in depth order
    std::vector<Action> onRelease;     // run when the pointer is released over the button
};

struct DisplayChange {
    enum class Kind { Place, Remove, Actions } kind = Kind::Place;
    uint16_t depth = 0;
    bool move = false;         // modifies what stands at the depth
    bool hasCharacter = false; // Place: a (new) character
    uint16_t character = 0;
    bool hasMatrix = false;
    Matrix matrix;
    std::vector<Action> actions; // Actions
};

struct Frame {
    std::vector<DisplayChange> changes;
};

struct Movie {
    uint8_t version = 0;
    bool compressed = false;
    Rect stage;
    double frameRate = 12.0; // frames per second
    uint16_t declaredFrames = 0;
    Color background{255, 255, 255, 255};
    std::map<uint16_t, Shape> shapes;
    std::map<uint16_t, Button> buttons;
    std::vector<Frame> frames; // at least one after a successful read

    int stageWidth() const { return (stage.xMax - stage.xMin) / 20; }
    int stageHeight() const { return (stage.yMax - stage.yMin) / 20; }
};

} // namespace moss::swf
