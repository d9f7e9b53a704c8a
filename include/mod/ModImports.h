/* The 16 platform services a newer-kind image imports by name, and the fix-up that binds them.
 *
 * Each import has a slot (one pointer-sized word, empty in the image) and an import function that
 * the module calls. Required imports (the atomics, debug output, thread and process contexts) call
 * through their slot unconditionally: the loader refuses an image whose required imports it could
 * not bind. Optional imports (env_*, tls_QueryInterface, dbg_MessageId) check their slot; an empty
 * one makes the call report "<name>() not fixed-up" through dbg_Message and return a fixed value.
 *
 * The symbol string of an import is group "_" service, the service name starting with the group
 * again: "atomic_atomic_Add".
 */
#ifndef MOD_IMPORTS_H
#define MOD_IMPORTS_H

#include "HostEnvironment.h"

/* Binds one slot: stores the service's address there and answers 0, or answers non-zero. */
typedef int32_t (*ModSymbolResolver)(void *context, const char *symbol, void **slot);

typedef struct ModImport {
    const char *symbol;
    void **slot;
} ModImport;

#define MOD_REQUIRED_IMPORT_COUNT 11
#define MOD_OPTIONAL_IMPORT_COUNT 5

/* What the services do (the platform implements them with exactly these signatures). */
typedef int32_t (*ModAtomicAddFn)(volatile int32_t *counter, int32_t delta);     /* new value */
typedef int32_t (*ModAtomicExchangeFn)(volatile int32_t *target, int32_t value); /* old value */
/* Stores `value` when *target equals `comparand`; answers the old value. */
typedef int32_t (*ModAtomicCompareAndExchangeFn)(volatile int32_t *target, int32_t value, int32_t comparand);
/* Adds `delta` unless *target equals `comparand`; answers the old value. */
typedef int32_t (*ModAtomicCompareOrAddFn)(volatile int32_t *target, int32_t comparand, int32_t delta);
typedef void (*ModDbgMessageFn)(const char *text, int32_t level, const char *source, int32_t line);
typedef void (*ModDbgEventFn)(uint32_t code, uint32_t value1, uint32_t value2);
typedef void (*ModDbgBreakFn)(void);
typedef void *(*ModContextGetFn)(void);
typedef XRTResult (*ModContextSetFn)(void *context);
/* The environment current on this thread (a reference for the caller). */
typedef XRTResult (*ModEnvGetCurrentFn)(HostEnvironment **out);
/* Creates a class through the current environment. */
typedef XRTResult (*ModEnvCreateInstanceFn)(XRTClsId cls, void **out);
/* Makes `env` current on the calling thread (flags must be 0); the previous one is handed out
 * (a reference) when `outPrevious` is given, else released. A null env clears the binding. */
typedef XRTResult (*ModEnvInitFn)(HostEnvironment *env, uint32_t flags, HostEnvironment **outPrevious);
/* The current environment queried for `iid` (a reference for the caller), or null. */
typedef void *(*ModTlsQueryInterfaceFn)(XRTIid iid);
/* A message given by number with one argument; answers 0. */
typedef int32_t (*ModDbgMessageIdFn)(uint32_t messageId, int32_t level, const char *source, int32_t line,
                                     uintptr_t argument);

MOD_BEGIN_C

/* The exported fix-up: 0 when every required import is bound, 1 at the first that is not (the later
 * ones are then not offered to the resolver). Unbound optional imports leave their slot empty. */
MOD_EXPORT int32_t ModImage_SymbolFixup(ModSymbolResolver resolver, void *context);

/* The tables, in binding order. */
extern const ModImport g_modRequiredImports[MOD_REQUIRED_IMPORT_COUNT];
extern const ModImport g_modOptionalImports[MOD_OPTIONAL_IMPORT_COUNT];

/* Import functions: required. */
int32_t atomic_Add(volatile int32_t *counter, int32_t delta);
int32_t atomic_Exchange(volatile int32_t *target, int32_t value);
int32_t atomic_CompareAndExchange(volatile int32_t *target, int32_t value, int32_t comparand);
int32_t atomic_CompareOrAdd(volatile int32_t *target, int32_t comparand, int32_t delta);
void dbg_Message(const char *text, int32_t level, const char *source, int32_t line);
void dbg_Event(uint32_t code, uint32_t value1, uint32_t value2);
void dbg_Break(void);
void *tls_GetContext(void);
XRTResult tls_SetContext(void *context);
void *pls_GetContext(void);
XRTResult pls_SetContext(void *context);

/* Import functions: optional (the value in brackets is the answer when not bound). */
XRTResult env_GetCurrent(HostEnvironment **out);                                                                /* 13 */
XRTResult env_CreateInstance(XRTClsId cls, void **out);                                                         /* 13 */
XRTResult env_Init(HostEnvironment *env, uint32_t flags, HostEnvironment **outPrevious);                        /* 13 */
void *tls_QueryInterface(XRTIid iid);                                                                           /* 0 */
int32_t dbg_MessageId(uint32_t messageId, int32_t level, const char *source, int32_t line, uintptr_t argument); /* 0 */

MOD_END_C

/* A trace through dbg_Message with the caller's source and line. */
#define MOD_TRACE(level, text) dbg_Message((text), (level), __FILE_NAME__, __LINE__)

#endif
