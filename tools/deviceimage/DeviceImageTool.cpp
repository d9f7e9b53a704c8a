// moss-device-image: finishes and checks device images of newer-kind modules.
//
//   moss-device-image finalize IN OUT   the linker's output made into the device form
//   moss-device-image check FILE        prints the form (segments, entry, symbols, relocations) and
//                                       every departure from it; exit 1 when there is one
// Exit 2 on a usage error or an unreadable file.
#include "DeviceImage.h"

#include <mod/ModImportNames.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// For each name that MOD_IMPORT_NAMES applies this macro to, it yields the quoted name and a
// comma, so kImports lists the import names in the macro's order.
#define IMPORT_NAME(name) #name,
// formProblems compares the image's undefined dynamic symbols against this list when checking.
const std::vector<std::string> kImports = {MOD_IMPORT_NAMES(IMPORT_NAME)};
#undef IMPORT_NAME

bool readFile(const char *path, std::vector<uint8_t> &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // An empty file still counts as read and gives an empty buffer; judging the bytes is left to
    // finalize or check.
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: moss-device-image finalize IN OUT | check FILE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Only the minimum count is checked before the file is read; each command checks its exact
    // count below, and a mismatch falls through to the usage message at the end.
    if (argc < 3) return usage();
    const std::string command = argv[1];
    std::vector<uint8_t> image;
    if (!readFile(argv[2], image)) {
        std::fprintf(stderr, "moss-device-image: cannot read %s\n", argv[2]);
        return 2;
    }
    std::string error;
    // The image is rewritten in memory, and OUT is opened only after finalizing succeeded, so a
    // refused input leaves OUT untouched.
    if (command == "finalize" && argc == 4) {
        if (!moss::deviceimage::finalizeDeviceImage(image, error)) {
            std::fprintf(stderr, "moss-device-image: %s: %s\n", argv[2], error.c_str());
            return 2;
        }
        std::ofstream out(argv[3], std::ios::binary);
        out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
        // The stream state after the write also covers a file that could not be opened, because
        // writing to an unopened stream fails.
        if (!out) {
            std::fprintf(stderr, "moss-device-image: cannot write %s\n", argv[3]);
            return 2;
        }
        return 0;
    }
    if (command == "check" && argc == 3) {
        auto form = moss::deviceimage::readDeviceImage(image, error);
        if (!form) {
            std::fprintf(stderr, "moss-device-image: %s: %s\n", argv[2], error.c_str());
            return 2;
        }
        std::printf("segments: %d loadable, %d dynamic, %d other; section headers: %d; entry 0x%x\n",
                    form->loadSegments, form->dynamicSegments, form->otherSegments, form->sectionHeaderCount,
                    form->entry);
        for (const auto &s : form->symbols)
            std::printf("symbol %-34s %s 0x%x\n", s.name.c_str(), s.defined ? "defined  " : "undefined", s.value);
        for (const auto &r : form->relocations)
            std::printf("reloc 0x%06x type %2u %s\n", r.offset, r.type, r.symbol.c_str());
        // "IMod_New" is the symbol formProblems expects the entry point to be.
        auto problems = moss::deviceimage::formProblems(*form, kImports, "IMod_New");
        for (const auto &p : problems)
            std::printf("problem: %s\n", p.c_str());
        // Exit 1 means the image was readable but departs from the device form; reading failures
        // exit 2 above.
        return problems.empty() ? 0 : 1;
    }
    return usage();
}
