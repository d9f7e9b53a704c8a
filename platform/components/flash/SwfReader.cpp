/*
 * Turns the bytes of a movie file into a Movie. readMovie checks the eight-byte header and
 * inflates or trims the body to the declared length. It then hands the body to MovieReader, which
 * walks the tags in order. Reader is the bounded little-endian byte and bit cursor used for the
 * whole body, and a fresh Reader covers each tag's body so a tag can never read into the next.
 * Shapes and buttons go into the movie's maps by id, while placements, removals and actions gather
 * in a frame that each show-frame tag closes. The two Matrix methods at the end compose and invert
 * placement transforms.
 */
#include "SwfReader.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace moss::swf {

namespace {

// Bytes and bit fields of one tag body (or the header), little-endian, with every read checked.
class Reader {
public:
    // Stores only the pointer, so the bytes must outlive the reader.
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool failed() const { return failed_; }
    size_t offset() const { return pos_; }
    // Zero once any read has failed, so loops that run while bytes remain stop after a failure.
    size_t remaining() const { return failed_ ? 0 : size_ - pos_; }

    // Drops the unread bits of the current byte, so the next bit read starts on a fresh byte.
    void align() { bitCount_ = 0; }
    uint8_t u8() {
        align();
        // A short read sets the sticky failure flag and gives 0; callers check failed() after a
        // group of reads rather than after each one.
        if (pos_ + 1 > size_) return fail(), 0;
        return data_[pos_++];
    }
    uint16_t u16() {
        // lo is read in its own statement so the low byte is taken first, whatever order the
        // operands of | are evaluated in.
        uint16_t lo = u8();
        return uint16_t(lo | u8() << 8);
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | uint32_t(u16()) << 16;
    }
    void skip(size_t n) {
        align();
        if (n > size_ - pos_) return fail();
        pos_ += n;
    }
    // Bits come most significant first from a one-byte buffer: reading 3 bits from 0xA0 gives
    // 0b101 = 5 and leaves 5 bits buffered.
    uint32_t ubits(unsigned n) {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (bitCount_ == 0) {
                if (pos_ >= size_) return fail(), 0;
                bitBuffer_ = data_[pos_++];
                bitCount_ = 8;
            }
            --bitCount_;
            v = v << 1 | ((bitBuffer_ >> bitCount_) & 1);
        }
        return v;
    }
    int32_t sbits(unsigned n) {
        if (n == 0) return 0;
        uint32_t v = ubits(n);
        // Sign-extends from bit n-1: with n = 5, 0b11110 (30) becomes -2. At n = 32 the value
        // already fills the word.
        if (n < 32 && (v & (1u << (n - 1)))) v |= ~0u << n;
        return int32_t(v);
    }
    bool flag() { return ubits(1) != 0; }
    void fail() { failed_ = true; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    uint8_t bitBuffer_ = 0;
    unsigned bitCount_ = 0;
    bool failed_ = false;
};

// A 5-bit width comes first, then four signed fields of that width in the order xMin, xMax, yMin,
// yMax; both aligns keep the rect on whole bytes.
Rect readRect(Reader &r) {
    r.align();
    unsigned n = r.ubits(5);
    Rect rect;
    rect.xMin = r.sbits(n);
    rect.xMax = r.sbits(n);
    rect.yMin = r.sbits(n);
    rect.yMax = r.sbits(n);
    r.align();
    return rect;
}

// Scale and rotate-skew parts are each optional and 16.16 fixed point (65536 reads as 1.0). The
// translation is always present and kept in raw units. Parts that are absent keep whatever Matrix
// starts with.
Matrix readMatrix(Reader &r) {
    r.align();
    Matrix m;
    if (r.flag()) {
        unsigned n = r.ubits(5);
        m.a = r.sbits(n) / 65536.0;
        m.d = r.sbits(n) / 65536.0;
    }
    if (r.flag()) {
        unsigned n = r.ubits(5);
        m.b = r.sbits(n) / 65536.0;
        m.c = r.sbits(n) / 65536.0;
    }
    unsigned n = r.ubits(5);
    m.tx = r.sbits(n);
    m.ty = r.sbits(n);
    r.align();
    return m;
}

// A colour transform is read past and not applied.
void skipColorTransform(Reader &r, bool withAlpha) {
    r.align();
    // The add flag comes before the multiply flag, but the multiply terms are stored first; n is a
    // 4-bit field width.
    bool hasAdd = r.flag(), hasMult = r.flag();
    unsigned n = r.ubits(4);
    unsigned fields = withAlpha ? 4 : 3;
    if (hasMult)
        for (unsigned i = 0; i < fields; ++i) r.sbits(n);
    if (hasAdd)
        for (unsigned i = 0; i < fields; ++i) r.sbits(n);
    r.align();
}

// Without alpha the colour is opaque (255).
Color readColor(Reader &r, bool withAlpha) {
    Color c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    c.a = withAlpha ? r.u8() : 255;
    return c;
}

// Reads a body's tag stream into a Movie, counting edges over the whole movie against its limits.
// It holds references to the limits and the error string, so both must outlive it.
class MovieReader {
public:
    MovieReader(const ReadLimits &limits, std::string &error) : limits_(limits), error_(error) {}

    // Only the first reason is kept. It returns false, so callers can write return fail(...).
    bool fail(const std::string &why) {
        if (error_.empty()) error_ = why;
        return false;
    }

    // version is 1, 2 or 3, from the defining tag; 3 adds alpha to the style colours. The loop
    // reads edge records until an end record, which is a style-change record with all five flags
    // clear. It tracks the pen position and the current fill and line styles that each segment is
    // stamped with.
    bool readShape(Reader &r, int version, uint16_t id, Shape &shape) {
        shape.bounds = readRect(r);
        const bool alpha = version >= 3;
        if (!readStyles(r, version, alpha, shape)) return false;
        r.align();
        // Bit widths of the style indexes in the style-change records that follow.
        unsigned fillBits = r.ubits(4), lineBits = r.ubits(4);
        double x = 0, y = 0;
        uint16_t fill0 = 0, fill1 = 0, line = 0;
        const uint16_t fillBase = 0, lineBase = 0;
        (void)fillBase;
        (void)lineBase;
        for (;;) {
            if (r.failed()) return fail("shape " + std::to_string(id) + " is cut short");
            if (!r.flag()) {
                unsigned flags = r.ubits(5);
                if (flags == 0) break; // end of shape
                if (flags & 0x01) {    // move to
                    unsigned n = r.ubits(5);
                    x = r.sbits(n);
                    y = r.sbits(n);
                }
                if (flags & 0x02) fill0 = uint16_t(r.ubits(fillBits));
                if (flags & 0x04) fill1 = uint16_t(r.ubits(fillBits));
                if (flags & 0x08) line = uint16_t(r.ubits(lineBits));
                if (flags & 0x10) return fail("shape " + std::to_string(id) + " changes its styles midway (not read)");
                // Style indexes count from 1 and 0 means none, so an index equal to the number of
                // styles is still valid.
                if (fill0 > shape.fills.size() || fill1 > shape.fills.size() || line > shape.lines.size())
                    return fail("shape " + std::to_string(id) + " names a style it does not have");
                continue;
            }
            bool straight = r.flag();
            // Deltas use the 4-bit width plus 2, so they are 2 to 17 bits wide.
            unsigned n = r.ubits(4) + 2;
            if (straight) {
                double dx = 0, dy = 0;
                // A general line has both deltas; otherwise one more flag picks a vertical line
                // (dy only) or a horizontal one (dx only).
                if (r.flag()) {
                    dx = r.sbits(n);
                    dy = r.sbits(n);
                } else if (r.flag()) {
                    dy = r.sbits(n);
                } else {
                    dx = r.sbits(n);
                }
                if (!addSegment(shape, id, x, y, x + dx, y + dy, fill0, fill1, line)) return false;
                x += dx;
                y += dy;
            } else {
                // Both deltas are relative: the control point to the pen, and the anchor to the
                // control point.
                double cx = x + r.sbits(n), cy = y + r.sbits(n);
                double ax = cx + r.sbits(n), ay = cy + r.sbits(n);
                // Flatten: enough pieces that each spans at most about a pixel and a half.
                double length = std::hypot(cx - x, cy - y) + std::hypot(ax - cx, ay - cy);
                // A control polygon 300 units long gives 10 pieces. Anything below 90 units gets
                // 2, and anything from 960 units up is held to 32.
                int pieces = std::clamp(int(length / 30.0), 2, 32);
                double px = x, py = y;
                for (int i = 1; i <= pieces; ++i) {
                    double t = double(i) / pieces, u = 1 - t;
                    double qx = u * u * x + 2 * u * t * cx + t * t * ax;
                    double qy = u * u * y + 2 * u * t * cy + t * t * ay;
                    if (!addSegment(shape, id, px, py, qx, qy, fill0, fill1, line)) return false;
                    px = qx;
                    py = qy;
                }
                x = ax;
                y = ay;
            }
        }
        // fail returns false, so a reader that ran out mid-record reports the shape as cut short.
        return !r.failed() || fail("shape " + std::to_string(id) + " is cut short");
    }

    // A count of 0xFF means a 16-bit count follows, from version 2 on. Only solid fills (type 0)
    // are read; each line style is a 16-bit width and a colour.
    bool readStyles(Reader &r, int version, bool alpha, Shape &shape) {
        unsigned fills = r.u8();
        if (fills == 0xFF && version >= 2) fills = r.u16();
        for (unsigned i = 0; i < fills && !r.failed(); ++i) {
            uint8_t type = r.u8();
            if (type != 0x00) return fail("fill style " + std::to_string(type) + " is not a solid fill (not read)");
            shape.fills.push_back(readColor(r, alpha));
        }
        unsigned lines = r.u8();
        if (lines == 0xFF && version >= 2) lines = r.u16();
        for (unsigned i = 0; i < lines && !r.failed(); ++i) {
            LineStyle ls;
            ls.width = r.u16();
            ls.color = readColor(r, alpha);
            shape.lines.push_back(ls);
        }
        return !r.failed() || fail("shape styles are cut short");
    }

    bool addSegment(Shape &shape, uint16_t id, double x0, double y0, double x1, double y1, uint16_t f0, uint16_t f1,
                    uint16_t line) {
        // Both limits count edges before invisible ones are dropped, so an all-invisible path
        // still uses up the budget.
        if (shape.segments.size() >= limits_.maxSegmentsPerShape)
            return fail("shape " + std::to_string(id) + " has more than " +
                        std::to_string(limits_.maxSegmentsPerShape) + " edges");
        // totalSegments_ keeps counting across every shape of the movie.
        if (++totalSegments_ > limits_.maxSegmentsTotal)
            return fail("the movie has more than " + std::to_string(limits_.maxSegmentsTotal) + " edges");
        if (f0 == 0 && f1 == 0 && line == 0) return true; // an invisible edge
        shape.segments.push_back({x0, y0, x1, y1, f0, f1, line});
        return true;
    }

    // Reads action records until a zero code. Codes from 0x80 up carry a 16-bit payload length;
    // lower codes have none. Only the four frame moves and the goto are kept, and every other
    // action is stepped over by its length.
    bool readActions(Reader &r, std::vector<Action> &out) {
        for (;;) {
            uint8_t code = r.u8();
            if (r.failed()) return fail("actions are cut short");
            if (code == 0) return true;
            uint16_t length = code >= 0x80 ? r.u16() : 0;
            size_t start = r.offset();
            switch (code) {
            case 0x04: out.push_back({ActionKind::NextFrame, 0}); break;
            case 0x05: out.push_back({ActionKind::PreviousFrame, 0}); break;
            case 0x06: out.push_back({ActionKind::Play, 0}); break;
            case 0x07: out.push_back({ActionKind::Stop, 0}); break;
            case 0x81: out.push_back({ActionKind::GotoFrame, r.u16()}); break;
            default: break; // other actions are skipped
            }
            if (r.failed()) return fail("actions are cut short");
            size_t used = r.offset() - start;
            // used exceeds length when a kept action reads more payload than it declared, such as
            // a goto whose length is below 2. Any payload left unread is skipped.
            if (used > length) return fail("an action is longer than it says");
            r.skip(length - used);
        }
    }

    // Version 1 buttons end their records with a zero byte, followed by one action list that is
    // taken whole as release actions. Version 2 buttons carry an offset to a chain of conditional
    // action lists.
    bool readButton(Reader &r, int version, uint16_t id, Button &button) {
        uint16_t actionOffset = 0;
        if (version == 2) {
            r.u8(); // track-as-menu flags
            actionOffset = r.u16();
        }
        size_t recordsStart = r.offset();
        for (;;) {
            uint8_t flags = r.u8();
            if (r.failed()) return fail("button " + std::to_string(id) + " is cut short");
            if (flags == 0) break;
            ButtonRecord rec;
            // The low four bits say in which states the record shows.
            rec.states = flags & 0x0F;
            rec.character = r.u16();
            rec.depth = r.u16();
            rec.matrix = readMatrix(r);
            if (version == 2) skipColorTransform(r, true);
            if (flags & 0x30) return fail("button " + std::to_string(id) + " uses filters or blend modes (not read)");
            if (r.failed()) return fail("button " + std::to_string(id) + " is cut short");
            button.records.push_back(rec);
        }
        // The sort is stable, so records at the same depth keep their file order.
        std::stable_sort(button.records.begin(), button.records.end(),
                         [](const ButtonRecord &a, const ButtonRecord &b) { return a.depth < b.depth; });
        if (version == 1) return readActions(r, button.onRelease);
        if (actionOffset == 0) return true;
        // The offset counts from the offset field itself, two bytes before the records, and the
        // action lists must start exactly where the records ended.
        if (recordsStart - 2 + actionOffset != r.offset())
            return fail("button " + std::to_string(id) + " misplaces its actions");
        for (;;) {
            // size is the distance to the next condition record; 0 marks the last one.
            uint16_t size = r.u16();
            uint16_t conditions = r.u16();
            std::vector<Action> actions;
            if (!readActions(r, actions)) return false;
            if (conditions & 0x0008) // released over the button
                button.onRelease.insert(button.onRelease.end(), actions.begin(), actions.end());
            if (size == 0) return true;
            if (r.failed()) return fail("button " + std::to_string(id) + " is cut short");
        }
    }

    // Code 4 always has a character, depth and matrix. Code 26 has a flags byte that says which of
    // them follow, plus a move flag for changing what stands at an existing depth.
    bool readPlace(Reader &r, uint16_t code, DisplayChange &c) {
        c.kind = DisplayChange::Kind::Place;
        if (code == 4) {
            c.hasCharacter = true;
            c.character = r.u16();
            c.depth = r.u16();
            c.hasMatrix = true;
            c.matrix = readMatrix(r);
            return !r.failed() || fail("a placement is cut short");
        }
        uint8_t flags = r.u8();
        c.depth = r.u16();
        c.move = flags & 0x01;
        if (flags & 0x02) {
            c.hasCharacter = true;
            c.character = r.u16();
        }
        if (flags & 0x04) {
            c.hasMatrix = true;
            c.matrix = readMatrix(r);
        }
        if (flags & 0x08) skipColorTransform(r, true);
        // ratio, name, clip depth and clip actions do not change what is drawn here.
        return !r.failed() || fail("a placement is cut short");
    }

    bool read(const uint8_t *body, size_t size, Movie &movie) {
        Reader r(body, size);
        movie.stage = readRect(r);
        // The rate is 8.8 fixed point, so 0x0C00 reads as 12.0 frames a second; a zero rate falls
        // back to 12.
        uint16_t rate = r.u16();
        movie.frameRate = rate / 256.0;
        movie.declaredFrames = r.u16();
        if (r.failed()) return fail("the movie header is cut short");
        if (movie.stage.xMax <= movie.stage.xMin || movie.stage.yMax <= movie.stage.yMin || movie.stageWidth() > 4096 ||
            movie.stageHeight() > 4096)
            return fail("the stage size is empty or larger than 4096 pixels");
        if (movie.frameRate <= 0) movie.frameRate = 12.0;
        // Changes gather in frame until a show-frame tag (code 1) moves it into the movie.
        Frame frame;
        size_t changes = 0;
        bool ended = false;
        while (!ended) {
            if (r.remaining() == 0) break; // a missing end tag ends the movie all the same
            // The upper 10 bits are the tag code and the lower 6 the length; a length of 0x3F
            // means a 32-bit length follows. For example, 0x0040 is code 1 with an empty body.
            uint16_t head = r.u16();
            uint16_t code = head >> 6;
            uint32_t length = head & 0x3F;
            if (length == 0x3F) length = r.u32();
            if (r.failed() || length > r.remaining()) return fail("tag " + std::to_string(code) + " is cut short");
            // Each tag gets its own reader over exactly its body while the outer reader moves past
            // it. A tag read short or long therefore leaves the next tag's position as it was.
            Reader t(body + r.offset(), length);
            r.skip(length);
            switch (code) {
            case 0: ended = true; break;
            case 1:
                if (movie.frames.size() >= limits_.maxFrames)
                    return fail("the movie has more than " + std::to_string(limits_.maxFrames) + " frames");
                movie.frames.push_back(std::move(frame));
                frame = {};
                break;
            case 9: movie.background = readColor(t, false); break;
            case 2:
            case 22:
            case 32: {
                uint16_t id = t.u16();
                Shape shape;
                // Tag codes 2, 22 and 32 map to shape versions 1, 2 and 3.
                if (!readShape(t, code == 2 ? 1 : code == 22 ? 2 : 3, id, shape)) return false;
                movie.shapes[id] = std::move(shape);
                break;
            }
            case 7:
            case 34: {
                uint16_t id = t.u16();
                Button button;
                if (!readButton(t, code == 7 ? 1 : 2, id, button)) return false;
                movie.buttons[id] = std::move(button);
                break;
            }
            case 4:
            case 26:
            case 5:
            case 28:
            case 12: {
                // The limit counts every placement, removal and action tag across all frames, not
                // per frame.
                if (++changes > limits_.maxChanges) return fail("the movie changes its display list too often");
                DisplayChange c;
                if (code == 4 || code == 26) {
                    if (!readPlace(t, code, c)) return false;
                } else if (code == 12) {
                    c.kind = DisplayChange::Kind::Actions;
                    if (!readActions(t, c.actions)) return false;
                } else {
                    c.kind = DisplayChange::Kind::Remove;
                    // Code 5 carries a character id before the depth, which is read past here;
                    // code 28 has the depth alone.
                    if (code == 5) t.u16();
                    c.depth = t.u16();
                    if (t.failed()) return fail("a removal is cut short");
                }
                frame.changes.push_back(std::move(c));
                break;
            }
            default: break; // outside the subset: skipped
            }
        }
        // Changes after the last show-frame still form a frame, and a movie with no frames gets
        // one empty frame, so frames is never empty afterwards.
        if (!frame.changes.empty() || movie.frames.empty()) movie.frames.push_back(std::move(frame));
        // The check runs once all tags are read, so a character may be defined after the tag that
        // places it.
        for (const auto &f : movie.frames)
            for (const auto &c : f.changes)
                if (c.hasCharacter && !movie.shapes.count(c.character) && !movie.buttons.count(c.character))
                    return fail("character " + std::to_string(c.character) + " is placed but never defined");
        return true;
    }

private:
    const ReadLimits &limits_;
    std::string &error_;
    size_t totalSegments_ = 0;
};

// Inflates at most `expected` bytes, growing the output as data arrives, so a hostile header costs
// nothing until the data is really there.
bool inflateBody(std::span<const uint8_t> in, size_t expected, std::vector<uint8_t> &out, std::string &error) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = "the decompressor could not start";
        return false;
    }
    z.next_in = const_cast<Bytef *>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    constexpr size_t kChunk = 64 * 1024;
    int rc = Z_OK;
    // Each round grows out by at most 64 KiB toward expected, inflates into the new room, then
    // trims out back to what was written.
    while (rc == Z_OK) {
        const size_t have = out.size();
        if (have == expected) {
            // Full: anything more than the header declared is refused.
            uint8_t probe;
            z.next_out = &probe;
            z.avail_out = 1;
            rc = inflate(&z, Z_NO_FLUSH);
            if (z.avail_out == 0) {
                inflateEnd(&z);
                error = "the compressed movie is larger than its header says";
                return false;
            }
            break;
        }
        out.resize(std::min(expected, have + kChunk));
        z.next_out = out.data() + have;
        z.avail_out = static_cast<uInt>(out.size() - have);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break; // input ended early
        if (rc == Z_BUF_ERROR) rc = Z_OK;                // room ran out: grow and go on
    }
    inflateEnd(&z);
    // Z_STREAM_END is the normal end; any return code other than these three means a damaged
    // stream.
    if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) {
        error = "the compressed movie is corrupt";
        return false;
    }
    // The message adds the 8 header bytes back so its sizes match the file's declared length.
    if (out.size() < expected) {
        error = "the movie is cut short (" + std::to_string(out.size() + 8) + " of " + std::to_string(expected + 8) +
                " bytes)";
        return false;
    }
    return true;
}

} // namespace

std::optional<Movie> readMovie(std::span<const uint8_t> file, std::string &error, const ReadLimits &limits) {
    error.clear();
    if (file.size() < 8) {
        error = "not a movie: shorter than its header";
        return std::nullopt;
    }
    // The first byte picks the form, 'F' plain or 'C' zlib-compressed; the next two must be 'W'
    // and 'S', and the fourth is the version.
    const bool compressed = file[0] == 'C';
    if ((file[0] != 'F' && file[0] != 'C') || file[1] != 'W' || file[2] != 'S') {
        error = "not a movie: wrong signature";
        return std::nullopt;
    }
    Movie movie;
    movie.version = file[3];
    movie.compressed = compressed;
    // This is the little-endian total length including the 8-byte header. The top byte is widened
    // first so shifting it by 24 cannot overflow int.
    const size_t declared = file[4] | file[5] << 8 | file[6] << 16 | size_t(file[7]) << 24;
    // Checking here, before inflating, keeps the inflated body within maxFileBytes.
    if (declared < 8 || declared > limits.maxFileBytes) {
        error = "the movie's declared length " + std::to_string(declared) + " is out of range";
        return std::nullopt;
    }
    std::vector<uint8_t> inflated;
    std::span<const uint8_t> body = file.subspan(8);
    if (compressed) {
        if (!inflateBody(body, declared - 8, inflated, error)) return std::nullopt;
        body = inflated;
    } else if (body.size() < declared - 8) {
        error =
            "the movie is cut short (" + std::to_string(file.size()) + " of " + std::to_string(declared) + " bytes)";
        return std::nullopt;
    } else {
        // Bytes past the declared length are ignored.
        body = body.first(declared - 8);
    }
    MovieReader reader(limits, error);
    if (!reader.read(body.data(), body.size(), movie)) return std::nullopt;
    return movie;
}

// Applies this matrix first, then o, with points mapping as x' = a x + c y + tx and y' = b x + d y
// + ty. For example, this translating by tx = 5, then o scaling by a = 2, gives m.tx = 10.
Matrix Matrix::then(const Matrix &o) const {
    Matrix m;
    m.a = o.a * a + o.c * b;
    m.b = o.b * a + o.d * b;
    m.c = o.a * c + o.c * d;
    m.d = o.b * c + o.d * d;
    m.tx = o.a * tx + o.c * ty + o.tx;
    m.ty = o.b * tx + o.d * ty + o.ty;
    return m;
}

// Leaves out untouched and returns false when the determinant's size is below 1e-12. For example,
// a = d = 2 and tx = 10 give out.a = 0.5 and out.tx = -5, which maps 10 back to 0.
bool Matrix::invert(Matrix &out) const {
    double det = a * d - b * c;
    if (std::fabs(det) < 1e-12) return false;
    out.a = d / det;
    out.b = -b / det;
    out.c = -c / det;
    out.d = a / det;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

} // namespace moss::swf
