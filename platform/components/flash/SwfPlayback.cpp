/*
 * Plays and draws a read Movie. Playback keeps a display list of placed characters by depth, the
 * current frame, the play flag and the pressed and hovered buttons. enterFrame rebuilds the list
 * for a frame through showFrame and applyChanges, runs that frame's actions and follows their
 * jumps. pointer turns stage pixels into twips, hit-tests buttons and runs release actions. render
 * paints the list from first entry to last, so later entries cover earlier ones, and buttonAt
 * walks it the other way to find the topmost button.
 */
#include "SwfPlayback.h"

#include <algorithm>
#include <cmath>

namespace moss::swf {

namespace {

// Alpha 255 is copied as is; otherwise each channel is (over * a + under * (255 - a)) / 255, so
// white at alpha 128 over black gives 128.
uint32_t blend(uint32_t under, const Color &c) {
    if (c.a == 255) return c.rgb();
    auto mix = [&](int shift, uint8_t over) {
        int u = (under >> shift) & 0xFF;
        return uint32_t((over * c.a + u * (255 - c.a)) / 255) << shift;
    };
    return mix(16, c.r) | mix(8, c.g) | mix(0, c.b);
}

struct PixelSegment {
    double x0, y0, x1, y1;
};

// Even-odd fill of closed outlines at pixel centres.
void fillOutline(const std::vector<PixelSegment> &edges, const Color &color, int width, int height,
                 std::vector<uint32_t> &pixels) {
    if (edges.empty()) return;
    double top = 1e300, bottom = -1e300;
    for (const auto &e : edges) {
        top = std::min({top, e.y0, e.y1});
        bottom = std::max({bottom, e.y0, e.y1});
    }
    int yStart = std::max(0, int(std::floor(top)));
    int yEnd = std::min(height, int(std::ceil(bottom)) + 1);
    std::vector<double> crossings;
    for (int y = yStart; y < yEnd; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        for (const auto &e : edges) {
            // The half-open test counts a vertex shared by two edges once and never matches a
            // horizontal edge, so the division never sees y1 equal to y0.
            if ((e.y0 <= yc && yc < e.y1) || (e.y1 <= yc && yc < e.y0))
                crossings.push_back(e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // A pixel is filled when its centre lies in [left, right): crossings 2.3 and 5.5 give
            // xa = ceil(1.8) = 2 and xb = ceil(5.0) = 5, so pixels 2 to 4. An odd last crossing is
            // left unpaired.
            int xa = std::max(0, int(std::ceil(crossings[i] - 0.5)));
            int xb = std::min(width, int(std::ceil(crossings[i + 1] - 0.5)));
            for (int x = xa; x < xb; ++x) pixels[size_t(y) * width + x] = blend(pixels[size_t(y) * width + x], color);
        }
    }
}

// Sets each pixel whose centre lies within halfWidth of the segment, so ends come out round; only
// the segment's box widened by halfWidth and clipped to the buffer is visited.
void strokeSegment(const PixelSegment &s, double halfWidth, const Color &color, int width, int height,
                   std::vector<uint32_t> &pixels) {
    int x0 = std::max(0, int(std::floor(std::min(s.x0, s.x1) - halfWidth)));
    int x1 = std::min(width - 1, int(std::ceil(std::max(s.x0, s.x1) + halfWidth)));
    int y0 = std::max(0, int(std::floor(std::min(s.y0, s.y1) - halfWidth)));
    int y1 = std::min(height - 1, int(std::ceil(std::max(s.y0, s.y1) + halfWidth)));
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, len2 = dx * dx + dy * dy;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double t = len2 > 0 ? std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / len2, 0.0, 1.0) : 0.0;
            double ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
            if (ex * ex + ey * ey <= halfWidth * halfWidth)
                pixels[size_t(y) * width + x] = blend(pixels[size_t(y) * width + x], color);
        }
}

} // namespace

// Fill styles are drawn one after another in index order, each as its own even-odd outline, and
// every line is stroked on top of all fills.
void drawShape(const Shape &shape, const Matrix &toPixels, int width, int height, std::vector<uint32_t> &pixels) {
    std::vector<PixelSegment> edges;
    for (uint16_t style = 1; style <= shape.fills.size(); ++style) {
        edges.clear();
        for (const auto &s : shape.segments) {
            // An edge with the style on both sides separates nothing.
            if ((s.fill0 == style) == (s.fill1 == style)) continue;
            PixelSegment p;
            toPixels.apply(s.x0, s.y0, p.x0, p.y0);
            toPixels.apply(s.x1, s.y1, p.x1, p.y1);
            edges.push_back(p);
        }
        fillOutline(edges, shape.fills[style - 1], width, height, pixels);
    }
    // Widths scale by the square root of the area scale: at 20 twips to a pixel, scale is 0.05 and
    // a 20-twip line gets half width 0.5, the least any stroke gets.
    const double scale = std::sqrt(std::fabs(toPixels.a * toPixels.d - toPixels.b * toPixels.c));
    for (const auto &s : shape.segments) {
        if (s.line == 0) continue;
        const LineStyle &ls = shape.lines[s.line - 1];
        PixelSegment p;
        toPixels.apply(s.x0, s.y0, p.x0, p.y0);
        toPixels.apply(s.x1, s.y1, p.x1, p.y1);
        strokeSegment(p, std::max(0.5, ls.width * scale / 2.0), ls.color, width, height, pixels);
    }
}

// x and y are in the shape's own twips. A ray to the right is cast per fill style with the
// even-odd rule, and the point is inside if any one style holds it; lines are not tested.
bool shapeContains(const Shape &shape, double x, double y) {
    for (uint16_t style = 1; style <= shape.fills.size(); ++style) {
        bool inside = false;
        for (const auto &s : shape.segments) {
            if ((s.fill0 == style) == (s.fill1 == style)) continue;
            if ((s.y0 <= y && y < s.y1) || (s.y1 <= y && y < s.y0)) {
                double cx = s.x0 + (y - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0);
                if (cx > x) inside = !inside;
            }
        }
        if (inside) return true;
    }
    return false;
}

// An empty frame list gets one empty frame so every index clamped with size() - 1 is valid, and
// frame 0 is entered with its actions run.
Playback::Playback(Movie movie) : movie_(std::move(movie)) {
    if (movie_.frames.empty()) movie_.frames.emplace_back();
    enterFrame(0);
}

// A move on an occupied depth edits what is there: a new character replaces it in state up keeping
// the old matrix, then a given matrix replaces that. Otherwise only a change with a character
// places one, with identity when no matrix is given.
void Playback::applyChanges(size_t index) {
    for (const auto &c : movie_.frames[index].changes) {
        switch (c.kind) {
        case DisplayChange::Kind::Place: {
            auto it = list_.find(c.depth);
            if (c.move && it != list_.end()) {
                if (c.hasCharacter) it->second = Placed{c.character, it->second.matrix, kStateUp};
                if (c.hasMatrix) it->second.matrix = c.matrix;
            } else if (c.hasCharacter) {
                list_[c.depth] = Placed{c.character, c.hasMatrix ? c.matrix : Matrix{}, kStateUp};
            }
            break;
        }
        case DisplayChange::Kind::Remove:
            list_.erase(c.depth);
            if (pressed_ == c.depth) pressed_.reset();
            if (hovered_ == c.depth) hovered_.reset();
            break;
        case DisplayChange::Kind::Actions: break; // run once the frame is built
        }
    }
}

void Playback::showFrame(size_t index) {
    index = std::min(index, movie_.frames.size() - 1);
    // Going back, or showing the current frame again, rebuilds the list from frame 0, since
    // changes only run forward; going forward applies only the frames between, so from frame 2 to
    // 5 it applies 3 and 4, then 5.
    if (index <= frame_) {
        list_.clear();
        pressed_.reset();
        hovered_.reset();
        for (size_t i = 0; i < index; ++i) applyChanges(i);
    } else {
        for (size_t i = frame_ + 1; i < index; ++i) applyChanges(i);
    }
    frame_ = index;
    applyChanges(index);
}

std::optional<size_t> Playback::runFrameActions() {
    for (const auto &c : movie_.frames[frame_].changes) {
        if (c.kind != DisplayChange::Kind::Actions) continue;
        if (auto target = runActions(c.actions)) return target;
    }
    return std::nullopt;
}

// Stop and Play set the flag and go on; the other kinds stop playing and end the list. NextFrame
// on the last frame and PreviousFrame on the first give no target, and GotoFrame past the end goes
// to the last frame.
std::optional<size_t> Playback::runActions(const std::vector<Action> &actions) {
    for (const auto &a : actions) {
        switch (a.kind) {
        case ActionKind::Stop: playing_ = false; break;
        case ActionKind::Play: playing_ = true; break;
        case ActionKind::NextFrame:
            playing_ = false;
            if (frame_ + 1 < movie_.frames.size()) return frame_ + 1;
            return std::nullopt;
        case ActionKind::PreviousFrame:
            playing_ = false;
            if (frame_ > 0) return frame_ - 1;
            return std::nullopt;
        case ActionKind::GotoFrame: playing_ = false; return std::min<size_t>(a.frame, movie_.frames.size() - 1);
        }
    }
    return std::nullopt;
}

void Playback::enterFrame(size_t index) {
    if (failure_) return;
    const size_t from = std::min(index, movie_.frames.size() - 1);
    for (uint32_t moves = 0;; ++moves) {
        showFrame(index);
        const std::optional<size_t> next = runFrameActions();
        if (!next) return;
        // A frame whose actions keep jumping, such as one going to itself, is stopped after
        // kMaxMovesPerStep moves; failure_ then makes enterFrame and pointer return at once.
        if (moves == kMaxMovesPerStep) {
            playing_ = false;
            failure_ = "the actions entering frame " + std::to_string(from + 1) + " moved between frames " +
                       std::to_string(kMaxMovesPerStep) + " times without showing one (a frame that jumps to " +
                       "itself or a loop of jumps): the movie stops at frame " + std::to_string(frame_ + 1);
            return;
        }
        index = *next;
    }
}

void Playback::gotoFrame(size_t index) { enterFrame(index); }

bool Playback::advance() {
    if (!playing()) return false;
    size_t next = frame_ + 1 < movie_.frames.size() ? frame_ + 1 : 0;
    enterFrame(next);
    return true;
}

// x and y are in stage twips. Only records shown in the hit state count; the point goes through
// the inverse of record matrix then placement into shape space, and records whose matrix has no
// inverse are skipped.
bool Playback::buttonContains(uint16_t depth, double x, double y) const {
    auto it = list_.find(depth);
    if (it == list_.end()) return false;
    auto b = movie_.buttons.find(it->second.character);
    if (b == movie_.buttons.end()) return false;
    for (const auto &rec : b->second.records) {
        if (!(rec.states & kStateHit)) continue;
        auto shape = movie_.shapes.find(rec.character);
        if (shape == movie_.shapes.end()) continue;
        Matrix inverse;
        if (!rec.matrix.then(it->second.matrix).invert(inverse)) continue;
        double lx, ly;
        inverse.apply(x, y, lx, ly);
        if (shapeContains(shape->second, lx, ly)) return true;
    }
    return false;
}

std::optional<uint16_t> Playback::buttonAt(double x, double y) const {
    for (auto it = list_.rbegin(); it != list_.rend(); ++it)
        if (movie_.buttons.count(it->second.character) && buttonContains(it->first, x, y)) return it->first;
    return std::nullopt;
}

bool Playback::setState(uint16_t depth, uint8_t state) {
    auto it = list_.find(depth);
    if (it == list_.end() || it->second.state == state) return false;
    it->second.state = state;
    return true;
}

uint8_t Playback::buttonState(uint16_t depth) const {
    auto it = list_.find(depth);
    return it == list_.end() ? 0 : it->second.state;
}

bool Playback::pointer(PointerKind kind, double px, double py, bool &changed) {
    changed = false;
    if (failure_) return false;
    // Stage pixels to twips.
    const double x = px * 20.0 + movie_.stage.xMin, y = py * 20.0 + movie_.stage.yMin;
    // Once pressed, a button takes every event until the pointer goes up, wherever the pointer is.
    if (pressed_) {
        const uint16_t depth = *pressed_;
        const bool over = buttonContains(depth, x, y);
        if (kind == PointerKind::Up) {
            pressed_.reset();
            changed = setState(depth, over ? kStateOver : kStateUp);
            hovered_ = over ? std::optional<uint16_t>(depth) : std::nullopt;
            // Release over the button runs its onRelease actions and enters any frame they jump
            // to; a frame change also counts as changed.
            if (over) {
                const uint32_t before = currentFrame();
                auto b = movie_.buttons.find(list_[depth].character);
                if (b != movie_.buttons.end()) {
                    if (auto target = runActions(b->second.onRelease)) enterFrame(*target);
                }
                changed = changed || currentFrame() != before;
            }
        } else {
            // Held: pressed over the button, raised (the over picture) while the pointer is off it.
            changed = setState(depth, over ? kStateDown : kStateOver);
        }
        return true;
    }
    const auto hit = buttonAt(x, y);
    if (hovered_ && hovered_ != hit) {
        changed = setState(*hovered_, kStateUp) || changed;
        hovered_.reset();
    }
    if (!hit) return false;
    if (kind == PointerKind::Down) {
        pressed_ = hit;
        changed = setState(*hit, kStateDown) || changed;
    } else {
        hovered_ = hit;
        changed = setState(*hit, kStateOver) || changed;
    }
    return true;
}

// The buffer is filled with the background first. A 9600-twip stage in 240 pixels gives a = 0.025,
// and tx moves xMin to pixel 0.
void Playback::render(int width, int height, std::vector<uint32_t> &pixels) const {
    pixels.assign(size_t(std::max(0, width)) * std::max(0, height), movie_.background.rgb());
    if (width <= 0 || height <= 0) return;
    Matrix toPixels;
    toPixels.a = double(width) / (movie_.stage.xMax - movie_.stage.xMin);
    toPixels.d = double(height) / (movie_.stage.yMax - movie_.stage.yMin);
    toPixels.tx = -movie_.stage.xMin * toPixels.a;
    toPixels.ty = -movie_.stage.yMin * toPixels.d;
    // Shapes are drawn directly; a button draws each record whose states include its current
    // state, through the record's matrix and then the placement.
    for (const auto &[depth, placed] : list_) {
        const Matrix placedToPixels = placed.matrix.then(toPixels);
        if (auto s = movie_.shapes.find(placed.character); s != movie_.shapes.end()) {
            drawShape(s->second, placedToPixels, width, height, pixels);
            continue;
        }
        auto b = movie_.buttons.find(placed.character);
        if (b == movie_.buttons.end()) continue;
        for (const auto &rec : b->second.records) {
            if (!(rec.states & placed.state)) continue;
            auto s = movie_.shapes.find(rec.character);
            if (s != movie_.shapes.end()) drawShape(s->second, rec.matrix.then(placedToPixels), width, height, pixels);
        }
    }
}

} // namespace moss::swf
