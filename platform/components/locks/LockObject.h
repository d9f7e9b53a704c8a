// Lock and wait objects that newer-kind modules create by class ID (see mod/HostEnvironment.h).
#pragma once

#include <mod/HostEnvironment.h>

namespace moss::newkind {

// A new lock (count 1): a non-recursive mutex.
XRTResult createLockObject(LockObject **out);
// A new wait object (count 1): waiters sleep until the next WakeAll.
XRTResult createWaitObject(WaitObject **out);

} // namespace moss::newkind
