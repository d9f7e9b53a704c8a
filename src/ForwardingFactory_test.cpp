// The forwarding factory: reading class-information answers, and the local and remote paths.
#include "TestSupport.h"

#include "newkind/Creators.h"
#include "newkind/NewKindComponents.h"
#include "newkind/PlacementPolicy.h"

#include <mod/ForwardingFactory.h>
#include <xrt/IModInfo.h>

#include <cstring>
#include <vector>

using namespace moss::newkind;
using moss::newkind::testing::bindAllImports;
using moss::newkind::testing::TestEnvironment;

namespace {

// The same five words are replayed under each length. At 20 bytes the record gives placement 7,
// target 0x500 and interface 0x600. At 12 bytes only the first three words count, and the target
// falls back to the requested class 0x42. A flags word of 0 fails at either length, and lengths
// 16, 0 and 24 are refused.
TEST(ClassRecord, AnswersOfTwentyAndTwelveBytesAndMalformedOnes)
{
    const uint32_t full[5] = {1, 7, 0, 0x500, 0x600};
    struct Case {
        uint32_t length;
        uint32_t flags;
        XRTResult result;
        XRTClsId target;
        XRTIid iid;
    };
    const Case cases[] = {
        {20, 1, XRT_SUCCESS, 0x500, 0x600}, {12, 1, XRT_SUCCESS, 0x42, XRTIID_BASE}, // completed from the request
        {20, 0, XRT_EBADRECORD, 0, 0},                                               // word 1 zero: invalid
        {12, 0, XRT_EBADRECORD, 0, 0},      {16, 1, XRT_EBADRECORD, 0, 0},
        {0, 1, XRT_EBADRECORD, 0, 0},       {24, 1, XRT_EBADRECORD, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        uint32_t answer[5];
        std::memcpy(answer, full, sizeof answer);
        answer[0] = c.flags;
        ModClassRecord record{};
        EXPECT_EQ(ModClassRecord_Read(answer, c.length, 0x42, &record), c.result);
        // A refused answer leaves no fields worth checking.
        if (c.result != XRT_SUCCESS) continue;
        // The placement is word 2 in both layouts, here 7.
        EXPECT_EQ(record.placement, 7u);
        EXPECT_EQ(record.targetCls, c.target);
        EXPECT_EQ(record.resultIid, c.iid);
    }
}

// A module information component that answers one prepared record for every class.
struct FakeModInfo {
    const IModInfoVtbl *pvt;
    // Answered for every class; SetUp also feeds these same words to the request context's record
    // callback.
    std::vector<uint32_t> words;
    // Returned as it stands, so a test can make the lookup itself fail.
    XRTResult result = XRT_SUCCESS;
    // When nonzero, this is reported in place of the real byte count. For example, 28 is reported
    // while only 20 bytes were copied.
    uint32_t answeredLength = 0;
    // Starts at 1 for the fixture's own hold; TearDown expects it back at 1.
    int refs = 1;

    static FakeModInfo *self(IModInfo *p)
    {
        return reinterpret_cast<FakeModInfo *>(p);
    }
    static uint32_t addRef(IModInfo *p)
    {
        return ++self(p)->refs;
    }
    static uint32_t release(IModInfo *p)
    {
        return --self(p)->refs;
    }
    // Checks that the factory asks for the class-record kind with a 20-byte buffer.
    static XRTResult getClassRecord(IModInfo *p, uint32_t kind, XRTClsId, void *buf, uint32_t size, uint32_t *out)
    {
        FakeModInfo *f = self(p);
        EXPECT_EQ(kind, MOD_CLASSRECORD_KIND);
        EXPECT_EQ(size, 20u);
        uint32_t bytes = static_cast<uint32_t>(f->words.size() * 4);
        // Copies min(bytes, size), so a longer words vector cannot run past the caller's buffer.
        std::memcpy(buf, f->words.data(), bytes < size ? bytes : size);
        *out = f->answeredLength ? f->answeredLength : bytes;
        return f->result;
    }
};
// Slots the fake does not implement are null; getClassRecord is the ninth entry.
const IModInfoVtbl kModInfoVtbl = {
    FakeModInfo::addRef,        FakeModInfo::release, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    FakeModInfo::getClassRecord};

// A target object: answers its own interface ID 0x700 and the base interface.
struct Target {
    const IBaseVtbl *pvt;
    int refs = 1;
    static uint32_t addRef(IBase *p)
    {
        return ++reinterpret_cast<Target *>(p)->refs;
    }
    static uint32_t release(IBase *p)
    {
        return --reinterpret_cast<Target *>(p)->refs;
    }
    // Any interface other than base and 0x700 is refused. This is how a Target passed as the
    // context fails the factory's request for the local creator.
    static XRTResult query(IBase *p, XRTIid iid, void **out)
    {
        if (iid != XRTIID_BASE && iid != 0x700) {
            *out = nullptr;
            return XRT_ECLASSNOTSUPPORT;
        }
        *out = p;
        addRef(p);
        return XRT_SUCCESS;
    }
};
const IBaseVtbl kTargetVtbl = {Target::addRef, Target::release, Target::query};

class ForwardingTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        bindAllImports();
        // Hands out the fixture's info with an added reference, so the factory's release brings
        // refs back to 1.
        t.classes[XRTCLSID_ModInfo] = [this](void **out) {
            FakeModInfo::addRef(reinterpret_cast<IModInfo *>(&info));
            *out = &info;
            return XRT_SUCCESS;
        };
        // Class 0x500 is the record's target: it hands out target and counts local creations.
        t.classes[0x500] = [this](void **out) {
            ++localCreated;
            Target::addRef(reinterpret_cast<IBase *>(&target));
            *out = &target;
            return XRT_SUCCESS;
        };
        // The remote creator serves through the environment too; count its calls here.
        NewKindComponents::global().add(
            XRTCLSID_REMOTECREATOR, "counting remote creator", [this](Environment &, XRTClsId, void **out) {
                // Counts each request for the remote creator, then delegates to the real
                // component. When none was registered, it answers XRT_ECLASSNOTSUPPORT.
                ++remoteCreators;
                return realRemote ? realRemote->factory(t.env, XRTCLSID_REMOTECREATOR, out) : XRT_ECLASSNOTSUPPORT;
            });
        // The local creation reads its record from the same words the fake answers and creates
        // classes through the test environment's table.
        LocalCreation creation;
        creation.record = [this](XRTClsId) -> std::optional<std::vector<uint8_t>> {
            std::vector<uint8_t> bytes(info.words.size() * 4);
            std::memcpy(bytes.data(), info.words.data(), bytes.size());
            return bytes;
        };
        creation.create = [this](XRTClsId cls, void **out) { return t.env.createInstance(cls, out); };
        context = makeRequestContext(creation);
    }
    // Puts the real remote creator back in place of the counting one. It then clears the
    // process-wide placement policy so a remote placement cannot reach the next test, and checks
    // that every reference came home.
    void TearDown() override
    {
        IBASE_Release(context);
        if (realRemote) NewKindComponents::global().add(XRTCLSID_REMOTECREATOR, realRemote->name, realRemote->factory);
        PlacementPolicy::global().clear();
        EXPECT_EQ(info.refs, 1); // every intermediate object released
        EXPECT_EQ(target.refs, 1);
    }

    XRTResult forward(void **out)
    {
        return ModForwardingFactory(t.env.get(), 0x42, context, out);
    }

    // Captured at construction, before SetUp replaces the component, so TearDown can restore it.
    std::optional<NewKindComponent> realRemote = NewKindComponents::global().find(XRTCLSID_REMOTECREATOR);
    TestEnvironment t;
    // Flags 1, placement 9, reserved word 0, target class 0x500, interface 0x700.
    FakeModInfo info{&kModInfoVtbl, {1, 9, 0, 0x500, 0x700}};
    Target target{&kTargetVtbl};
    IBase *context = nullptr;
    int localCreated = 0;
    int remoteCreators = 0;
};

// With nothing placed remotely, the request for 0x42 reaches class 0x500 through the local creator
// exactly once.
TEST_F(ForwardingTest, LocalPathCreatesTheRecordsTargetInThisProcess)
{
    void *out = nullptr;
    ASSERT_EQ(forward(&out), XRT_SUCCESS);
    EXPECT_EQ(out, &target);
    EXPECT_EQ(localCreated, 1);
    EXPECT_EQ(remoteCreators, 0);
    IBASE_Release(out);
}

TEST_F(ForwardingTest, RemotePlacementGoesThroughTheRemoteCreator)
{
    // Marking placement word 9 remote makes the factory take the remote creator; the object that
    // comes back is still target.
    PlacementPolicy::global().setRemote(9, true);
    void *out = nullptr;
    ASSERT_EQ(forward(&out), XRT_SUCCESS);
    EXPECT_EQ(out, &target);
    EXPECT_EQ(remoteCreators, 1);
    IBASE_Release(out);
}

// Each case must fail with out reset to null, which is why out starts at 0x1. The 28-byte case
// copies 20 bytes but reports 28, so the read refuses it. A failed lookup's result is passed on
// unchanged.
TEST_F(ForwardingTest, MalformedOrMissingRecordsFail)
{
    struct Case {
        std::vector<uint32_t> words;
        uint32_t answeredLength;
        XRTResult queryResult;
        XRTResult expected;
    };
    const Case cases[] = {
        {{0, 9, 0, 0x500, 0x700}, 0, XRT_SUCCESS, XRT_EBADRECORD},                // word 1 is 0
        {{1, 9, 0, 0x500}, 0, XRT_SUCCESS, XRT_EBADRECORD},                       // 16 bytes
        {{1, 9, 0, 0x500, 0x700}, 28, XRT_SUCCESS, XRT_EBADRECORD},               // longer than asked
        {{1, 9, 0, 0x500, 0x700}, 0, XRT_ECLASSNOTSUPPORT, XRT_ECLASSNOTSUPPORT}, // no record: passed on
    };
    for (const auto &c : cases) {
        info.words = c.words;
        info.answeredLength = c.answeredLength;
        info.result = c.queryResult;
        void *out = reinterpret_cast<void *>(0x1);
        EXPECT_EQ(forward(&out), c.expected);
        EXPECT_EQ(out, nullptr);
    }
    // No failing record ever gets as far as creation.
    EXPECT_EQ(localCreated, 0);
}

TEST_F(ForwardingTest, TwelveByteAnswerAsksForTheBaseInterface)
{
    // Words 4 and 5 are absent: the class itself is the target, and the local creator refuses to
    // forward a class to itself; through the remote creator the class is created as asked.
    info.words = {1, 9, 0};
    // Registers class 0x42 itself, which is the target a 12-byte answer implies.
    t.classes[0x42] = [this](void **out) {
        Target::addRef(reinterpret_cast<IBase *>(&target));
        *out = &target;
        return XRT_SUCCESS;
    };
    void *out = nullptr;
    // With local placement this request is refused. The placement word is still 9, so marking 9
    // remote sends the same request through the remote creator.
    EXPECT_EQ(forward(&out), XRT_ECLASSNOTSUPPORT);
    PlacementPolicy::global().setRemote(9, true);
    ASSERT_EQ(forward(&out), XRT_SUCCESS);
    EXPECT_EQ(out, &target); // obtained with interface 0x01000001 (0x700 is not asked for)
    IBASE_Release(out);
}

// A Target refuses the local-creator interface, and that refusal is passed on. A null context and
// a null out are both argument errors.
TEST_F(ForwardingTest, ContextWithoutLocalCreatorAndMissingArguments)
{
    void *out = nullptr;
    IBase *notAContext = reinterpret_cast<IBase *>(&target);
    EXPECT_EQ(ModForwardingFactory(t.env.get(), 0x42, notAContext, &out), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(ModForwardingFactory(t.env.get(), 0x42, nullptr, &out), XRT_EBADPARM);
    EXPECT_EQ(ModForwardingFactory(t.env.get(), 0x42, context, nullptr), XRT_EBADPARM);
}

} // namespace
