// The platform's side of the newer-kind imports: the services themselves and their binding by name.
#include "newkind/ImportServices.h"

#include "newkind/DebugLog.h"

#include <mod/ModImportNames.h>

#include <atomic>
#include <map>

namespace moss::newkind {

namespace {

// The module's counters are plain 32-bit words in its own memory; atomic_ref makes each access
// atomic without the module having to know about it.
std::atomic_ref<int32_t> word(volatile int32_t *p) { return std::atomic_ref<int32_t>(*const_cast<int32_t *>(p)); }

int32_t atomicAdd(volatile int32_t *counter, int32_t delta) {
    // Wrap like the device's 32-bit arithmetic instead of overflowing a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(word(counter).fetch_add(delta)) + static_cast<uint32_t>(delta));
}

// Returns the value the word held before the exchange.
int32_t atomicExchange(volatile int32_t *target, int32_t value) { return word(target).exchange(value); }

int32_t atomicCompareAndExchange(volatile int32_t *target, int32_t value, int32_t comparand) {
    int32_t expected = comparand;
    word(target).compare_exchange_strong(expected, value);
    // On a mismatch compare_exchange_strong writes the current value into expected. On a match
    // expected already equals the old value.
    return expected; // the old value in both outcomes
}

// Adds delta unless the word equals comparand, and returns the old value. Example: word 5,
// comparand 0, delta -1 leaves 4 and returns 5; word 0 stays 0 and returns 0.
int32_t atomicCompareOrAdd(volatile int32_t *target, int32_t comparand, int32_t delta) {
    auto w = word(target);
    int32_t old = w.load();
    while (old != comparand) {
        int32_t next = static_cast<int32_t>(static_cast<uint32_t>(old) + static_cast<uint32_t>(delta));
        // A failed weak exchange reloads old, so the loop rechecks the comparand against the fresh
        // value before retrying.
        if (w.compare_exchange_weak(old, next)) break;
    }
    return old;
}

// Keeps a module's null pointer from reaching std::string's constructor.
std::string textOrEmpty(const char *s) { return s ? s : ""; }

void dbgMessage(const char *text, int32_t level, const char *source, int32_t line) {
    DebugRecord r;
    r.kind = DebugRecord::Kind::Message;
    r.text = textOrEmpty(text);
    r.level = level;
    r.source = textOrEmpty(source);
    r.line = line;
    DebugLog::global().add(std::move(r));
}

void dbgEvent(uint32_t code, uint32_t value1, uint32_t value2) {
    DebugRecord r;
    r.kind = DebugRecord::Kind::Event;
    r.code = code;
    r.value1 = value1;
    r.value2 = value2;
    DebugLog::global().add(std::move(r));
}

// A break request is logged, not raised: a trap would end the simulator, which has no debugger
// attached in a test run.
void dbgBreak() {
    DebugRecord r;
    r.kind = DebugRecord::Kind::Break;
    DebugLog::global().add(std::move(r));
}

// The argument is logged as value1. The result is always 0.
int32_t dbgMessageId(uint32_t messageId, int32_t level, const char *source, int32_t line, uintptr_t argument) {
    DebugRecord r;
    r.kind = DebugRecord::Kind::MessageId;
    r.code = messageId;
    r.level = level;
    r.source = textOrEmpty(source);
    r.line = line;
    r.value1 = argument;
    DebugLog::global().add(std::move(r));
    return 0;
}

// Each thread starts with a null context. Setting it on one thread leaves the others unchanged.
thread_local void *t_threadContext = nullptr;
std::atomic<void *> g_processContext{nullptr};

void *tlsGetContext() { return t_threadContext; }
// Stores the word as given and takes no ownership. Always succeeds.
XRTResult tlsSetContext(void *context) {
    t_threadContext = context;
    return XRT_SUCCESS;
}
void *plsGetContext() { return g_processContext.load(); }
XRTResult plsSetContext(void *context) {
    g_processContext.store(context);
    return XRT_SUCCESS;
}

// Holds no reference; setProcessEnvironment just stores the pointer.
std::atomic<HostEnvironment *> g_processEnvironment{nullptr};

// The thread's own environment (owned reference), set by env_Init.
struct ThreadEnvironment {
    // An owned reference, released by the destructor when the thread exits.
    HostEnvironment *env = nullptr;
    ~ThreadEnvironment() {
        if (env) HostEnvironment_Release(env);
    }
};
thread_local ThreadEnvironment t_environment;

// The thread's own environment wins. The process environment is only the fallback.
HostEnvironment *currentEnvironment() { return t_environment.env ? t_environment.env : g_processEnvironment.load(); }

XRTResult envGetCurrent(HostEnvironment **out) {
    if (!out) return XRT_EBADPARM;
    *out = currentEnvironment();
    if (!*out) return XRT_EFAILED;
    // The caller gets its own reference and must release it.
    HostEnvironment_AddRef(*out);
    return XRT_SUCCESS;
}

XRTResult envCreateInstance(XRTClsId cls, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    HostEnvironment *env = currentEnvironment();
    if (!env) return XRT_EFAILED;
    // Borrows the current environment without taking a reference for the duration of the call.
    return HostEnvironment_CreateInstance(env, cls, out);
}

XRTResult envInit(HostEnvironment *env, uint32_t flags, HostEnvironment **outPrevious) {
    // Only zero flags are accepted.
    if (flags != 0) return XRT_EBADPARM;
    HostEnvironment *previous = t_environment.env;
    // The new environment is referenced before the previous one is released, so passing the
    // current one again keeps it referenced.
    if (env) HostEnvironment_AddRef(env);
    t_environment.env = env;
    // With outPrevious the caller takes over the previous reference. Without it the reference is
    // released here. A null env clears the thread's environment.
    if (outPrevious) {
        *outPrevious = previous;
    } else if (previous) {
        HostEnvironment_Release(previous);
    }
    return XRT_SUCCESS;
}

void *tlsQueryInterface(XRTIid iid) {
    HostEnvironment *env = currentEnvironment();
    void *out = nullptr;
    // A successful query has added a reference, which the caller now owns.
    if (!env || HostEnvironment_QueryInterface(env, iid, &out) != XRT_SUCCESS) return nullptr;
    return out;
}

template <typename Fn>
void *address(Fn fn) {
    // The explicit Mod*Fn argument converts the service to the import's function type first, so a
    // signature mismatch fails to compile.
    return reinterpret_cast<void *>(fn);
}

const std::map<std::string, void *> &services() {
    // Built once on first use; every later lookup reads the same table.
    static const std::map<std::string, void *> table = {
        {"atomic_atomic_Add", address<ModAtomicAddFn>(atomicAdd)},
        {"atomic_atomic_Exchange", address<ModAtomicExchangeFn>(atomicExchange)},
        {"atomic_atomic_CompareAndExchange", address<ModAtomicCompareAndExchangeFn>(atomicCompareAndExchange)},
        {"atomic_atomic_CompareOrAdd", address<ModAtomicCompareOrAddFn>(atomicCompareOrAdd)},
        {"dbg_dbg_Message", address<ModDbgMessageFn>(dbgMessage)},
        {"dbg_dbg_Event", address<ModDbgEventFn>(dbgEvent)},
        {"dbg_dbg_Break", address<ModDbgBreakFn>(dbgBreak)},
        {"tls_tls_GetContext", address<ModContextGetFn>(tlsGetContext)},
        {"tls_tls_SetContext", address<ModContextSetFn>(tlsSetContext)},
        {"pls_pls_GetContext", address<ModContextGetFn>(plsGetContext)},
        {"pls_pls_SetContext", address<ModContextSetFn>(plsSetContext)},
        {"env_env_GetCurrent", address<ModEnvGetCurrentFn>(envGetCurrent)},
        {"env_env_CreateInstance", address<ModEnvCreateInstanceFn>(envCreateInstance)},
        {"env_env_Init", address<ModEnvInitFn>(envInit)},
        {"tls_tls_QueryInterface", address<ModTlsQueryInterfaceFn>(tlsQueryInterface)},
        {"dbg_dbg_MessageId", address<ModDbgMessageIdFn>(dbgMessageId)},
    };
    return table;
}

} // namespace

void *serviceAddress(const std::string &symbol) {
    auto it = services().find(symbol);
    return it == services().end() ? nullptr : it->second;
}

const std::vector<std::string> &serviceSymbols() {
#define MOSS_IMPORT_NAME(name) #name,
    // Listed from the MOD_IMPORT_NAMES macro, not from the services() table. A name in the list
    // that the table lacks resolves to null.
    static const std::vector<std::string> symbols = {MOD_IMPORT_NAMES(MOSS_IMPORT_NAME)};
#undef MOSS_IMPORT_NAME
    return symbols;
}

// Not owned: no reference is taken or dropped.
void setProcessEnvironment(HostEnvironment *env) { g_processEnvironment.store(env); }
HostEnvironment *processEnvironment() { return g_processEnvironment.load(); }

int32_t ImportResolver::resolve(void *context, const char *symbol, void **slot) {
    auto *self = static_cast<ImportResolver *>(context);
    // Bad arguments are refused without being recorded as offered or refused.
    if (!self || !symbol || !slot) return 1;
    self->offered_.emplace_back(symbol);
    // The unbound set is checked first, so a listed symbol is refused even when the platform
    // serves it.
    void *service = self->unbound_.count(symbol) ? nullptr : serviceAddress(symbol);
    if (!service) {
        self->refused_.emplace_back(symbol);
        return 1;
    }
    *slot = service;
    // 0 means bound, 1 means refused; the image's fix-up decides which refusals are fatal.
    return 0;
}

} // namespace moss::newkind
