// The image's import slots, the fix-up that binds them by name, and the import functions through
// which the module reaches the platform's services.
//
// Each import function sits in its own section (the library is built with -ffunction-sections and
// modules link with --gc-sections), so an image carries only the import functions it calls.
#include <mod/ModImports.h>

#ifdef MOD_DEVICE_IMAGE
// The device image has no fix-up: each slot is a word holding 0 with an absolute relocation
// against the import's symbol, and the device loader binds it by name when it maps the image.
extern "C" {
extern char atomic_atomic_Add[], atomic_atomic_Exchange[], atomic_atomic_CompareAndExchange[],
    atomic_atomic_CompareOrAdd[], dbg_dbg_Message[], dbg_dbg_Event[], dbg_dbg_Break[], tls_tls_GetContext[],
    tls_tls_SetContext[], pls_pls_GetContext[], pls_pls_SetContext[], env_env_GetCurrent[], env_env_CreateInstance[],
    env_env_Init[], tls_tls_QueryInterface[], dbg_dbg_MessageId[];
}
// volatile: the compiler must read the bound word, never fold the symbol in.
#define MOD_IMPORT_SLOT(slot, symbol) void *volatile slot = symbol
#else
#define MOD_IMPORT_SLOT(slot, symbol) void *slot
#endif

namespace {

MOD_IMPORT_SLOT(g_slotAtomicAdd, atomic_atomic_Add);
MOD_IMPORT_SLOT(g_slotAtomicExchange, atomic_atomic_Exchange);
MOD_IMPORT_SLOT(g_slotAtomicCompareAndExchange, atomic_atomic_CompareAndExchange);
MOD_IMPORT_SLOT(g_slotAtomicCompareOrAdd, atomic_atomic_CompareOrAdd);
MOD_IMPORT_SLOT(g_slotDbgMessage, dbg_dbg_Message);
MOD_IMPORT_SLOT(g_slotDbgEvent, dbg_dbg_Event);
MOD_IMPORT_SLOT(g_slotDbgBreak, dbg_dbg_Break);
MOD_IMPORT_SLOT(g_slotTlsGetContext, tls_tls_GetContext);
MOD_IMPORT_SLOT(g_slotTlsSetContext, tls_tls_SetContext);
MOD_IMPORT_SLOT(g_slotPlsGetContext, pls_pls_GetContext);
MOD_IMPORT_SLOT(g_slotPlsSetContext, pls_pls_SetContext);

MOD_IMPORT_SLOT(g_slotEnvGetCurrent, env_env_GetCurrent);
MOD_IMPORT_SLOT(g_slotEnvCreateInstance, env_env_CreateInstance);
MOD_IMPORT_SLOT(g_slotEnvInit, env_env_Init);
MOD_IMPORT_SLOT(g_slotTlsQueryInterface, tls_tls_QueryInterface);
MOD_IMPORT_SLOT(g_slotDbgMessageId, dbg_dbg_MessageId);

template <typename Fn> Fn bound(void *slot)
{
    return reinterpret_cast<Fn>(slot);
}

// What an optional import says and answers when the loader left its slot empty. The source names
// and lines are fixed: they identify the import stub, not the line of this file.
constexpr int32_t kNotFixedUpLevel = 4;
constexpr int32_t kEnvStubLine = 26;
constexpr int32_t kMessageIdStubLine = 29;

void reportNotFixedUp(const char *text, const char *source, int32_t line)
{
    dbg_Message(text, kNotFixedUpLevel, source, line);
}

} // namespace

extern "C" {

#ifndef MOD_DEVICE_IMAGE
const ModImport g_modRequiredImports[MOD_REQUIRED_IMPORT_COUNT] = {
    {"atomic_atomic_Add", &g_slotAtomicAdd},
    {"atomic_atomic_Exchange", &g_slotAtomicExchange},
    {"atomic_atomic_CompareAndExchange", &g_slotAtomicCompareAndExchange},
    {"atomic_atomic_CompareOrAdd", &g_slotAtomicCompareOrAdd},
    {"dbg_dbg_Message", &g_slotDbgMessage},
    {"dbg_dbg_Event", &g_slotDbgEvent},
    {"dbg_dbg_Break", &g_slotDbgBreak},
    {"tls_tls_GetContext", &g_slotTlsGetContext},
    {"tls_tls_SetContext", &g_slotTlsSetContext},
    {"pls_pls_GetContext", &g_slotPlsGetContext},
    {"pls_pls_SetContext", &g_slotPlsSetContext},
};

const ModImport g_modOptionalImports[MOD_OPTIONAL_IMPORT_COUNT] = {
    {"env_env_GetCurrent", &g_slotEnvGetCurrent},
    {"env_env_CreateInstance", &g_slotEnvCreateInstance},
    {"env_env_Init", &g_slotEnvInit},
    {"tls_tls_QueryInterface", &g_slotTlsQueryInterface},
    {"dbg_dbg_MessageId", &g_slotDbgMessageId},
};

int32_t ModImage_SymbolFixup(ModSymbolResolver resolver, void *context)
{
    if (!resolver) return XRT_EFAILED;
    for (const ModImport &import : g_modRequiredImports) {
        // The first required service the platform cannot give ends the fix-up: the image cannot
        // run without it, and the loader will refuse it.
        if (resolver(context, import.symbol, import.slot) != 0) return XRT_EFAILED;
    }
    for (const ModImport &import : g_modOptionalImports) {
        if (resolver(context, import.symbol, import.slot) != 0) *import.slot = nullptr;
    }
    return XRT_SUCCESS;
}
#endif

// ---- required: called through the slot unconditionally ----

int32_t atomic_Add(volatile int32_t *counter, int32_t delta)
{
    return bound<ModAtomicAddFn>(g_slotAtomicAdd)(counter, delta);
}

int32_t atomic_Exchange(volatile int32_t *target, int32_t value)
{
    return bound<ModAtomicExchangeFn>(g_slotAtomicExchange)(target, value);
}

int32_t atomic_CompareAndExchange(volatile int32_t *target, int32_t value, int32_t comparand)
{
    return bound<ModAtomicCompareAndExchangeFn>(g_slotAtomicCompareAndExchange)(target, value, comparand);
}

int32_t atomic_CompareOrAdd(volatile int32_t *target, int32_t comparand, int32_t delta)
{
    return bound<ModAtomicCompareOrAddFn>(g_slotAtomicCompareOrAdd)(target, comparand, delta);
}

void dbg_Message(const char *text, int32_t level, const char *source, int32_t line)
{
    bound<ModDbgMessageFn>(g_slotDbgMessage)(text, level, source, line);
}

void dbg_Event(uint32_t code, uint32_t value1, uint32_t value2)
{
    bound<ModDbgEventFn>(g_slotDbgEvent)(code, value1, value2);
}

void dbg_Break(void)
{
    bound<ModDbgBreakFn>(g_slotDbgBreak)();
}

void *tls_GetContext(void)
{
    return bound<ModContextGetFn>(g_slotTlsGetContext)();
}

XRTResult tls_SetContext(void *context)
{
    return bound<ModContextSetFn>(g_slotTlsSetContext)(context);
}

void *pls_GetContext(void)
{
    return bound<ModContextGetFn>(g_slotPlsGetContext)();
}

XRTResult pls_SetContext(void *context)
{
    return bound<ModContextSetFn>(g_slotPlsSetContext)(context);
}

// ---- optional: report and answer a fixed value when the slot is empty ----

XRTResult env_GetCurrent(HostEnvironment **out)
{
    if (g_slotEnvGetCurrent) return bound<ModEnvGetCurrentFn>(g_slotEnvGetCurrent)(out);
    reportNotFixedUp("env_GetCurrent() not fixed-up", "a1_imp_env_GetCurrent", kEnvStubLine);
    return XRT_ENOTBOUND;
}

XRTResult env_CreateInstance(XRTClsId cls, void **out)
{
    if (g_slotEnvCreateInstance) return bound<ModEnvCreateInstanceFn>(g_slotEnvCreateInstance)(cls, out);
    reportNotFixedUp("env_CreateInstance() not fixed-up", "a1_imp_env_CreateInstance", kEnvStubLine);
    return XRT_ENOTBOUND;
}

XRTResult env_Init(HostEnvironment *env, uint32_t flags, HostEnvironment **outPrevious)
{
    if (g_slotEnvInit) return bound<ModEnvInitFn>(g_slotEnvInit)(env, flags, outPrevious);
    reportNotFixedUp("env_Init() not fixed-up", "a1_imp_env_Init", kEnvStubLine);
    return XRT_ENOTBOUND;
}

void *tls_QueryInterface(XRTIid iid)
{
    if (g_slotTlsQueryInterface) return bound<ModTlsQueryInterfaceFn>(g_slotTlsQueryInterface)(iid);
    reportNotFixedUp("tls_QueryInterface() not fixed-up", "a1_imp_tls_QueryInterface", kEnvStubLine);
    return nullptr;
}

int32_t dbg_MessageId(uint32_t messageId, int32_t level, const char *source, int32_t line, uintptr_t argument)
{
    if (g_slotDbgMessageId)
        return bound<ModDbgMessageIdFn>(g_slotDbgMessageId)(messageId, level, source, line, argument);
    reportNotFixedUp("dbg_MessageId() not fixed-up", "a1_imp_dbg_MessageId", kMessageIdStubLine);
    return 0;
}

} // extern "C"
