// The device form of a newer-kind module: a 32-bit little-endian ARM image with no section headers,
// one loadable and one dynamic segment, whose imports are undefined dynamic symbols sorted by name,
// each bound through one absolute relocation on a zero word (its import slot), every other
// relocation relative to the load base.
//
// readDeviceImage reads that form through the program headers and the dynamic segment only (the
// way a device loader sees the image); finalizeDeviceImage turns the linker's output into the form
// (symbols sorted, hash table rebuilt, section headers dropped).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moss::deviceimage {

struct DynamicSymbol {
    std::string name;
    uint32_t value = 0;
    bool defined = false;
    bool global = false;
};

struct Relocation {
    uint32_t offset = 0; // image address of the patched word
    uint32_t type = 0;   // R_ARM_ABS32 (2), R_ARM_RELATIVE (23), ...
    std::string symbol;  // empty for none
    uint32_t word = 0;   // what the image holds there before relocation
};

struct ImageForm {
    bool elf32 = false, littleEndian = false, arm = false;
    uint16_t type = 0; // ET_DYN for a position-independent image
    uint32_t entry = 0;
    uint16_t sectionHeaderCount = 0;
    uint32_t sectionHeaderOffset = 0;
    int loadSegments = 0, dynamicSegments = 0, otherSegments = 0;
    std::vector<DynamicSymbol> symbols; // dynamic symbol table in order, without the null entry
    std::vector<Relocation> relocations;
};

std::optional<ImageForm> readDeviceImage(const std::vector<uint8_t> &image, std::string &error);

// In place; false with a reason when the input is not an image this can finish.
bool finalizeDeviceImage(std::vector<uint8_t> &image, std::string &error);

// Everything in `form` that departs from the device form for the given import names (empty when it
// is right), e.g. "relocation at 0x1234: type 21".
std::vector<std::string> formProblems(const ImageForm &form, const std::vector<std::string> &imports,
                                      const std::string &entrySymbol);

} // namespace moss::deviceimage
