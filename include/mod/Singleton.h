/* Per-key singletons: one instance per key text and environment, shared by every caller.
 *
 * Modes:
 *   MOD_SINGLETON_PREFER_WEAK (0)  keep a weak reference when the instance offers a weak-reference
 *                                   source (it then dies with its last user and is created anew on
 *                                   the next request), else keep a strong reference
 *   MOD_SINGLETON_STRONG (1)        always keep a strong reference (the instance lives as long as
 *                                   the environment)
 *   MOD_SINGLETON_WEAK_ONLY (2)     weak only: an instance without a weak-reference source is
 *                                   released and the request fails with XRT_EFAILED
 *
 * Safe to call from several threads at once: exactly one caller creates, the others wait for it and
 * receive the same instance. No lock is held while the creator runs.
 */
#ifndef MOD_SINGLETON_H
#define MOD_SINGLETON_H

#include "HostEnvironment.h"

enum { MOD_SINGLETON_PREFER_WEAK = 0, MOD_SINGLETON_STRONG = 1, MOD_SINGLETON_WEAK_ONLY = 2 };

/* The general creator form: (first extra word, environment, class ID, second extra word, out). */
typedef XRTResult (*SingletonCreator)(void *arg1, HostEnvironment *env, XRTClsId cls, void *arg2, void **out);
/* Shorthand creator forms. The first matches HostEnvironment's CreateInstance. */
typedef XRTResult (*SingletonCreator3)(HostEnvironment *env, XRTClsId cls, void **out);
typedef XRTResult (*SingletonCreator4)(HostEnvironment *env, XRTClsId cls, void *extra, void **out);

MOD_BEGIN_C

/* Gets the instance kept for `key`, creating it with creator(arg1, env, cls, arg2, out) when there is
 * none (or its weak reference no longer resolves). `out` receives a reference for the caller. */
XRTResult Singleton_GetOrCreate(HostEnvironment *env, const char *key, XRTClsId cls, int32_t mode,
                                SingletonCreator creator, void *arg1, void *arg2, void **out);
XRTResult Singleton_Get(HostEnvironment *env, const char *key, XRTClsId cls, int32_t mode, SingletonCreator3 creator,
                        void **out);
XRTResult Singleton_GetWithArg(HostEnvironment *env, const char *key, XRTClsId cls, int32_t mode,
                               SingletonCreator4 creator, void *extra, void **out);

MOD_END_C

#endif
