// Fuzz target: suite files sit on the device beside each deliverable and are edited by hand, so any
// text must read into a suite or a clear error naming the file and line, never a crash; a suite read
// always has a runner command. Its corpus (fuzz/suite-corpus/) replays in every build
// (ctest -R fuzz_replay.suite); scripts/fuzz.sh fuzzes it.
#include "runners/SuiteFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string error;
    const auto suite = moss::runners::parseSuiteFile("fuzzed", text, error);
    if (!suite && error.empty()) {
        std::fprintf(stderr, "refused without a reason\n");
        std::abort();
    }
    if (suite && suite->command.empty()) {
        std::fprintf(stderr, "read without a runner command\n");
        std::abort();
    }
    return 0;
}
