// The shell's timers and scheduled callbacks (see ShellTimers.h).
#include "core/ShellTimers.h"

#include "core/Platform.h"

namespace moss {

namespace {

// What the platform puts into an armed record's cancel slot. The record alone identifies what to
// cancel; the active platform holds the bookkeeping.
void cancelArmedRecord(XRTCallback *record) {
    // Goes through the active platform rather than pCancelData; with no active platform the call
    // does nothing.
    if (Platform *p = Platform::active()) p->shellTimers().cancelRecord(record);
}

void arm(XRTCallback *record, Platform &platform) {
    record->pfnCancel = &cancelArmedRecord;
    record->pCancelData = &platform;
}

void disarm(XRTCallback *record) {
    record->pfnCancel = nullptr;
    record->pCancelData = nullptr;
}

} // namespace

XRTResult ShellTimers::setTimer(Module *owner, int32_t ms, XRTTimerFn fn, void *context) {
    if (!fn) return XRT_EBADPARM;
    // The key is (function, context); a callback record used as a timer has the record as both.
    Key key{reinterpret_cast<void *>(fn), context};
    auto existing = timers_.find(key);
    // Setting the same pair again cancels the loop timer first, so a pair never has two timers.
    if (existing != timers_.end()) {
        platform_.loop().cancelTimer(existing->second.timer);
        timers_.erase(existing);
    }
    // A negative delay counts as zero: the timer is due at once.
    uint64_t delay = ms < 0 ? 0 : static_cast<uint64_t>(ms);
    EventLoop::TimerId id = platform_.loop().addTimer(delay, [this, key] { fireTimer(key); });
    timers_[key] = Armed{id, owner};
    // Only the record form is armed, giving it a cancel function while the timer is pending.
    if (key.first == key.second) arm(static_cast<XRTCallback *>(context), platform_);
    return XRT_SUCCESS;
}

XRTResult ShellTimers::cancelTimer(XRTTimerFn fn, void *context) {
    bool any = false;
    for (auto it = timers_.begin(); it != timers_.end();) {
        // A null fn matches every timer with this context.
        bool match = it->first.second == context && (!fn || it->first.first == reinterpret_cast<void *>(fn));
        if (!match) {
            ++it;
            continue;
        }
        platform_.loop().cancelTimer(it->second.timer);
        // A cancelled record timer is disarmed so its cancel function no longer points here.
        if (it->first.first == it->first.second) disarm(static_cast<XRTCallback *>(it->first.second));
        it = timers_.erase(it);
        any = true;
    }
    // Cancelling a timer that is not armed is harmless; callers do it routinely.
    (void)any;
    return XRT_SUCCESS;
}

void ShellTimers::fireTimer(Key key) {
    auto it = timers_.find(key);
    if (it == timers_.end()) return;
    Module *owner = it->second.owner;
    // The entry is erased before the callback runs, so a callback that sets its own pair again
    // adds a fresh timer that is not lost.
    timers_.erase(it);
    // The callback runs under a CallScope for the module that set the timer.
    CallScope scope(platform_, owner);
    if (key.first == key.second) {
        auto *record = static_cast<XRTCallback *>(key.second);
        disarm(record);
        if (record->pfnNotify) record->pfnNotify(record->pNotifyData);
    } else {
        reinterpret_cast<XRTTimerFn>(key.first)(key.second);
    }
}

void ShellTimers::schedule(Module *owner, XRTCallback *record) {
    if (!record || !record->pfnNotify) return;
    // A record already pending keeps its one run; the duplicate uses no generation.
    if (scheduled_.count(record)) return; // already pending: it runs once
    uint64_t generation = nextGeneration_++;
    scheduled_[record] = Scheduled{generation, owner};
    arm(record, platform_);
    platform_.loop().post([this, record, generation] { fireScheduled(record, generation); });
}

// Each posted run carries its generation: if b was scheduled as 3, cancelled and scheduled again
// as 4, the run for 3 finds 4 stored and does nothing.
void ShellTimers::fireScheduled(XRTCallback *record, uint64_t generation) {
    auto it = scheduled_.find(record);
    if (it == scheduled_.end() || it->second.generation != generation) return; // cancelled meanwhile
    Module *owner = it->second.owner;
    scheduled_.erase(it);
    disarm(record);
    CallScope scope(platform_, owner);
    if (record->pfnNotify) record->pfnNotify(record->pNotifyData);
}

bool ShellTimers::cancelRecord(XRTCallback *record) {
    if (!record) return false;
    // Cancels both kinds a record can be armed for and disarms it even when neither was pending.
    bool any = scheduled_.erase(record) != 0;
    Key key{record, record};
    auto it = timers_.find(key);
    if (it != timers_.end()) {
        platform_.loop().cancelTimer(it->second.timer);
        timers_.erase(it);
        any = true;
    }
    disarm(record);
    return any;
}

// Loop timers and posted runs are not cancelled here; the loop is cleared separately.
void ShellTimers::clear() {
    timers_.clear();
    scheduled_.clear();
}

} // namespace moss
