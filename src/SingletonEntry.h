// The record the singleton component keeps per key, shared with the tests that look inside it.
#pragma once

#include <mod/HostEnvironment.h>

struct SingletonEntry {
    SingletonRegistryLink link;  // belongs to the registry; never touched here
    HostEnvironment *env;        // owned reference
    SingletonRegistry *registry; // owned reference
    IBase *instance;             // owned strong instance, or null
    WeakReference *weak;         // owned weak reference to the instance, or null
    LockObject *lock;            // guards busy and wait
    WaitObject *wait;            // created on demand when a caller has to wait
    int32_t busy;                // 1 while one caller creates or resolves the instance
    int32_t registered;          // 1 once the entry is in the registry
};

extern "C" void Singleton_DestroyEntry(void *entry);
