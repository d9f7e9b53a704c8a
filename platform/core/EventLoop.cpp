// The device's single event loop (see EventLoop.h).
#include "EventLoop.h"

#include <algorithm>

namespace moss {

namespace {
// How long the loop waits, in real time, for a source that expects input before it lets the
// clock move on. Short, so an unanswered request costs little.
constexpr uint32_t kAwaitSliceMs = 10;
} // namespace

void EventLoop::post(Task task) { ready_.push_back(std::move(task)); }

void EventLoop::postFront(Task task) { ready_.push_front(std::move(task)); }

EventLoop::TimerId EventLoop::addTimer(uint64_t delayMs, Task task) {
    TimerId id = nextSequence_++;
    auto key = std::make_pair(clock_.nowMs() + delayMs, id);
    timers_.emplace(key, std::move(task));
    timerIndex_.emplace(id, key);
    return id;
}

bool EventLoop::cancelTimer(TimerId id) {
    auto it = timerIndex_.find(id);
    if (it == timerIndex_.end()) return false;
    timers_.erase(it->second);
    timerIndex_.erase(it);
    return true;
}

std::optional<uint64_t> EventLoop::nextDue() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
}

void EventLoop::addPollSource(PollSource *source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void EventLoop::removePollSource(PollSource *source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

bool EventLoop::pollSources(uint32_t waitMs) {
    bool any = false;
    // A copy: a source may remove itself while polled.
    auto sources = sources_;
    for (PollSource *s : sources) any = s->poll(waitMs) || any;
    return any;
}

bool EventLoop::anySourceAwaiting() const {
    return std::any_of(sources_.begin(), sources_.end(), [](const PollSource *s) { return s->awaitingInput(); });
}

bool EventLoop::step() {
    if (!sources_.empty()) pollSources(0);

    if (!ready_.empty()) {
        Task task = std::move(ready_.front());
        ready_.pop_front();
        task();
        return true;
    }

    if (!timers_.empty()) {
        auto first = timers_.begin();
        if (first->first.first <= clock_.nowMs()) {
            Task task = std::move(first->second);
            timerIndex_.erase(first->first.second);
            timers_.erase(first);
            task();
            return true;
        }
        uint64_t due = first->first.first;
        if (anySourceAwaiting()) {
            uint64_t left = due - clock_.nowMs();
            uint32_t wait = static_cast<uint32_t>(std::min<uint64_t>(left, kAwaitSliceMs));
            if (pollSources(wait)) return true;
            if (!clock_.realtime()) clock_.advanceBy(wait);
            return true;
        }
        clock_.advanceTo(due);
        return true;
    }

    if (anySourceAwaiting()) {
        if (!pollSources(kAwaitSliceMs) && !clock_.realtime()) clock_.advanceBy(kAwaitSliceMs);
        return true;
    }
    return false;
}

EventLoop::RunEnd EventLoop::run(const std::function<bool()> &done, std::optional<uint64_t> untilMs) {
    stopRequested_ = false;
    for (;;) {
        if (done && done()) return RunEnd::Condition;
        if (stopRequested_) {
            stopRequested_ = false;
            return RunEnd::Stopped;
        }
        if (untilMs) {
            // Never jump past the limit: work due after it stays queued.
            auto due = nextDue();
            bool readyWork = !ready_.empty();
            if (clock_.nowMs() >= *untilMs && !readyWork) return RunEnd::TimeLimit;
            if (!readyWork && due && *due > *untilMs && !anySourceAwaiting()) {
                clock_.advanceTo(*untilMs);
                return RunEnd::TimeLimit;
            }
        }
        if (!step()) return RunEnd::Idle;
    }
}

void EventLoop::clear() {
    ready_.clear();
    timers_.clear();
    timerIndex_.clear();
}

} // namespace moss
