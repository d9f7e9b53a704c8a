// Fuzz target: module information files (doc/mif-format.md) are written by hand beside every
// module, so any text must read into a resource file or a clear error naming its line, never a
// crash. Its corpus (fuzz/mif-corpus/) replays in every build (ctest -R fuzz_replay.mif);
// scripts/fuzz.sh fuzzes it.
#include "core/MifParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    moss::ParseError error;
    const auto parsed = moss::parseResourceText(text, "fuzz.mif", error);
    if (!parsed && error.message.rfind("fuzz.mif:", 0) != 0) {
        std::fprintf(stderr, "refused without saying where: \"%s\"\n", error.message.c_str());
        std::abort();
    }
    return 0;
}
