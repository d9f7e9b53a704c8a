// The device's single event loop. Everything a module sees happen (events, timers, scheduled
// callbacks, signals) runs from here, one item at a time, on the calling thread.
//
// Order: work that is ready runs first, in the order it was posted (front-posted work jumps the
// queue); then timers that are due, by due time and, for equal due times, in the order they were
// set. When nothing is ready the clock jumps to the next due timer (virtual time) or waits for it
// (real time). Poll sources (serial lines, sockets) are polled before every step; while one awaits
// input the clock follows the wall clock instead of jumping, so a partner's answer is never
// overtaken by virtual time racing ahead.
#pragma once

#include "core/Clock.h"

#include <poll.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace moss {

// Outside I/O the loop waits on: descriptors of serial lines, sockets, pipes.
//
// Before every step the loop polls each source's descriptors without waiting and hands the results
// to dispatch(), which moves whatever arrived into the loop by posting work. When nothing is ready
// and a source is awaiting input (a partner working in wall time may answer), the loop waits on the
// descriptors in real time and the device clock follows the wall clock; when none is, virtual time
// jumps to the next timer as before.
class PollSource {
public:
    virtual ~PollSource() = default;
    // The descriptors to wait on now, with the events wanted (POLLIN, POLLOUT). None is fine.
    virtual void descriptors(std::vector<pollfd> &out) { (void)out; }
    // The outcome for this source's descriptors, in the order descriptors() gave them (revents 0
    // when nothing happened). True when it posted work.
    virtual bool dispatch(std::span<const pollfd> results) = 0;
    // True while a partner may still answer: the clock must not jump past the answer.
    virtual bool awaitingInput() const { return false; }
};

class EventLoop;

// A poll source's place in the loop, owned by whoever registered the source: the source stays
// registered while the handle lives. Safe to outlive the loop.
class PollRegistration {
public:
    PollRegistration() = default;
    PollRegistration(PollRegistration &&other) noexcept { *this = std::move(other); }
    PollRegistration &operator=(PollRegistration &&other) noexcept;
    PollRegistration(const PollRegistration &) = delete;
    PollRegistration &operator=(const PollRegistration &) = delete;
    ~PollRegistration() { reset(); }

    void reset(); // unregisters now
    bool active() const { return source_ != nullptr && !sources_.expired(); }

private:
    friend class EventLoop;
    using SourceList = std::vector<PollSource *>;
    PollRegistration(std::weak_ptr<SourceList> sources, PollSource *source)
        : sources_(std::move(sources)), source_(source) {}
    std::weak_ptr<SourceList> sources_;
    PollSource *source_ = nullptr;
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

    // Registers `source` until the returned handle goes away (or is reset).
    [[nodiscard]] PollRegistration addPollSource(PollSource &source);
    size_t pollSourceCount() const { return sources_->size(); }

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
    // Waits up to waitMs (real time) on every source's descriptors and dispatches the results.
    bool pollSources(uint32_t waitMs);
    bool anySourceAwaiting() const;
    // Nothing ready and a source awaits input: wait in real time, the clock following the wall
    // clock, but never past `due` (the next timer) when there is one.
    void waitForInput(std::optional<uint64_t> due);

    Clock &clock_;
    std::deque<Task> ready_;
    std::map<std::pair<uint64_t, uint64_t>, Task> timers_; // (due, sequence) -> task
    std::unordered_map<TimerId, std::pair<uint64_t, uint64_t>> timerIndex_;
    uint64_t nextSequence_ = 1;
    std::shared_ptr<PollRegistration::SourceList> sources_ = std::make_shared<PollRegistration::SourceList>();
    bool stopRequested_ = false;
};

} // namespace moss
