/* The symbol names of the 16 platform services a newer-kind image imports, in the order of the
 * image's import table: the 11 required ones first, then the 5 optional ones. Expand with a macro
 * that takes one name, e.g.
 *
 *     #define NAME_TEXT(name) #name,
 *     static const char *const names[] = {MOD_IMPORT_NAMES(NAME_TEXT)};
 */
#ifndef MOD_IMPORT_NAMES_H
#define MOD_IMPORT_NAMES_H

#define MOD_IMPORT_NAMES(X)                                                                                            \
    X(atomic_atomic_Add)                                                                                               \
    X(atomic_atomic_Exchange)                                                                                          \
    X(atomic_atomic_CompareAndExchange)                                                                                \
    X(atomic_atomic_CompareOrAdd)                                                                                      \
    X(dbg_dbg_Message)                                                                                                 \
    X(dbg_dbg_Event)                                                                                                   \
    X(dbg_dbg_Break)                                                                                                   \
    X(tls_tls_GetContext)                                                                                              \
    X(tls_tls_SetContext)                                                                                              \
    X(pls_pls_GetContext)                                                                                              \
    X(pls_pls_SetContext)                                                                                              \
    X(env_env_GetCurrent)                                                                                              \
    X(env_env_CreateInstance)                                                                                          \
    X(env_env_Init)                                                                                                    \
    X(tls_tls_QueryInterface)                                                                                          \
    X(dbg_dbg_MessageId)

#endif
