// The module object's record, shared with the tests that look inside it.
#pragma once

#include <mod/IMod.h>

struct ModObject {
    const IModVtbl *pvt; // points at `ops` below: each object carries its own table
    IModVtbl ops;
    volatile int32_t count; // changed only through atomic_Add
    WeakReference *weakEnv; // owned; null when the environment offers no weak references
    ModDispatcher dispatcher;
    IBase *userObject; // owned; null when made by IMod_New
    ModClassFactory factory;
    HostEnvironment *rawEnv; // not owned; set only when there is no weak reference
};
