// A small movie writer: the project makes its own test movies with it (at build time and in
// tests), in the subset of the format the simulator's player reads (platform/components/flash/
// swf-format.md). Coordinates are given in pixels and written in twips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moss::swfgen {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// An outline: MoveTo starts a closed path, LineTo and CurveTo (control, anchor) continue it.
struct PathStep {
    enum Kind { MoveTo, LineTo, CurveTo } kind;
    double x = 0, y = 0, cx = 0, cy = 0; // CurveTo: control (cx, cy), anchor (x, y)
};

enum ButtonStateBits : uint8_t { kUp = 1, kOver = 2, kDown = 4, kHit = 8 };

struct ButtonPart {
    uint8_t states; // ButtonStateBits
    uint16_t shape;
    double x = 0, y = 0; // offset in pixels
};

class SwfWriter {
  public:
    SwfWriter(int widthPx, int heightPx, double framesPerSecond, uint8_t version = 8);

    void background(Rgba color);
    // A filled outline (and an optional outline stroke of `lineWidthPx` when lineWidthPx > 0).
    uint16_t shape(const std::vector<PathStep> &path, Rgba fill, double lineWidthPx = 0, Rgba line = {});
    uint16_t rectangle(double x, double y, double w, double h, Rgba fill);
    // A button; on release over it, the movie goes to frame `gotoFrameOnRelease` (from 0) when >= 0.
    uint16_t button(const std::vector<ButtonPart> &parts, int gotoFrameOnRelease = -1);
    void place(uint16_t depth, uint16_t character, double x = 0, double y = 0, double scale = 1.0);
    void move(uint16_t depth, double x, double y);
    void remove(uint16_t depth);
    void stop();
    // An action of the frame being written: go to frame `frame` (from 0).
    void gotoFrame(uint16_t frame);
    void showFrame();
    // The finished file; compressed with zlib ("CWS") when asked.
    std::vector<uint8_t> finish(bool compressed) const;

    // Tags as written so far, for tests that build unusual files.
    std::vector<uint8_t> &body()
    {
        return body_;
    }
    static void tag(std::vector<uint8_t> &out, uint16_t code, const std::vector<uint8_t> &payload);

  private:
    int width_, height_;
    double fps_;
    uint8_t version_;
    uint16_t nextId_ = 1;
    uint16_t frames_ = 0;
    std::vector<uint8_t> body_;
};

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes);

} // namespace moss::swfgen
