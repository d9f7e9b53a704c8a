// Fuzz target: input scripts are written by hand and by the recorder, so any text must read into
// actions or a clear error with its line, and every action read must write back (formatAction, as
// the recorder writes it) to a line that reads as the same action. Its corpus
// (fuzz/inputscript-corpus/) replays in every build (ctest -R fuzz_replay.inputscript);
// scripts/fuzz.sh fuzzes it.
#include "input/InputScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char *what, const std::string &line) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, line.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace moss::input;
    const ParsedScript script = parseScript(std::string_view(reinterpret_cast<const char *>(data), size));
    if (script.error && (script.error->line < 1 || script.error->message.empty()))
        fail("an error without its line", "");
    for (const InputAction &action : script.actions) {
        const std::string written = formatAction(action);
        std::optional<ScriptError> error;
        const std::optional<InputAction> again = parseAction(written, action.line, error);
        if (!again) fail("a written action does not read back", written);
        if (formatAction(*again) != written) fail("a written action reads back as another", written);
    }
    return 0;
}
