/* The extension object test modules are built on, and the add-test helper, on the simulator. */
#include "ElkDeviceTest.h"

#include <cstring>

namespace elk_testing {
namespace {

// These callbacks fill the hook, list and abort slots of ELKExt_New and ELKExt_AddTest. The hook
// answers 0, the list callback gives no list and the abort callback does nothing, so each test
// sees only what the extension does itself.
XRTBool NoHook(IELKExt *, uint16_t, uint16_t, XRTDWord)
{
    return 0;
}
ELKTestList *NoList(IELKExt *, char *)
{
    return nullptr;
}
void NoAbort(IELKExt *)
{
}

// One size case: the size handed to ELKExt_New, and the object part the allocation is then
// expected to have. A request below sizeof(ELKExtObject) counts only the module's own fields,
// which follow the object; a request of at least that size is the whole body.
struct SizeCase {
    int16_t requested;
    size_t body; /* object part of the allocation, before the table */
};

// Lets gtest name a failing instance by its requested size rather than by its raw bytes.
void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << "size " << c.requested;
}

class ExtSizeTest : public ElkDeviceTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ExtSizeTest, SmallSizesNameOnlyTheModulesOwnFields)
{
    IShell *shell = asModule();
    IELKExt *ext = nullptr;
    ASSERT_TRUE(ELKExt_New(GetParam().requested, 0x123, shell, moduleObject(), &ext, NoList, NoAbort, NoHook));
    const size_t align = sizeof(void *);
    // The vtable sits after the body, at the next pointer boundary. With 8-byte pointers, a
    // 52-byte body puts it at (52 + 7) / 8 * 8 = 56, so the block must be exactly that offset plus
    // sizeof(IELKExtVtbl).
    const size_t tableAt = (GetParam().body + align - 1) / align * align;
    auto block = h.platform().heap().blockInfo(ext);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->size, tableAt + sizeof(IELKExtVtbl));
    // A new extension holds no case, shown as -1.
    EXPECT_EQ(ELKEXT_OBJ(ext)->caseNumber, -1);
    // The object starts with one reference, so this release frees it and reports 0.
    EXPECT_EQ(IELKEXT_Release(ext), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ext, ExtSizeTest,
                         ::testing::Values(SizeCase{0, sizeof(ELKExtObject)}, SizeCase{8, sizeof(ELKExtObject) + 8},
                                           SizeCase{(int16_t)sizeof(ELKExtObject), sizeof(ELKExtObject)},
                                           SizeCase{(int16_t)(sizeof(ELKExtObject) + 52), sizeof(ELKExtObject) + 52}));

// Each of the four calls fails at a different stage: no shell, no place for the result, no display
// component, and no memory. The failures must leave no object behind and must report through the
// diagnostic events counted at the end.
TEST_F(ElkDeviceTest, ConstructionFailuresLeaveNothingBehind)
{
    IShell *shell = asModule();
    const size_t begunBefore = traced("diag_event code=14 "), failedBefore = traced("diag_event code=15 ");
    IELKExt *ext = nullptr;
    EXPECT_FALSE(ELKExt_New(0, 0x123, nullptr, nullptr, &ext, NoList, NoAbort, nullptr));
    EXPECT_FALSE(ELKExt_New(0, 0x123, shell, nullptr, nullptr, NoList, NoAbort, nullptr));
    h.components().remove(XRTCLSID_DISPLAY);
    // ext is first pointed at something non-null, so the check below proves that a failed call
    // writes null back.
    ext = (IELKExt *)&ext;
    EXPECT_FALSE(ELKExt_New(0, 0x123, shell, nullptr, &ext, NoList, NoAbort, nullptr));
    EXPECT_EQ(ext, nullptr);
    // The display is put back so the next call gets past that stage and fails only on the forced
    // allocation failure.
    h.components().add(XRTCLSID_DISPLAY, "display", moss::testing::ElkHarness::realFactory(XRTCLSID_DISPLAY));
    h.failAllocation(1);
    EXPECT_FALSE(ELKExt_New(0, 0x123, shell, nullptr, &ext, NoList, NoAbort, nullptr));
    h.clearAllocationFailure();
    /* 14 on every call, 15 on every failure (the first call has no shell to report through) */
    EXPECT_EQ(traced("diag_event code=14 ") - begunBefore, 4u);
    EXPECT_EQ(traced("diag_event code=15 ") - failedBefore, 4u);
}

TEST_F(ElkDeviceTest, ReleaseOfNoObjectDoesNothing)
{
    IShell *shell = asModule();
    IELKExt *ext = nullptr;
    ASSERT_TRUE(ELKExt_New(0, 0x123, shell, moduleObject(), &ext, NoList, NoAbort, nullptr));
    // Release through the table with a null object is refused with 0 and leaves the real object's
    // count alone. That is why the counts that follow still run 2, 1, 0.
    EXPECT_EQ(ext->pvt->Release(nullptr), 0u);
    EXPECT_EQ(IELKEXT_AddRef(ext), 2u);
    EXPECT_EQ(IELKEXT_Release(ext), 1u);
    EXPECT_EQ(IELKEXT_Release(ext), 0u);
}

TEST_F(ElkDeviceTest, AddTestRefusesBadKindsAndKeepsTheListOnFailure)
{
    asModule();
    ELKTestList *list = (ELKTestList *)XRT_MALLOC(sizeof(ELKTestList));
    ASSERT_EQ(ELKExt_AddTest(list, NoAbort, nullptr, 0, "first", 1, 42), list);
    // Kinds 0 and 13 are accepted elsewhere in this test, while 14 and -1 are refused. A refused
    // add returns null and leaves the list as it was.
    EXPECT_EQ(ELKExt_AddTest(list, NoAbort, nullptr, 14, "bad", 0, 0), nullptr);
    EXPECT_EQ(ELKExt_AddTest(list, NoAbort, nullptr, -1, "bad", 0, 0), nullptr);
    // The next allocation fails, so the add of a valid kind fails too, still without touching the
    // list.
    h.failAllocation(1);
    EXPECT_EQ(ELKExt_AddTest(list, NoAbort, nullptr, 13, "nomem", 0, 0), nullptr);
    h.clearAllocationFailure();
    ASSERT_EQ(list->count, 1);
    EXPECT_STREQ(list->entries[0].name, "first");
    EXPECT_EQ(list->entries[0].repeat, 1);
    EXPECT_EQ(list->entries[0].holdVerdict, 1);
    EXPECT_EQ(list->entries[0].userValue, 42);
    // A 300-character name is stored cut to 127 characters.
    std::string longName(300, 'n');
    ASSERT_EQ(ELKExt_AddTest(list, NoAbort, nullptr, 13, longName.c_str(), 0, 0), list);
    EXPECT_EQ(std::strlen(list->entries[1].name), 127u);
    ELKExt_FreeTestList(list);
}

TEST_F(ElkDeviceTest, ResumeTestPostsToTheRunningElkAppletOrTheKernelOne)
{
    /* A resume record that hands a waiting case to the user-mode applet. */
    script({{"waits", ELK_KIND_AUTO_SAVE_WAIT}});
    // A 40-byte record: four 32-bit values are copied in host byte order at offsets 0, 12, 20 and
    // 32, and byte 30 is set to 3.
    std::string record(40, '\0');
    const uint32_t fields[][2] = {{0, kOwnModule}, {12, 1}, {20, 1}, {32, kUserApplet}};
    for (const auto &f : fields) {
        std::memcpy(&record[f[0]], &f[1], 4);
    }
    record[30] = 3;
    writeFile(ELK_FILE_PREF, record);
    IShell *shell = asModule();
    auto &posted = recordPosts();
    IELKExt *ext = nullptr;
    ASSERT_TRUE(ELKExt_New(0, 0x123, shell, nullptr, &ext, NoList, NoAbort, nullptr));
    // The name and kind set here are what GetCurrentTest reads back.
    IELKEXT_SetCurrentTestName(ext, "case", 4);
    ELKCurrentTest current{};
    IELKEXT_GetCurrentTest(ext, &current);
    EXPECT_STREQ(current.name, "case");
    EXPECT_EQ(current.kind, 4);
    // With no ELK applet running, the case-done event goes to the kernel applet. The extension
    // then forgets its case: empty name, case number -1.
    IELKEXT_ResumeTest(ext);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted[0], std::make_pair(kKernelApplet, (uint16_t)EVT_ELK_CASE_DONE));
    IELKEXT_GetCurrentTest(ext, &current);
    EXPECT_STREQ(current.name, "");
    EXPECT_EQ(ELKEXT_OBJ(ext)->caseNumber, -1);
    /* With the user-mode applet running (its case waits), it is the one told. */
    ASSERT_TRUE(h.start(kKernelApplet, ""));
    h.runUntilIdle();
    ASSERT_TRUE(running(kUserApplet)) << ::testing::PrintToString(debugLines());
    IELKEXT_ResumeTest(ext);
    EXPECT_EQ(posted.back(), std::make_pair(kUserApplet, (uint16_t)EVT_ELK_CASE_DONE));
    IELKEXT_Release(ext);
}

TEST_F(ElkDeviceTest, PromptWithoutMemoryAnswersAtOnce)
{
    IShell *shell = asModule();
    IELKExt *ext = nullptr;
    ASSERT_TRUE(ELKExt_New(0, 0x123, shell, nullptr, &ext, NoList, NoAbort, nullptr));
    // The callback is a lambda with no captures, so it converts to a plain function pointer; it
    // can reach a static vector but no local.
    static std::vector<int32_t> answers;
    answers.clear();
    // The prompt's allocation fails, so instead of posting anything the callback is answered at
    // once with -1.
    h.failAllocation(1);
    IELKEXT_Prompt(ext, "T", "Q", "A:B", [](void *, int32_t b) { answers.push_back(b); });
    h.clearAllocationFailure();
    EXPECT_EQ(answers, std::vector<int32_t>{-1});
    IELKEXT_Release(ext);
}

TEST_F(ElkDeviceTest, WriteDebugAppendsOnlyToAnExistingFile)
{
    IShell *shell = asModule();
    IELKExt *ext = nullptr;
    ASSERT_TRUE(ELKExt_New(0, 0x123, shell, nullptr, &ext, NoList, NoAbort, nullptr));
    // No debug file exists yet, so this line is dropped and no file is created.
    IELKEXT_WriteDebug(ext, "lost");
    EXPECT_FALSE(exists(ELK_FILE_DEBUG));
    writeFile(ELK_FILE_DEBUG, "");
    IELKEXT_WriteDebug(ext, "kept");
    // A null text adds nothing, so only "kept" ends up in the file.
    IELKEXT_WriteDebug(ext, nullptr);
    EXPECT_EQ(debugLines(), std::vector<std::string>{"kept"});
    IELKEXT_Release(ext);
}

} // namespace
} // namespace elk_testing
