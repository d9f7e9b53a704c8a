// The ARM device image of contacttests: its form, read from the program headers, the dynamic
// segment and the relocations; and a run of it by the ARM loader under qemu-arm.
#include "DeviceImage.h"
#include "ShellCommand.h"

#include <mod/ModImportNames.h>

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using namespace moss::deviceimage;

// The macro turns each name in MOD_IMPORT_NAMES into a string literal followed by a comma, so
// kImports lists the imports in the list's own order. Both the form check and the undefined-symbol
// comparison below use it as the expected import set.
#define IMPORT_NAME(name) #name,
const std::vector<std::string> kImports = {MOD_IMPORT_NAMES(IMPORT_NAME)};
#undef IMPORT_NAME

// Reads the whole file named by DEVICE_IMAGE as raw bytes. An unreadable file gives an empty
// vector rather than an error, which HasTheDeviceForm rejects with its emptiness assertion.
std::vector<uint8_t> readImage()
{
    std::ifstream in(DEVICE_IMAGE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The image path is fixed when the build is configured. When no image could be built, each test
// that needs one skips instead of failing.
#define SKIP_WITHOUT_IMAGE()                                                                                           \
    if (std::string(DEVICE_IMAGE).empty())                                                                             \
    GTEST_SKIP() << "no ARM cross compiler (arm-linux-gnueabi-gcc/g++) at configure time; "                            \
                    "scripts/setup.sh installs gcc-arm-linux-gnueabi and g++-arm-linux-gnueabi"

// Beyond the problem list, pins the exact layout: no section headers, one loadable segment and one
// dynamic segment. The undefined symbols, in the order the reader lists them, must equal the
// import names sorted, so an extra, missing or repeated import fails.
TEST(DeviceImage, HasTheDeviceForm)
{
    SKIP_WITHOUT_IMAGE();
    auto bytes = readImage();
    ASSERT_FALSE(bytes.empty()) << DEVICE_IMAGE;
    std::string error;
    auto form = readDeviceImage(bytes, error);
    ASSERT_TRUE(form) << error;
    EXPECT_EQ(formProblems(*form, kImports, "IMod_New"), std::vector<std::string>{});
    EXPECT_EQ(form->sectionHeaderCount, 0);
    EXPECT_EQ(form->loadSegments, 1);
    EXPECT_EQ(form->dynamicSegments, 1);
    std::vector<std::string> undefined;
    for (const auto &s : form->symbols)
        if (!s.defined) undefined.push_back(s.name);
    std::vector<std::string> sorted = kImports;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(undefined, sorted);
}

// The checker itself must see a departure: each mutation of the real image is one.
TEST(DeviceImage, FormCheckSeesDepartures)
{
    SKIP_WITHOUT_IMAGE();
    const auto original = readImage();
    std::string error;
    auto form = readDeviceImage(original, error);
    ASSERT_TRUE(form) << error;
    // Keeps the offset of the last R_ARM_ABS32 relocation. Zero means there was none, and the
    // assertion stops the test then, because the "does not hold 0" mutation needs such a slot to
    // write into.
    uint32_t slot = 0;
    for (const auto &r : form->relocations)
        if (r.type == R_ARM_ABS32) slot = r.offset;
    ASSERT_NE(slot, 0u);
    struct Mutation {
        const char *problem;
        std::function<void(std::vector<uint8_t> &)> apply;
    } mutations[] = {
        {"not a 32-bit little-endian ARM image", [](auto &b) { b[offsetof(Elf32_Ehdr, e_machine)] = EM_386; }},
        {"has section headers", [](auto &b) { b[offsetof(Elf32_Ehdr, e_shnum)] = 1; }},
        {"is not IMod_New", [](auto &b) { b[offsetof(Elf32_Ehdr, e_entry)] ^= 4; }},
        {"does not hold 0",
         [&](auto &b) {
             // The slot's file offset: the single loadable segment starts at file offset 0 here.
             Elf32_Phdr ph;
             Elf32_Ehdr eh;
             std::memcpy(&eh, b.data(), sizeof eh);
             std::memcpy(&ph, b.data() + eh.e_phoff, sizeof ph);
             // Maps the slot's address to a file byte through the first program header: file
             // offset = p_offset + (address - p_vaddr). For example, p_offset 0, p_vaddr 0 and a
             // slot at 0x200 give file byte 0x200. Writing 1 there makes the slot's stored value
             // nonzero.
             b[ph.p_offset + (slot - ph.p_vaddr)] = 1;
         }},
    };
    // Each mutation works on a fresh copy, so exactly one departure is present. The reader must
    // still accept the bytes, and some problem text must contain the mutation's phrase as a
    // substring.
    for (const auto &m : mutations) {
        auto bytes = original;
        m.apply(bytes);
        auto mutated = readDeviceImage(bytes, error);
        ASSERT_TRUE(mutated) << error;
        auto problems = formProblems(*mutated, kImports, "IMod_New");
        bool seen = std::any_of(problems.begin(), problems.end(),
                                [&](const std::string &p) { return p.find(m.problem) != std::string::npos; });
        EXPECT_TRUE(seen) << m.problem;
    }
    // Twenty bytes is shorter than an Elf32_Ehdr (52 bytes), so the reader must refuse the image
    // outright rather than report problems.
    auto truncated = std::vector<uint8_t>(original.begin(), original.begin() + 20);
    EXPECT_FALSE(readDeviceImage(truncated, error));
}

// A loader reads images it did not make: damaged copies of the real one never crash the reader or
// the finishing step.
TEST(DeviceImage, DamagedImagesAreRefusedOrReadSafely)
{
    SKIP_WITHOUT_IMAGE();
    const auto original = readImage();
    // The fixed seed makes the 2000 damaged images the same on every run, so any crash reproduces.
    std::mt19937 random(29);
    for (int round = 0; round < 2000; ++round) {
        auto bytes = original;
        // Each round changes between 1 and 8 bytes, each set to a random value.
        for (int n = 1 + static_cast<int>(random() % 8); n > 0; --n) {
            // Headers and tables sit at the front: damage there most of the time.
            size_t at = random() % (random() % 4 ? std::min<size_t>(bytes.size(), 2048) : bytes.size());
            bytes[at] = static_cast<uint8_t>(random());
        }
        // One round in eight also cuts the image to a random length below its size, which can be
        // zero.
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        std::string error;
        // Nothing is asserted. A round passes as long as reading, checking and finishing all
        // return, whatever they report.
        auto form = readDeviceImage(bytes, error);
        if (form) formProblems(*form, kImports, "IMod_New");
        finalizeDeviceImage(bytes, error);
    }
}

TEST(DeviceImage, LoaderRunsItUnderQemu)
{
    SKIP_WITHOUT_IMAGE();
    if (std::string(QEMU_ARM).empty() || std::string(ARM_LOADER).empty())
        GTEST_SKIP() << "qemu-arm is not installed; scripts/setup.sh installs qemu-user";
    // Runs the loader under qemu-arm on the image with a class argument. The 2>&1 folds error
    // output into run.out, so the searches see messages from both streams. Success means exit 0, a
    // report of 16 imports bound by name, and the name appearing on a line of its own.
    auto run = e2e::runShellCommand(std::string(QEMU_ARM) + " " + ARM_LOADER + " " + DEVICE_IMAGE + " 0x0108D5CE 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("16 imports bound by name"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nRDXContactStoreTest\n"), std::string::npos) << run.out;
    // A class the image does not create must make the loader exit with 1 and report the answer 3
    // for that class.
    run = e2e::runShellCommand(std::string(QEMU_ARM) + " " + ARM_LOADER + " " + DEVICE_IMAGE + " 0x01234567 2>&1");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("creating class 0x01234567 answered 3"), std::string::npos) << run.out;
}

} // namespace
