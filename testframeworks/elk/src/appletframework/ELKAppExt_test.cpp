/* The extension object test modules are built on, and the add-test helper. */
#include "ElkTestSupport.h"

namespace elk_testing {
namespace {

XRTBool NoHook(IELKExt *, uint16_t, uint16_t, XRTDWord) { return 0; }
ELKTestList *NoList(IELKExt *, char *) { return nullptr; }
void NoAbort(IELKExt *) {}

struct SizeCase {
    int16_t requested;
    size_t body; /* object part of the allocation, before the table */
};

void PrintTo(const SizeCase &c, std::ostream *os) { *os << "size " << c.requested; }

class ExtSizeTest : public ElkTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ExtSizeTest, SmallSizesNameOnlyTheModulesOwnFields)
{
    IELKExt *ext = nullptr;
    ASSERT_TRUE(ELKExt_New(GetParam().requested, 0x123, p.shell(), p.module(), &ext, NoList, NoAbort, NoHook));
    const size_t align = sizeof(void *);
    const size_t tableAt = (GetParam().body + align - 1) / align * align;
    EXPECT_EQ(p.blockSize(ext), tableAt + sizeof(IELKExtVtbl));
    EXPECT_EQ(ELKEXT_OBJ(ext)->caseNumber, -1);
    EXPECT_EQ(IELKEXT_Release(ext), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ext, ExtSizeTest,
                         ::testing::Values(SizeCase{0, sizeof(ELKExtObject)},
                                           SizeCase{8, sizeof(ELKExtObject) + 8},
                                           SizeCase{(int16_t)sizeof(ELKExtObject), sizeof(ELKExtObject)},
                                           SizeCase{(int16_t)(sizeof(ELKExtObject) + 52), sizeof(ELKExtObject) + 52}));

TEST_F(ElkTest, ConstructionFailuresLeaveNothingBehind)
{
    IELKExt *ext = nullptr;
    EXPECT_FALSE(ELKExt_New(0, 0x123, nullptr, nullptr, &ext, NoList, NoAbort, nullptr));
    EXPECT_FALSE(ELKExt_New(0, 0x123, p.shell(), nullptr, nullptr, NoList, NoAbort, nullptr));
    p.refuseClasses.insert(XRTCLSID_DISPLAY);
    ext = (IELKExt *)&ext;
    EXPECT_FALSE(ELKExt_New(0, 0x123, p.shell(), nullptr, &ext, NoList, NoAbort, nullptr));
    EXPECT_EQ(ext, nullptr);
    p.refuseClasses.clear();
    p.failAllocAfter = p.allocations();
    EXPECT_FALSE(ELKExt_New(0, 0x123, p.shell(), nullptr, &ext, NoList, NoAbort, nullptr));
    p.failAllocAfter = -1;
    /* 14 on every call, 15 on every failure */
    int begun = 0, failed = 0;
    for (auto &[code, cls, value] : p.diags) {
        begun += code == 14;
        failed += code == 15;
    }
    EXPECT_EQ(begun, 4);
    EXPECT_EQ(failed, 4);
}

TEST_F(ElkTest, ReleaseOfNoObjectDoesNothing)
{
    IELKExt *ext = nullptr;
    ASSERT_TRUE(ELKExt_New(0, 0x123, p.shell(), p.module(), &ext, NoList, NoAbort, nullptr));
    EXPECT_EQ(ext->pvt->Release(nullptr), 0u);
    EXPECT_EQ(IELKEXT_AddRef(ext), 2u);
    EXPECT_EQ(IELKEXT_Release(ext), 1u);
    EXPECT_EQ(IELKEXT_Release(ext), 0u);
}

TEST_F(ElkTest, AddTestRefusesBadKindsAndKeepsTheListOnFailure)
{
    ELKTestList *list = (ELKTestList *)XRT_MALLOC(sizeof(ELKTestList));
    ASSERT_EQ(ELKExt_AddTest(list, NoAbort, nullptr, 0, "first", 1, 42), list);
    EXPECT_EQ(ELKExt_AddTest(list, NoAbort, nullptr, 14, "bad", 0, 0), nullptr);
    EXPECT_EQ(ELKExt_AddTest(list, NoAbort, nullptr, -1, "bad", 0, 0), nullptr);
    p.failAllocAfter = p.allocations();
    EXPECT_EQ(ELKExt_AddTest(list, NoAbort, nullptr, 13, "nomem", 0, 0), nullptr);
    p.failAllocAfter = -1;
    ASSERT_EQ(list->count, 1);
    EXPECT_STREQ(list->entries[0].name, "first");
    EXPECT_EQ(list->entries[0].repeat, 1);
    EXPECT_EQ(list->entries[0].holdVerdict, 1);
    EXPECT_EQ(list->entries[0].userValue, 42);
    std::string longName(300, 'n');
    ASSERT_EQ(ELKExt_AddTest(list, NoAbort, nullptr, 13, longName.c_str(), 0, 0), list);
    EXPECT_EQ(std::strlen(list->entries[1].name), 127u);
    ELKExt_FreeTestList(list);
}

TEST_F(ElkTest, ResumeTestPostsToTheRunningElkAppletOrTheKernelOne)
{
    IELKExt *ext = nullptr;
    ASSERT_TRUE(ELKExt_New(0, 0x123, p.shell(), nullptr, &ext, NoList, NoAbort, nullptr));
    IELKEXT_SetCurrentTestName(ext, "case", 4);
    ELKCurrentTest current{};
    IELKEXT_GetCurrentTest(ext, &current);
    EXPECT_STREQ(current.name, "case");
    EXPECT_EQ(current.kind, 4);
    IELKEXT_ResumeTest(ext);
    ASSERT_EQ(p.posted.size(), 1u);
    EXPECT_EQ(p.posted[0].cls, kKernelApplet);
    EXPECT_EQ(p.posted[0].evt, EVT_ELK_CASE_DONE);
    IELKEXT_GetCurrentTest(ext, &current);
    EXPECT_STREQ(current.name, "");
    EXPECT_EQ(ELKEXT_OBJ(ext)->caseNumber, -1);
    ASSERT_TRUE(p.create(kUserApplet));
    IELKEXT_ResumeTest(ext);
    EXPECT_EQ(p.posted.back().cls, kUserApplet);
    IELKEXT_Release(ext);
}

TEST_F(ElkTest, PromptWithoutMemoryAnswersAtOnce)
{
    IELKExt *ext = nullptr;
    ASSERT_TRUE(ELKExt_New(0, 0x123, p.shell(), nullptr, &ext, NoList, NoAbort, nullptr));
    static std::vector<int32_t> answers;
    answers.clear();
    p.failAllocAfter = p.allocations();
    IELKEXT_Prompt(ext, "T", "Q", "A:B", [](void *, int32_t b) { answers.push_back(b); });
    p.failAllocAfter = -1;
    EXPECT_EQ(answers, std::vector<int32_t>{-1});
    IELKEXT_Release(ext);
}

TEST_F(ElkTest, WriteDebugAppendsOnlyToAnExistingFile)
{
    IELKExt *ext = nullptr;
    ASSERT_TRUE(ELKExt_New(0, 0x123, p.shell(), nullptr, &ext, NoList, NoAbort, nullptr));
    IELKEXT_WriteDebug(ext, "lost");
    EXPECT_FALSE(p.exists(ELK_FILE_DEBUG));
    p.writeFile(ELK_FILE_DEBUG, "");
    IELKEXT_WriteDebug(ext, "kept");
    IELKEXT_WriteDebug(ext, nullptr);
    EXPECT_EQ(p.debugLines(), std::vector<std::string>{"kept"});
    IELKEXT_Release(ext);
}

} // namespace
} // namespace elk_testing
