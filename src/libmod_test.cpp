// The module object: creation, reference counting through the environment (weak or raw), queries
// and instance creation through the class factory.
#include "TestSupport.h"
#include "libmod.h"

#include <mod/IMod.h>

using namespace moss::newkind;
using moss::newkind::testing::bindAllImports;
using moss::newkind::testing::TestEnvironment;

namespace {

// Record the last factory call, so tests can check that the module passes class and context
// through unchanged.
XRTClsId g_lastClass = 0;
IBase *g_lastContext = nullptr;

} // namespace

// This test program's class factory: answers class 0x100 with the environment itself.
extern "C" XRTResult Mod_ClassFactory(HostEnvironment *env, XRTClsId cls, IBase *requestContext, void **out)
{
    // Recorded before the class check, so refused calls are seen too.
    g_lastClass = cls;
    g_lastContext = requestContext;
    if (cls != 0x100) return XRT_ECLASSNOTSUPPORT;
    // The caller owns the returned reference and must release it.
    HostEnvironment_AddRef(env);
    *out = env;
    return XRT_SUCCESS;
}

namespace {

class ModObjectTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override
    {
        bindAllImports();
    }
};

TEST(ModObject, WrongInterfaceIsRefusedAndOutUntouched)
{
    bindAllImports();
    TestEnvironment t;
    // Every ID except XRTIID_IMod is refused, including the base ID and zero.
    for (XRTIid iid : {XRTIID_BASE, XRTIID_HostEnvironment, 0u, XRTIID_IMod + 1}) {
        // IMod_NewEx refuses before touching out, so the sentinel must survive.
        IMod *sentinel = reinterpret_cast<IMod *>(0x1234);
        IMod *out = sentinel;
        EXPECT_EQ(IMod_New(t.env.get(), iid, &out), XRT_ECLASSNOTSUPPORT);
        EXPECT_EQ(out, sentinel);
    }
    EXPECT_TRUE(t.env.liveBlocks().empty());
}

// Parameter: whether the environment offers weak references (else the object keeps a raw pointer).
TEST_P(ModObjectTest, ReleaseToZeroFreesThroughTheEnvironment)
{
    Environment::Options options;
    options.offerWeakReferences = GetParam();
    TestEnvironment t(options);
    // Baseline for the final check that the module gave back every environment reference it took.
    int32_t envCount = t.env.referenceCount();

    IMod *mod = nullptr;
    ASSERT_EQ(IMod_New(t.env.get(), XRTIID_IMod, &mod), XRT_SUCCESS);
    auto *obj = reinterpret_cast<ModObject *>(mod);
    // Exactly one of the two is set: the weak reference when the environment offers one, otherwise
    // the raw pointer.
    EXPECT_EQ(obj->weakEnv != nullptr, GetParam());
    EXPECT_EQ(obj->rawEnv != nullptr, !GetParam());
    auto blocks = t.heap.liveBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    // The origin is kObjectTag; this holds only for builds that allocate with tags.
    EXPECT_EQ(blocks[0].origin, "libmod:116");

    // The count starts at 1.
    EXPECT_EQ(IMod_AddRef(mod), 2u);
    EXPECT_EQ(IMod_Release(mod), 1u);

    // Creating leaves the environment's count as it was, on both paths.
    void *made = nullptr;
    EXPECT_EQ(IMod_CreateInstance(mod, 0x100, nullptr, &made), XRT_SUCCESS);
    EXPECT_EQ(made, t.env.get());
    HostEnvironment_Release(static_cast<HostEnvironment *>(made));
    // The context 0x5 is only compared, never dereferenced; the unknown class reaches the factory
    // and is refused there.
    EXPECT_EQ(IMod_CreateInstance(mod, 0x200, reinterpret_cast<IBase *>(0x5), &made), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(g_lastClass, 0x200u);
    EXPECT_EQ(g_lastContext, reinterpret_cast<IBase *>(0x5));

    // Reaching zero frees the block through the environment and releases the weak reference.
    EXPECT_EQ(IMod_Release(mod), 0u);
    EXPECT_TRUE(t.heap.liveBlocks().empty());
    EXPECT_EQ(t.env.referenceCount(), envCount);
}

INSTANTIATE_TEST_SUITE_P(WeakAndRaw, ModObjectTest, ::testing::Bool());

TEST(ModObject, QueryInterfaceAndTheTwoNoArgumentOperations)
{
    bindAllImports();
    TestEnvironment t;
    IMod *mod = nullptr;
    ASSERT_EQ(IMod_New(t.env.get(), XRTIID_IMod, &mod), XRT_SUCCESS);
    // Each successful query adds a reference, which is released at once, so the count is back to 1
    // for the final release.
    for (XRTIid iid : {XRTIID_BASE, XRTIID_IMod}) {
        void *out = nullptr;
        EXPECT_EQ(IMod_QueryInterface(mod, iid, &out), XRT_SUCCESS);
        EXPECT_EQ(out, mod);
        IMod_Release(mod);
    }
    void *out = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(IMod_QueryInterface(mod, XRTIID_HostEnvironment, &out), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(mod->pvt->Probe(mod), XRT_SUCCESS);
    mod->pvt->Idle(mod);
    EXPECT_EQ(IMod_Release(mod), 0u);
}

TEST(ModObject, AnEndedEnvironmentFailsCreationAndReleaseDoesNotCrash)
{
    bindAllImports();
    TestEnvironment t;
    IMod *mod = nullptr;
    ASSERT_EQ(IMod_New(t.env.get(), XRTIID_IMod, &mod), XRT_SUCCESS);
    t.env.end();
    void *made = nullptr;
    // Once the environment has ended, acquiring it fails, so creation fails before the factory
    // runs; out was already cleared.
    EXPECT_EQ(IMod_CreateInstance(mod, 0x100, nullptr, &made), XRT_EFAILED);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(IMod_Release(mod), 0u); // the block stays with the ended environment's heap
}

TEST(ModObject, FailedAllocationCreatesNothing)
{
    bindAllImports();
    TestEnvironment t;
    t.heap.failAllocation(1); // the next allocation
    IMod *mod = nullptr;
    // The failed allocation releases the weak reference and source taken just before, so nothing
    // is held or allocated.
    EXPECT_EQ(IMod_New(t.env.get(), XRTIID_IMod, &mod), XRT_ENOMEMORY);
    EXPECT_EQ(mod, nullptr);
    EXPECT_TRUE(t.heap.liveBlocks().empty());
}

} // namespace
