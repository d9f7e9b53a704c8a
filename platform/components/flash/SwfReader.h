// Reads a movie file (uncompressed "FWS" or zlib-compressed "CWS") into a Movie. The subset read
// is listed in swf-format.md; tags outside it are skipped. Every read is bounded: the limits below
// turn a hostile file into a clear error instead of unbounded memory or time.
#pragma once

#include "SwfMovie.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace moss::swf {

struct ReadLimits {
    size_t maxFileBytes = 16u << 20;       // the whole movie, after decompression
    size_t maxSegmentsPerShape = 1u << 16; // after curves are flattened
    size_t maxSegmentsTotal = 1u << 18;
    size_t maxFrames = 1u << 14;
    size_t maxChanges = 1u << 16; // display-list changes over all frames
};

std::optional<Movie> readMovie(std::span<const uint8_t> file, std::string &error, const ReadLimits &limits = {});

} // namespace moss::swf
