// msgfoldertests on a message store that holds a legal folder chain deeper than any fixed limit:
// its clean-up walk empties the store however deep the folders nest, so every case passes, and
// passes again on the next run.
#include "ShellCommand.h"
#include "testing/TestDevice.h"

#include <pim/IMessageStore.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(DeepFolders, TheCleanUpWalkEmptiesAChainSeventyFoldersDeep)
{
    moss::testing::TempDir dir;
    const fs::path device = dir.path() / "device";
    fs::create_directories(device);
    fs::copy(fs::path(MOSS_DEVICE_DIR) / "msgfoldertests", device / "msgfoldertests", fs::copy_options::recursive);
    {
        auto booted = moss::testing::boot(moss::testing::testOptions(device));
        void *made = nullptr;
        ASSERT_EQ(booted->platform->createInstance(pim_XRTCLSID_CMessageStore, nullptr, &made), XRT_SUCCESS);
        auto *store = static_cast<IMessageStore *>(made);
        uint32_t parent = 2; // INBOX
        for (int depth = 1; depth <= 70; ++depth) {
            const std::string attributes =
                "name=Deep" + std::to_string(depth) + ";parentID=" + std::to_string(parent) + ";flags=;";
            uint32_t id = 0;
            ASSERT_EQ(pim_IMessageStore_AddFolder(store, attributes.c_str(), &id), XRT_SUCCESS) << depth;
            parent = id;
        }
        IMessageStore_Release(store);
    }
    for (int round = 0; round < 2; ++round) {
        const auto run = e2e::runShellCommand(std::string(MOSSIM_PATH) + " rdx msgfoldertests --device '" +
                                              device.string() + "' 2>&1");
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find("7 passed, 0 failed"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Recursion with Folder"), std::string::npos) << run.out;
    }
}

} // namespace
