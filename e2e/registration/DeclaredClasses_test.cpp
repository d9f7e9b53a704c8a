// Registration: each deliverable staged on the device (every module folder whose module
// information names a loadable kind, found by walking the device, so new deliverables are checked
// without being listed here) creates every class its module information declares, and unloads
// without leaving a block behind. A class declared but not answered by the code, or answered under
// another ID, shows up here rather than as a "class not supported" in the middle of a run.
#include "testing/ElkHarness.h"

#include "core/MifParser.h"

#include <xrt/XRTBase.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using moss::testing::ElkHarness;

// Module folders of the staged device whose code is loaded (not served by the platform itself).
std::vector<std::string> Deliverables()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(MOSS_DEVICE_DIR, ec)) {
        const std::string name = entry.path().filename().string();
        const fs::path mif = entry.path() / (name + ".mif");
        if (!entry.is_directory(ec) || !fs::exists(mif, ec)) continue;
        moss::ParseError error;
        auto parsed = moss::parseResourceFile(mif, error);
        if (parsed && parsed->kind != "builtin") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DeclaredClasses : public ::testing::TestWithParam<std::string> {};

TEST_P(DeclaredClasses, EveryDeclaredClassIsAnsweredByTheModule)
{
    const std::string name = GetParam();
    ElkHarness h(Deliverables()); // all of them: a deliverable may reach another by class ID
    moss::Platform &platform = h.platform();
    const moss::ModuleInfo *info = platform.catalog().byName(name);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->mif.classes.empty()) << name << " declares no class";
    for (const moss::DeclaredClass &c : info->mif.classes) {
        void *obj = nullptr;
        const XRTResult r = platform.createInstance(c.clsId, nullptr, &obj);
        char id[16];
        std::snprintf(id, sizeof id, "0x%08X", c.clsId);
        EXPECT_EQ(r, XRT_SUCCESS) << name << " declares " << id << " (" << c.name << ") but does not create it";
        EXPECT_EQ(obj != nullptr, r == XRT_SUCCESS) << name << " " << id;
        if (obj) {
            moss::CallScope scope(platform, platform.module(name));
            IBASE_Release(obj);
        }
    }
    auto leaks = h.shutDown();
    EXPECT_TRUE(leaks.empty()) << ElkHarness::describe(leaks);
}

INSTANTIATE_TEST_SUITE_P(StagedDevice, DeclaredClasses, ::testing::ValuesIn(Deliverables()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string n = info.param;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

} // namespace
