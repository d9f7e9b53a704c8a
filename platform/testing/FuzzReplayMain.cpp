// A plain main for a fuzz target: feeds LLVMFuzzerTestOneInput every input named on the command
// line, once each, the way libFuzzer replays a corpus, so that a corpus (its seeds and every input
// that ever broke a parser) is a regression test in builds without libFuzzer. An argument is a
// file or a folder whose files are taken in name order, so a run repeats exactly.
//
//   swf_fuzz_replay platform/components/flash/fuzz/swf-corpus
//
// Exit 0 when every input went through; an input that makes the target crash or abort ends the
// program there (the input's name is printed before it runs). Exit 1 when a corpus folder is
// missing or holds no input: a replay of nothing proves nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

namespace fs = std::filesystem;

bool readInput(const fs::path &file, std::vector<uint8_t> &bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path named = argv[i];
        std::error_code ec;
        if (fs::is_regular_file(named, ec)) {
            inputs.push_back(named);
            continue;
        }
        if (!fs::is_directory(named, ec)) {
            std::fprintf(stderr, "fuzz replay: %s is neither a file nor a folder\n", named.c_str());
            return 1;
        }
        std::vector<fs::path> files;
        for (const auto &entry : fs::directory_iterator(named, ec))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            std::fprintf(stderr, "fuzz replay: %s holds no input\n", named.c_str());
            return 1;
        }
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    std::vector<uint8_t> bytes;
    for (const fs::path &input : inputs) {
        if (!readInput(input, bytes)) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", input.c_str());
            return 1;
        }
        std::printf("replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("fuzz replay: %zu inputs, each went through\n", inputs.size());
    return 0;
}
