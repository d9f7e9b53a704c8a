// Fuzz target: the result log's reader meets logs cut short by a restart, written by older
// versions or edited by hand, so any text must read into sessions and case outcomes without a
// crash, and a text escaped for a record stays on its line and unescapes to itself. Its corpus (fuzz/elklog-corpus/)
// replays in every build (ctest -R fuzz_replay.elklog); scripts/fuzz.sh fuzzes it.
#include "components/elklog/LogDocument.h"
#include "components/elklog/LogFormat.h"
#include "components/elklog/LogSummary.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace moss::elklog;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const LogDocument document = parseLog(text);
    (void)latestOutcomes(document);
    (void)splitSessions(text);
    const std::string escaped = escapeText(text);
    if (escaped.find_first_of("\r\n") != std::string::npos) {
        std::fprintf(stderr, "an escaped text spans lines\n");
        std::abort();
    }
    if (unescapeText(escaped) != text) {
        std::fprintf(stderr, "an escaped text does not unescape to itself\n");
        std::abort();
    }
    return 0;
}
