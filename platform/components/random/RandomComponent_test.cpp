// The random source: the same seed gives the same bytes, from the object and from random_fill alike.
#include "testing/TestDevice.h"

#include <xrt/IRandom.h>

#include <gtest/gtest.h>

#include <vector>

namespace moss {
namespace {

// Boots a fresh device with the given seed and returns 64 bytes drawn through the random object.
// Along the way it checks that a null buffer or a negative size is rejected with XRT_EBADPARM.
std::vector<uint8_t> drawFromObject(uint32_t seed) {
    testing::FixtureDevice device;
    auto options = testing::testOptions(device.root());
    options.randomSeed = seed;
    auto booted = testing::boot(options);
    IShell *shell = booted->platform->module("hello")->shell();
    IRandom *random = nullptr;
    EXPECT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_RANDOM, &random), XRT_SUCCESS);
    std::vector<uint8_t> bytes(64);
    // If creation failed, the EXPECT above has already recorded it, and the zero-filled buffer is
    // returned so the callers still have something to compare.
    if (!random) return bytes;
    EXPECT_EQ(IRANDOM_FillBuffer(random, bytes.data(), 64), XRT_SUCCESS);
    EXPECT_EQ(IRANDOM_FillBuffer(random, nullptr, 4), XRT_EBADPARM);
    EXPECT_EQ(IRANDOM_FillBuffer(random, bytes.data(), -1), XRT_EBADPARM);
    IRANDOM_Release(random);
    return bytes;
}

TEST(RandomSource, SameSeedRepeatsAndAnotherSeedDiffers) {
    EXPECT_EQ(drawFromObject(7), drawFromObject(7));
    EXPECT_NE(drawFromObject(7), drawFromObject(8));
}

// A boot with seed 7 filled through random_fill must give the same 64 bytes as a separate boot
// with seed 7 drawn through the object, which shows both paths draw from the same generator
// starting from the same state.
TEST(RandomSource, ObjectAndHelperTableDrawFromOneGenerator) {
    testing::FixtureDevice device;
    auto options = testing::testOptions(device.root());
    options.randomSeed = 7;
    auto booted = testing::boot(options);
    std::vector<uint8_t> bytes(64);
    booted->platform->helpers()->random_fill(bytes.data(), 64);
    EXPECT_EQ(bytes, drawFromObject(7));
}

} // namespace
} // namespace moss
