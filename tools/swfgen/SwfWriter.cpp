/*
 * Encodes a movie in memory: each definition or frame call appends one tag to body_, and finish()
 * prepends the header, stage rectangle, frame rate and frame count, optionally zlib-compressing
 * all but the first eight bytes. Character ids come from nextId_ in call order starting at 1, so
 * definitions must be written before the place calls that use their ids. Bit-packed fields go
 * through BitWriter, which pads to a whole byte when it is destroyed.
 */
#include "SwfWriter.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace moss::swfgen {

namespace {

// Packs bits most-significant first into bytes appended to out_; its destructor pads the last byte
// with zeros, so each writer's scope ends byte-aligned.
class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t> &out) : out_(out)
    {
    }
    ~BitWriter()
    {
        flush();
    }
    void bits(uint32_t value, unsigned n)
    {
        // Takes only the low n bits of value, so a negative number cast to uint32_t comes out in
        // n-bit two's complement.
        for (unsigned i = n; i-- > 0;) {
            acc_ = uint8_t(acc_ << 1 | ((value >> i) & 1));
            if (++count_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                count_ = 0;
            }
        }
    }
    void flush()
    {
        if (count_) {
            out_.push_back(uint8_t(acc_ << (8 - count_)));
            acc_ = 0;
            count_ = 0;
        }
    }

  private:
    std::vector<uint8_t> &out_;
    uint8_t acc_ = 0;
    unsigned count_ = 0;
};

// Smallest n whose signed range [-2^(n-1), 2^(n-1)) holds v: 20 needs 6 bits (range -32..31),
// while 0 and -1 need 1.
unsigned signedBits(int32_t v)
{
    unsigned n = 1;
    while (v < -(1 << (n - 1)) || v >= (1 << (n - 1)))
        ++n;
    return n;
}

unsigned signedBits(std::initializer_list<int32_t> values)
{
    unsigned n = 1;
    for (int32_t v : values)
        n = std::max(n, signedBits(v));
    return n;
}

void u16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void rect(std::vector<uint8_t> &out, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    BitWriter w(out);
    unsigned n = signedBits({x0, x1, y0, y1});
    w.bits(n, 5);
    for (int32_t v : {x0, x1, y0, y1})
        w.bits(uint32_t(v), n);
}

// Scale goes in as 16.16 fixed point for both axes (1.5 gives 98304), or as a single 0 bit at 1.0;
// rotation is never written. A translation of (16, 86) pixels becomes 320 and 1720 twips, 12 bits
// each; at the origin the width is 0 and no coordinate bits follow.
void matrix(std::vector<uint8_t> &out, double x, double y, double scale)
{
    BitWriter w(out);
    if (scale != 1.0) {
        int32_t s = int32_t(std::lround(scale * 65536));
        unsigned n = signedBits(s);
        w.bits(1, 1);
        w.bits(n, 5);
        w.bits(uint32_t(s), n);
        w.bits(uint32_t(s), n);
    } else {
        w.bits(0, 1);
    }
    w.bits(0, 1);
    int32_t tx = int32_t(std::lround(x * 20)), ty = int32_t(std::lround(y * 20));
    unsigned n = (tx == 0 && ty == 0) ? 0 : signedBits({tx, ty});
    w.bits(n, 5);
    w.bits(uint32_t(tx), n);
    w.bits(uint32_t(ty), n);
}

int32_t tw(double px)
{
    return int32_t(std::lround(px * 20));
}

} // namespace

SwfWriter::SwfWriter(int widthPx, int heightPx, double fps, uint8_t version)
    : width_(widthPx), height_(heightPx), fps_(fps), version_(version)
{
}

// The short form packs code << 6 | length into one little-endian word; payloads of 63 bytes or
// more use length 0x3F followed by a 32-bit length. Background's 3-byte payload gives 9 << 6 | 3 =
// 0x243, written 43 02.
void SwfWriter::tag(std::vector<uint8_t> &out, uint16_t code, const std::vector<uint8_t> &payload)
{
    if (payload.size() < 0x3F) {
        u16(out, uint16_t(code << 6 | payload.size()));
    } else {
        u16(out, uint16_t(code << 6 | 0x3F));
        uint32_t n = uint32_t(payload.size());
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(n >> (8 * i)));
    }
    out.insert(out.end(), payload.begin(), payload.end());
}

void SwfWriter::background(Rgba c)
{
    tag(body_, 9, {c.r, c.g, c.b});
}

uint16_t SwfWriter::shape(const std::vector<PathStep> &path, Rgba fill, double lineWidthPx, Rgba line)
{
    const uint16_t id = nextId_++;
    std::vector<uint8_t> p;
    u16(p, id);
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const auto &s : path)
        for (auto [x, y] : {std::pair{s.x, s.y}, std::pair{s.cx, s.cy}}) {
            // For MoveTo and LineTo the (cx, cy) pair counts only when it equals the anchor, so
            // the default (0, 0) does not stretch the bounds to the origin; for CurveTo both
            // points count.
            if (s.kind != PathStep::CurveTo && x == s.cx && y == s.cy && (x != s.x || y != s.y)) continue;
            x0 = std::min(x0, tw(x));
            x1 = std::max(x1, tw(x));
            y0 = std::min(y0, tw(y));
            y1 = std::max(y1, tw(y));
        }
    rect(p, x0, x1, y0, y1);
    p.push_back(1); // one solid fill (RGBA)
    p.insert(p.end(), {0x00, fill.r, fill.g, fill.b, fill.a});
    const bool stroked = lineWidthPx > 0;
    p.push_back(stroked ? 1 : 0);
    if (stroked) {
        u16(p, uint16_t(tw(lineWidthPx)));
        p.insert(p.end(), {line.r, line.g, line.b, line.a});
    }
    {
        // The writer's scope ends at the closing brace so the last partial byte is padded before p
        // is wrapped in a tag.
        BitWriter w(p);
        w.bits(1, 4); // fill index bits
        w.bits(stroked ? 1 : 0, 4);
        int32_t cx = 0, cy = 0;
        bool first = true;
        for (const auto &s : path) {
            if (s.kind == PathStep::MoveTo) {
                int32_t x = tw(s.x), y = tw(s.y);
                unsigned n = signedBits({x, y});
                // Flag 0x01 moves the pen; only the first MoveTo also selects fill style 1 (0x04)
                // and, when stroked, line style 1 (0x08), which later subpaths keep. Move
                // coordinates are absolute, while edges below are deltas from the pen at cx, cy.
                uint32_t flags = 0x01 | (first ? (0x04 | (stroked ? 0x08 : 0)) : 0);
                w.bits(0, 1);
                w.bits(flags, 5);
                w.bits(n, 5);
                w.bits(uint32_t(x), n);
                w.bits(uint32_t(y), n);
                if (first) {
                    w.bits(1, 1); // fill style 1 on the right
                    if (stroked) w.bits(1, 1);
                }
                first = false;
                cx = x;
                cy = y;
            } else if (s.kind == PathStep::LineTo) {
                int32_t dx = tw(s.x) - cx, dy = tw(s.y) - cy;
                // The width field holds n - 2 in 4 bits, so n is at least 2.
                unsigned n = std::max(2u, signedBits({dx, dy}));
                w.bits(1, 1);
                w.bits(1, 1);
                w.bits(n - 2, 4);
                w.bits(1, 1); // general line
                w.bits(uint32_t(dx), n);
                w.bits(uint32_t(dy), n);
                cx += dx;
                cy += dy;
            } else {
                // The control point is stored relative to the pen and the anchor relative to the
                // control point; the pen then moves to the anchor.
                int32_t cdx = tw(s.cx) - cx, cdy = tw(s.cy) - cy;
                int32_t adx = tw(s.x) - tw(s.cx), ady = tw(s.y) - tw(s.cy);
                unsigned n = std::max(2u, signedBits({cdx, cdy, adx, ady}));
                w.bits(1, 1);
                w.bits(0, 1);
                w.bits(n - 2, 4);
                for (int32_t v : {cdx, cdy, adx, ady})
                    w.bits(uint32_t(v), n);
                cx = tw(s.x);
                cy = tw(s.y);
            }
        }
        w.bits(0, 6); // end of shape
    }
    tag(body_, 32, p);
    return id;
}

uint16_t SwfWriter::rectangle(double x, double y, double w, double h, Rgba fill)
{
    return shape({{PathStep::MoveTo, x, y},
                  {PathStep::LineTo, x + w, y},
                  {PathStep::LineTo, x + w, y + h},
                  {PathStep::LineTo, x, y + h},
                  {PathStep::LineTo, x, y}},
                 fill);
}

uint16_t SwfWriter::button(const std::vector<ButtonPart> &parts, int gotoFrameOnRelease)
{
    const uint16_t id = nextId_++;
    std::vector<uint8_t> p;
    u16(p, id);
    p.push_back(0); // not a menu button
    // Patched once the part records are written; left at 0 it means the button has no actions.
    const size_t offsetAt = p.size();
    u16(p, 0);
    uint16_t depth = 1;
    for (const auto &part : parts) {
        p.push_back(part.states);
        u16(p, part.shape);
        u16(p, depth++);
        matrix(p, part.x, part.y, 1.0);
        p.push_back(0); // colour transform without terms: 2 flag bits and 4 bits of size, zero
    }
    p.push_back(0);
    if (gotoFrameOnRelease >= 0) {
        const uint16_t offset = uint16_t(p.size() - offsetAt);
        p[offsetAt] = uint8_t(offset);
        p[offsetAt + 1] = uint8_t(offset >> 8);
        // A size of 0 marks this as the only condition record; action 0x81 with a 2-byte argument
        // jumps to the frame, and the final 0 ends the action list.
        u16(p, 0);      // last condition record
        u16(p, 0x0008); // released over the button
        p.push_back(0x81);
        u16(p, 2);
        u16(p, uint16_t(gotoFrameOnRelease));
        p.push_back(0);
    }
    tag(body_, 34, p);
    return id;
}

void SwfWriter::place(uint16_t depth, uint16_t character, double x, double y, double scale)
{
    // Flags 0x06: a character id and a matrix follow the depth.
    std::vector<uint8_t> p{0x06};
    u16(p, depth);
    u16(p, character);
    matrix(p, x, y, scale);
    tag(body_, 26, p);
}

void SwfWriter::move(uint16_t depth, double x, double y)
{
    // Flags 0x05: no character id, so the object already at this depth gets the new matrix.
    std::vector<uint8_t> p{0x05};
    u16(p, depth);
    matrix(p, x, y, 1.0);
    tag(body_, 26, p);
}

void SwfWriter::remove(uint16_t depth)
{
    std::vector<uint8_t> p;
    u16(p, depth);
    tag(body_, 28, p);
}

void SwfWriter::stop()
{
    tag(body_, 12, {0x07, 0x00});
}

void SwfWriter::gotoFrame(uint16_t frame)
{
    tag(body_, 12, {0x81, 0x02, 0x00, uint8_t(frame), uint8_t(frame >> 8), 0x00});
}

void SwfWriter::showFrame()
{
    tag(body_, 1, {});
    // finish() writes frames_ as the frame count in the header.
    ++frames_;
}

// The header's length field counts the whole file uncompressed, its 8 header bytes included, even
// when the rest is compressed.
std::vector<uint8_t> SwfWriter::finish(bool compressed) const
{
    std::vector<uint8_t> rest;
    rect(rest, 0, width_ * 20, 0, height_ * 20);
    // The rate is 8.8 fixed point: 12 fps gives 3072, written 00 0C.
    const uint16_t rate = uint16_t(std::lround(fps_ * 256));
    u16(rest, rate);
    u16(rest, frames_);
    rest.insert(rest.end(), body_.begin(), body_.end());
    tag(rest, 0, {});

    const uint32_t total = uint32_t(8 + rest.size());
    std::vector<uint8_t> out{uint8_t(compressed ? 'C' : 'F'), 'W', 'S', version_};
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(total >> (8 * i)));
    if (!compressed) {
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    // compress2 stores the real compressed length back in size, so only that many bytes of packed
    // are appended.
    uLongf size = compressBound(uLong(rest.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, rest.data(), uLong(rest.size()), 9);
    out.insert(out.end(), packed.begin(), packed.begin() + long(size));
    return out;
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace moss::swfgen
