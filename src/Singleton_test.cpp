// Per-key singletons against the real environment, lock and wait objects, with real threads.
#include "SingletonEntry.h"
#include "TestSupport.h"

#include "newkind/WeakReference.h"

#include <mod/Singleton.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

using namespace moss::newkind;
using moss::newkind::testing::bindAllImports;
using moss::newkind::testing::TestEnvironment;

namespace {

// An instance that may offer weak references (through the platform's WeakTarget), counting how
// many were ever made and how many still live.
struct Instance {
    // pvt comes first so an Instance's own address serves as its IBase pointer; self() casts back
    // relying on that layout.
    const IBaseVtbl *pvt;
    // A second face whose own pvt comes first, so &source can be handed out as a
    // WeakReferenceSource; owner leads back to the Instance, so calls through either face move one
    // shared count.
    struct SourceFace {
        const WeakReferenceSourceVtbl *pvt;
        Instance *owner;
    } source;
    // Starts at 1 for the reference make() returns to the creator.
    std::atomic<int32_t> count{1};
    bool offersWeak;
    // Shared with every weak reference getWeak makes; release() calls expire() on it before
    // deleting the instance.
    std::shared_ptr<WeakTarget> target;
    // Static, so the counts span all instances; SetUp and each mode case reset them and read them
    // as a baseline.
    static inline std::atomic<int> made{0};
    static inline std::atomic<int> alive{0};

    static uint32_t addRef(IBase *p)
    {
        return ++self(p)->count;
    }
    // When the count reaches 0 it expires the target, lowers alive and deletes the instance; the
    // new count is returned in every case.
    static uint32_t release(IBase *p)
    {
        Instance *i = self(p);
        int32_t n = --i->count;
        if (n == 0) {
            i->target->expire();
            --alive;
            delete i;
        }
        return static_cast<uint32_t>(n);
    }
    // XRTIID_BASE gets the instance itself, and the weak source interface gets the source face
    // only when offersWeak is set; that is how a class without weak references is modelled. A
    // successful query adds one reference; any other interface clears out and fails.
    static XRTResult query(IBase *p, XRTIid iid, void **out)
    {
        Instance *i = self(p);
        if (iid == XRTIID_BASE)
            *out = i;
        else if (i->offersWeak && iid == XRTIID_WeakReferenceSource)
            *out = &i->source;
        else {
            *out = nullptr;
            return XRT_ECLASSNOTSUPPORT;
        }
        ++i->count;
        return XRT_SUCCESS;
    }
    static Instance *self(IBase *p)
    {
        return reinterpret_cast<Instance *>(p);
    }
    static Instance *owner(WeakReferenceSource *p)
    {
        return reinterpret_cast<SourceFace *>(p)->owner;
    }
    // Each source-face call forwards to the owner, so AddRef and Release through the source change
    // the instance's own count.
    static uint32_t srcAddRef(WeakReferenceSource *p)
    {
        return addRef(reinterpret_cast<IBase *>(owner(p)));
    }
    static uint32_t srcRelease(WeakReferenceSource *p)
    {
        return release(reinterpret_cast<IBase *>(owner(p)));
    }
    static XRTResult srcQuery(WeakReferenceSource *p, XRTIid iid, void **out)
    {
        return query(reinterpret_cast<IBase *>(owner(p)), iid, out);
    }
    // The new weak reference is built over the shared target and adds no count to the instance.
    static XRTResult getWeak(WeakReferenceSource *p, WeakReference **out)
    {
        *out = makeWeakReference(owner(p)->target);
        return XRT_SUCCESS;
    }
    static inline const IBaseVtbl vtbl = {addRef, release, query};
    static inline const WeakReferenceSourceVtbl sourceVtbl = {srcAddRef, srcRelease, srcQuery, getWeak};

    static Instance *make(bool offersWeak)
    {
        // Members are initialised in declaration order; source.owner is filled in afterwards
        // because i does not exist until new returns.
        auto *i = new Instance{&vtbl, {&sourceVtbl, nullptr}, {1}, offersWeak, nullptr};
        i->source.owner = i;
        i->target = std::make_shared<WeakTarget>(reinterpret_cast<IBase *>(i));
        ++made;
        ++alive;
        return i;
    }
};

// The two class IDs filled in by SetUp: one makes instances that offer weak references, the other
// makes instances that do not.
constexpr XRTClsId kWeakClass = 0x10;
constexpr XRTClsId kStrongClass = 0x11;

class SingletonTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The counters are static, so they are zeroed per test; otherwise the made and alive
        // checks would carry over from earlier tests.
        bindAllImports();
        Instance::made = 0;
        Instance::alive = 0;
        t.classes[kWeakClass] = [](void **out) {
            *out = Instance::make(true);
            return XRT_SUCCESS;
        };
        t.classes[kStrongClass] = [](void **out) {
            *out = Instance::make(false);
            return XRT_SUCCESS;
        };
    }
    void TearDown() override
    {
        // alive reaches 0 only if each test has also released every reference it was handed.
        t.env.end();
        EXPECT_EQ(Instance::alive, 0); // the entries' clean-ups released what they kept
        EXPECT_TRUE(t.env.liveBlocks().empty());
    }

    // Uses the environment's own CreateInstance as the creator, so class IDs resolve through
    // TestEnvironment::create and its classes table; an unknown ID yields XRT_ECLASSNOTSUPPORT.
    XRTResult get(const char *key, XRTClsId cls, int32_t mode, IBase **out)
    {
        return Singleton_Get(t.env.get(), key, cls, mode, t.env.get()->pvt->CreateInstance,
                             reinterpret_cast<void **>(out));
    }

    TestEnvironment t;
};

TEST_F(SingletonTest, ConcurrentRequestsForOneKeyCreateOneInstance)
{
    // The creator is slow, so every thread arrives while the first is still creating.
    std::atomic<int> creatorCalls{0};
    // Registered per test, so only this test's creator counts calls.
    t.classes[0x20] = [&](void **out) {
        ++creatorCalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        *out = Instance::make(false);
        return XRT_SUCCESS;
    };
    constexpr int kThreads = 8;
    // The barrier releases all eight threads together, so they race on the same key.
    std::barrier start(kThreads);
    std::vector<IBase *> got(kThreads, nullptr);
    std::vector<XRTResult> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes only its own slot, and join() orders those writes before the
            // checks.
            results[i] = get("shared", 0x20, MOD_SINGLETON_PREFER_WEAK, &got[i]);
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(creatorCalls, 1);
    EXPECT_EQ(Instance::made, 1);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], XRT_SUCCESS);
        EXPECT_EQ(got[i], got[0]);
        // Every thread received its own reference, so each pointer is released once even though
        // all eight are equal.
        IBASE_Release(got[i]);
    }
}

TEST_F(SingletonTest, WhatEachModeKeepsBetweenRequests)
{
    struct Case {
        int32_t mode;
        XRTClsId cls;
        XRTResult firstResult;
        int instancesAfterReleaseAndSecondRequest; // 2: recreated, 1: kept
    };
    const Case cases[] = {
        {MOD_SINGLETON_PREFER_WEAK, kWeakClass, XRT_SUCCESS, 2},   // weak: dies with its last user
        {MOD_SINGLETON_PREFER_WEAK, kStrongClass, XRT_SUCCESS, 1}, // no source: kept strong
        {MOD_SINGLETON_STRONG, kWeakClass, XRT_SUCCESS, 1},        // strong even with a source
        {MOD_SINGLETON_WEAK_ONLY, kWeakClass, XRT_SUCCESS, 2},
        {MOD_SINGLETON_WEAK_ONLY, kStrongClass, XRT_EFAILED, 0}, // weak only, no source: fails
    };
    // n names both the trace and the key, so each case starts on a fresh key and no earlier case's
    // kept instance answers it.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        std::string key = "key" + std::to_string(n++);
        Instance::made = 0;
        // alive is not reset per case because instances kept strong by earlier keys stay alive
        // until TearDown, so the case compares against this baseline.
        int aliveBefore = Instance::alive;
        IBase *first = nullptr;
        ASSERT_EQ(get(key.c_str(), c.cls, c.mode, &first), c.firstResult);
        // A refused case: out stays null, the creator ran once, and alive returns to the baseline.
        if (c.firstResult != XRT_SUCCESS) {
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(Instance::made, 1);
            EXPECT_EQ(Instance::alive, aliveBefore); // the refused instance was released
            continue;
        }
        // While a user holds it, every request answers the same instance.
        IBase *again = nullptr;
        // Asked while first is still held, so even a weakly kept entry still resolves to it.
        ASSERT_EQ(get(key.c_str(), c.cls, c.mode, &again), XRT_SUCCESS);
        EXPECT_EQ(again, first);
        IBASE_Release(again);
        // After both releases no user holds the instance; whether the next request must recreate
        // it depends on what the entry kept.
        IBASE_Release(first);

        IBase *second = nullptr;
        // For example, PREFER_WEAK with kWeakClass: the instance died with the releases, so made
        // goes 1 to 2; with kStrongClass the entry kept it and made stays 1.
        ASSERT_EQ(get(key.c_str(), c.cls, c.mode, &second), XRT_SUCCESS);
        EXPECT_EQ(Instance::made, c.instancesAfterReleaseAndSecondRequest);
        IBASE_Release(second);
    }
}

TEST_F(SingletonTest, CreatorFormsPassTheirArguments)
{
    // Static because only captureless lambdas convert to plain function pointers, so the creators
    // record what they see here.
    static void *seenExtra = nullptr;
    static void *seenFirst = nullptr;
    auto creator4 = [](HostEnvironment *env, XRTClsId cls, void *extra, void **out) {
        seenExtra = extra;
        return HostEnvironment_CreateInstance(env, cls, out);
    };
    auto creator5 = [](void *first, HostEnvironment *env, XRTClsId cls, void *second, void **out) {
        seenFirst = first;
        seenExtra = second;
        return HostEnvironment_CreateInstance(env, cls, out);
    };
    void *out = nullptr;
    // &seenExtra is passed as the extra argument, so the check can compare the exact pointer the
    // creator received.
    ASSERT_EQ(Singleton_GetWithArg(t.env.get(), "four", kStrongClass, 1, creator4, &seenExtra, &out), XRT_SUCCESS);
    EXPECT_EQ(seenExtra, &seenExtra);
    IBASE_Release(out);
    // The five-argument form passes its two pointers separately; each is checked against its own
    // address.
    ASSERT_EQ(Singleton_GetOrCreate(t.env.get(), "five", kStrongClass, 1, creator5, &seenFirst, &seenExtra, &out),
              XRT_SUCCESS);
    EXPECT_EQ(seenFirst, &seenFirst);
    EXPECT_EQ(seenExtra, &seenExtra);
    IBASE_Release(out);
}

TEST_F(SingletonTest, FailuresLeaveTheKeyUsable)
{
    // Starts non-null so the test can see a failure clear it.
    IBase *out = reinterpret_cast<IBase *>(0x1);
    // Unknown class: the creator's error passes through, and a later request may still succeed.
    EXPECT_EQ(get("k", 0x99, MOD_SINGLETON_STRONG, &out), XRT_ECLASSNOTSUPPORT);
    EXPECT_EQ(out, nullptr);
    // The same key succeeds after a failed creation, so the failure left no busy or broken entry
    // behind.
    ASSERT_EQ(get("k", kStrongClass, MOD_SINGLETON_STRONG, &out), XRT_SUCCESS);
    IBASE_Release(out);
    // Bad arguments.
    EXPECT_EQ(get("k", kStrongClass, 3, &out), XRT_EBADPARM);
    EXPECT_EQ(get(nullptr, kStrongClass, 0, &out), XRT_EBADPARM);
    // A null creator is refused.
    EXPECT_EQ(Singleton_Get(t.env.get(), "k", kStrongClass, 0, nullptr, reinterpret_cast<void **>(&out)), XRT_EBADPARM);
    // No memory for a new entry: the error comes back and nothing is left allocated for it.
    t.heap.failAllocation(1);
    EXPECT_EQ(get("fresh", kStrongClass, MOD_SINGLETON_STRONG, &out), XRT_ENOMEMORY);
    // Only the entry for "k" remains; no entry for "fresh" was kept.
    EXPECT_EQ(t.env.singletons().size(), 1u);
}

} // namespace
