// Fuzz target: any bytes must read into a movie or a clear error, and a movie read must play and
// draw without fault. Its corpus (fuzz/swf-corpus/) replays in every build (ctest -R
// fuzz_replay.swf); scripts/fuzz.sh fuzzes it.
#include "SwfPlayback.h"
#include "SwfReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string error;
    moss::swf::ReadLimits limits;
    limits.maxFileBytes = 1u << 20;
    auto movie = moss::swf::readMovie({data, size}, error, limits);
    if (!movie) return 0;
    moss::swf::Playback playback(std::move(*movie));
    std::vector<uint32_t> pixels;
    playback.render(32, 32, pixels);
    bool changed = false;
    playback.pointer(moss::swf::PointerKind::Down, 5, 5, changed);
    playback.pointer(moss::swf::PointerKind::Up, 5, 5, changed); // a button's release actions
    playback.advance();
    playback.render(16, 16, pixels);
    return 0;
}
