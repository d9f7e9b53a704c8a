// Fuzz target: any bytes must read into objects or a clear error, the same whether they are fed
// whole or in two pieces; every object read must write back to text that reads again to one object
// that writes the same text (the writer's output is a fixed point of reading and writing). Its corpus
// (fuzz/vobject-corpus/) replays in every build (ctest -R fuzz_replay.vobject); scripts/fuzz.sh
// fuzzes it.
#include "components/vobject/DocumentParser.h"
#include "components/vobject/Writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void fail(const char *what, const std::string &first, const std::string &second) {
    std::fprintf(stderr, "%s\n--- written first:\n%s\n--- then:\n%s\n", what, first.c_str(), second.c_str());
    std::abort();
}

} // namespace

std::vector<std::string> readAndWrite(std::string_view input, size_t split) {
    moss::vobject::DocumentParser parser;
    parser.feed(input.substr(0, split));
    parser.feed(input.substr(split));
    parser.finish();
    std::vector<std::string> written;
    for (const auto &object : parser.objects()) written.push_back(moss::vobject::writeObject(*object));
    return written;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> whole = readAndWrite(input, size);
    if (readAndWrite(input, size * 7 / 13) != whole) fail("fed in two pieces, the input reads otherwise", "", "");
    for (const std::string &written : whole) {
        moss::vobject::DocumentParser again;
        if (again.feed(written) != XRT_SUCCESS || again.finish() != XRT_SUCCESS)
            fail("the written text does not read again", written, "");
        if (again.objects().size() != 1) fail("the written text reads as another number of objects", written, "");
        const std::string rewritten = moss::vobject::writeObject(*again.objects().front());
        if (rewritten != written) fail("the text read back writes differently", written, rewritten);
    }
    return 0;
}
