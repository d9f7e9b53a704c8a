// The shell's one-shot timers and scheduled callbacks, kept per (callback, context) on top of the
// event loop.
//
// ISHELL_SetTimer (ms, fn, ctx): a second SetTimer with the same pair re-arms it. Given a callback
// record as both fn and ctx, the record's notify function runs when due, and while the timer is
// armed the record's cancel function (filled in by the platform) cancels it.
// ISHELL_CancelTimer (fn, ctx) cancels that pair; a null fn cancels every timer with that context.
// ISHELL_ScheduleCallback (record) runs the record's notify once from the loop; scheduling a record
// already scheduled keeps the one pending run; its cancel function cancels it.
#pragma once

#include "core/EventLoop.h"

#include <xrt/IShell.h>

#include <map>
#include <utility>

namespace moss {

class Module;
class Platform;

class ShellTimers {
public:
    explicit ShellTimers(Platform &platform) : platform_(platform) {}

    XRTResult setTimer(Module *owner, int32_t ms, XRTTimerFn fn, void *context);
    XRTResult cancelTimer(XRTTimerFn fn, void *context);
    void schedule(Module *owner, XRTCallback *record);
    // Cancels whatever `record` is armed for (timer or scheduled run); true when something was.
    bool cancelRecord(XRTCallback *record);

    size_t pendingTimers() const { return timers_.size(); }
    size_t pendingCallbacks() const { return scheduled_.size(); }
    // Device restart: forgets everything (the loop is cleared separately). Records are left as they
    // are: their modules are going away.
    void clear();

private:
    using Key = std::pair<void *, void *>; // (fn, context)
    struct Armed {
        EventLoop::TimerId timer = 0;
        Module *owner = nullptr;
    };
    struct Scheduled {
        uint64_t generation = 0;
        Module *owner = nullptr;
    };

    void fireTimer(Key key);
    void fireScheduled(XRTCallback *record, uint64_t generation);

    Platform &platform_;
    std::map<Key, Armed> timers_;
    std::map<XRTCallback *, Scheduled> scheduled_;
    uint64_t nextGeneration_ = 1;
};

} // namespace moss
