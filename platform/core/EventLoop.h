// The device's single event loop. Everything a module sees happen (events, timers, scheduled
// callbacks, signals) runs from here, one item at a time, on the calling thread.
//
// Order: work that is ready runs first, in the order it was posted (front-posted work jumps the
// queue); then timers that are due, by due time and, for equal due times, in the order they were
// set. When nothing is ready the clock jumps to the next due timer (virtual time) or waits for it
// (real time). Poll sources (serial lines, sockets) are polled before every such jump, so outside
// I/O is never starved by virtual time racing ahead.
#pragma once

#include "Clock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace moss {

// Outside I/O the loop polls. poll() moves whatever arrived into the loop (by posting work) and
// returns true when it did; `waitMs` is how long it may block waiting for input.
class PollSource {
public:
    virtual ~PollSource() = default;
    virtual bool poll(uint32_t waitMs) = 0;
    // True while the source expects input soon (a request is out to a partner). The loop then
    // waits briefly for it before letting virtual time jump.
    virtual bool awaitingInput() const { return false; }
};

class EventLoop {
public:
    using Task = std::function<void()>;
    using TimerId = uint64_t;

    explicit EventLoop(Clock &clock) : clock_(clock) {}
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    uint64_t now() const { return clock_.nowMs(); }
    Clock &clock() { return clock_; }

    void post(Task task);
    void postFront(Task task);

    TimerId addTimer(uint64_t delayMs, Task task);
    bool cancelTimer(TimerId id); // false when it already ran or was cancelled
    bool timerPending(TimerId id) const { return timerIndex_.count(id) != 0; }
    std::optional<uint64_t> nextDue() const;

    void addPollSource(PollSource *source);
    void removePollSource(PollSource *source);

    // Runs one item, or lets time move when nothing is ready. Returns false when there is nothing
    // at all left to do (idle).
    bool step();

    enum class RunEnd { Idle, Condition, TimeLimit, Stopped };
    // Runs until idle, until `done` answers true (checked after every item), until the clock
    // passes `untilMs`, or until stop() is called from inside.
    RunEnd run(const std::function<bool()> &done = {}, std::optional<uint64_t> untilMs = {});
    void stop() { stopRequested_ = true; }

    bool idle() const { return ready_.empty() && timers_.empty(); }
    size_t pendingTimers() const { return timers_.size(); }
    // Drops every queued item and timer (device restart).
    void clear();

private:
    bool pollSources(uint32_t waitMs);
    bool anySourceAwaiting() const;

    Clock &clock_;
    std::deque<Task> ready_;
    std::map<std::pair<uint64_t, uint64_t>, Task> timers_; // (due, sequence) -> task
    std::unordered_map<TimerId, std::pair<uint64_t, uint64_t>> timerIndex_;
    uint64_t nextSequence_ = 1;
    std::vector<PollSource *> sources_;
    bool stopRequested_ = false;
};

} // namespace moss
