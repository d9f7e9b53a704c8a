// The fix-up of an image's imports and the not-fixed-up paths of its optional import functions.
#include "TestSupport.h"

#include <cstring>
#include <thread>
#include <string>
#include <vector>

using namespace moss::newkind;
using moss::newkind::testing::bindAllImports;

namespace {

// A resolver that binds the platform's services but refuses one symbol, and remembers what it saw.
struct RefusingResolver {
    // Symbol that resolve turns down with 1, leaving the slot unwritten.
    std::string refuse;
    // Every symbol handed to resolve, in call order, the refused one included.
    std::vector<std::string> offered;

    // Answers 0 when the slot got a non-null service address, and 1 when the symbol is refused or
    // serviceAddress finds nothing for it.
    static int32_t resolve(void *context, const char *symbol, void **slot)
    {
        auto *self = static_cast<RefusingResolver *>(context);
        self->offered.emplace_back(symbol);
        if (self->refuse == symbol) return 1;
        *slot = serviceAddress(symbol);
        return *slot ? 0 : 1;
    }
};

class FixupTest : public ::testing::Test {
  protected:
    // Rebinds every import after each test, so a symbol that a test left refused cannot carry over
    // into the next test.
    void TearDown() override
    {
        bindAllImports();
    }
};

TEST_F(FixupTest, FailingRequiredImportStopsTheFixupThere)
{
    RefusingResolver resolver{"dbg_dbg_Message", {}};
    // Refusing a required import makes the fix-up answer 1 and offer nothing after it, so the
    // offered list ends at the refused symbol.
    EXPECT_EQ(ModImage_SymbolFixup(&RefusingResolver::resolve, &resolver), 1);
    std::vector<std::string> expected = {"atomic_atomic_Add", "atomic_atomic_Exchange",
                                         "atomic_atomic_CompareAndExchange", "atomic_atomic_CompareOrAdd",
                                         "dbg_dbg_Message"};
    EXPECT_EQ(resolver.offered, expected);
}

TEST_F(FixupTest, OffersAllSixteenInTableOrder)
{
    RefusingResolver resolver;
    // With nothing refused the fix-up succeeds, and the offered symbols must match
    // serviceSymbols() element by element, order included.
    EXPECT_EQ(ModImage_SymbolFixup(&RefusingResolver::resolve, &resolver), 0);
    EXPECT_EQ(resolver.offered, serviceSymbols());
}

TEST_F(FixupTest, NullResolverFails)
{
    // A null resolver is rejected with 1.
    EXPECT_EQ(ModImage_SymbolFixup(nullptr, nullptr), 1);
}

// Each optional import, left unbound, reports once per call and answers its fixed value.
struct OptionalCase {
    const char *symbol;
    const char *message;
    const char *source;
    int32_t line;
    // Invokes the import with throwaway arguments and widens its result to intptr_t, so pointer
    // and integer answers compare alike.
    std::function<intptr_t()> call;
    // What the unbound stub answers on each call.
    intptr_t expected;
};

TEST_F(FixupTest, UnboundOptionalImportsReportAndAnswerTheirValue)
{
    const std::vector<OptionalCase> cases = {
        {"env_env_GetCurrent", "env_GetCurrent() not fixed-up", "a1_imp_env_GetCurrent", 26,
         [] {
             HostEnvironment *env = nullptr;
             return static_cast<intptr_t>(env_GetCurrent(&env));
         },
         13},
        {"env_env_CreateInstance", "env_CreateInstance() not fixed-up", "a1_imp_env_CreateInstance", 26,
         [] {
             void *out = nullptr;
             return static_cast<intptr_t>(env_CreateInstance(1, &out));
         },
         13},
        {"env_env_Init", "env_Init() not fixed-up", "a1_imp_env_Init", 26,
         [] { return static_cast<intptr_t>(env_Init(nullptr, 0, nullptr)); }, 13},
        {"tls_tls_QueryInterface", "tls_QueryInterface() not fixed-up", "a1_imp_tls_QueryInterface", 26,
         [] { return reinterpret_cast<intptr_t>(tls_QueryInterface(XRTIID_BASE)); }, 0},
        {"dbg_dbg_MessageId", "dbg_MessageId() not fixed-up", "a1_imp_dbg_MessageId", 29,
         [] { return static_cast<intptr_t>(dbg_MessageId(7, 2, "x", 1, 0)); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symbol);
        RefusingResolver resolver{c.symbol, {}};
        // Refusing an optional import does not fail the fix-up, unlike the required case above.
        ASSERT_EQ(ModImage_SymbolFixup(&RefusingResolver::resolve, &resolver), 0);
        // Clears the log only after the fix-up, so only the two calls' reports are counted.
        DebugLog::global().clear();
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(c.call(), c.expected);
        auto records = DebugLog::global().records();
        ASSERT_EQ(records.size(), 2u); // one report per call
        // Only the first record's fields are checked: level 4 and the stub's own source name and
        // line identify it.
        EXPECT_EQ(records[0].text, c.message);
        EXPECT_EQ(records[0].level, 4);
        EXPECT_EQ(records[0].source, c.source);
        EXPECT_EQ(records[0].line, c.line);
        // Restores the binding before the next case refuses a different symbol.
        bindAllImports();
    }
}

TEST_F(FixupTest, BoundImportsReachTheServices)
{
    bindAllImports();
    volatile int32_t word = 5;
    // atomic_Add answers the new value (5+3=8), and atomic_Exchange answers the old one (8),
    // leaving 1.
    EXPECT_EQ(atomic_Add(&word, 3), 8);
    EXPECT_EQ(atomic_Exchange(&word, 1), 8);
    EXPECT_EQ(atomic_CompareAndExchange(&word, 9, 2), 1); // comparand differs: unchanged
    EXPECT_EQ(word, 1);
    // Comparand 1 matches, so 9 is stored and the old value 1 answered: the second argument is the
    // value stored, the third the comparand.
    EXPECT_EQ(atomic_CompareAndExchange(&word, 9, 1), 1);
    EXPECT_EQ(word, 9);
    EXPECT_EQ(atomic_CompareOrAdd(&word, 0, 1), 9); // not 0: added
    EXPECT_EQ(word, 10);
    word = 0;
    EXPECT_EQ(atomic_CompareOrAdd(&word, 0, 1), 0); // equal to the comparand: left alone
    EXPECT_EQ(word, 0);

    int context = 0;
    EXPECT_EQ(tls_SetContext(&context), XRT_SUCCESS);
    EXPECT_EQ(tls_GetContext(), &context);
    void *seenByOtherThread = &context;
    // A fresh thread reads its own slot, which starts null, so the context set on this thread is
    // not seen there.
    std::thread([&] { seenByOtherThread = tls_GetContext(); }).join();
    EXPECT_EQ(seenByOtherThread, nullptr); // per thread
    // Clears this thread's context so that later tests start with none.
    tls_SetContext(nullptr);

    DebugLog::global().clear();
    dbg_Message("hello", 2, "Suite.cpp", 12);
    auto records = DebugLog::global().records();
    ASSERT_EQ(records.size(), 1u);
    // A record formats as [level] source:line: text.
    EXPECT_EQ(records[0].format(), "[2] Suite.cpp:12: hello");
}

} // namespace
