// The registry: entries from the device's module information files, walked in order.
#include "testing/TestDevice.h"

#include <xrt/IRegistry.h>

#include <gtest/gtest.h>

namespace moss {
namespace {

// Collects each entry the walk sees; stopAfter bounds how many entries it takes before it asks the
// walk to stop.
struct Walk {
    std::vector<std::pair<std::string, XRTClsId>> seen;
    size_t stopAfter = 100;
};

XRTBool collect(void *ctx, const XRTRegistryEntry *e) {
    auto *w = static_cast<Walk *>(ctx);
    w->seen.emplace_back(e->name, e->clsId);
    // Returning false stops the enumeration: with stopAfter 1, the first entry makes the size 1,
    // which is not less than 1, so it returns false.
    return w->seen.size() < w->stopAfter;
}

TEST(Registry, WalksEveryModulesEntriesInModuleThenFileOrder) {
    testing::FixtureDevice device;
    // The alpha module's file publishes three entries; the fourth expected entry is published by
    // another module on the fixture device and comes after alpha's.
    testing::writeFile(device.root() / "alpha" / "alpha.mif",
                       "registry \"elk:Zeta\" 0x10\nregistry \"elk:alpha\" 0x11\nregistry \"other\" 0x12 \"v\"\n");
    auto booted = testing::boot(testing::testOptions(device.root()));
    IShell *shell = booted->platform->module("hello")->shell();
    IRegistry *reg = nullptr;
    ASSERT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_REGISTRY, &reg), XRT_SUCCESS);

    Walk all;
    EXPECT_EQ(IREGISTRY_Enumerate(reg, collect, &all), XRT_SUCCESS);
    // Entries keep file order inside a module and are not sorted, so elk:Zeta comes before
    // elk:alpha.
    std::vector<std::pair<std::string, XRTClsId>> expected{
        {"elk:Zeta", 0x10}, {"elk:alpha", 0x11}, {"other", 0x12}, {"elk:Hello", 0x0F000001}};
    EXPECT_EQ(all.seen, expected);
    EXPECT_EQ(IREGISTRY_Count(reg), 4u);

    Walk first;
    first.stopAfter = 1;
    IREGISTRY_Enumerate(reg, collect, &first);
    EXPECT_EQ(first.seen.size(), 1u);

    XRTClsId cls = 0;
    EXPECT_EQ(IREGISTRY_Find(reg, "elk:alpha", &cls), XRT_SUCCESS);
    EXPECT_EQ(cls, 0x11u);
    // Name lookup is exact and case-sensitive.
    EXPECT_EQ(IREGISTRY_Find(reg, "elk:ALPHA", &cls), XRT_EFAILED);
    EXPECT_EQ(IREGISTRY_Enumerate(reg, nullptr, nullptr), XRT_EBADPARM);
    IREGISTRY_Release(reg);
}

} // namespace
} // namespace moss
