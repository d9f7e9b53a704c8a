// The device's single event loop (see EventLoop.h).
#include "core/EventLoop.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace moss {

namespace {
// The longest single wait, in real time, for a source that awaits input; the loop checks again
// after each (a source may stop awaiting without any descriptor becoming ready).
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

PollRegistration &PollRegistration::operator=(PollRegistration &&other) noexcept {
    if (this != &other) {
        reset();
        sources_ = std::move(other.sources_);
        source_ = std::exchange(other.source_, nullptr);
    }
    return *this;
}

void PollRegistration::reset() {
    if (auto list = sources_.lock(); list && source_) std::erase(*list, source_);
    sources_.reset();
    source_ = nullptr;
}

PollRegistration EventLoop::addPollSource(PollSource &source) {
    if (std::find(sources_->begin(), sources_->end(), &source) == sources_->end()) sources_->push_back(&source);
    return PollRegistration(sources_, &source);
}

bool EventLoop::pollSources(uint32_t waitMs) {
    // A copy: a source may go away while another one is dispatched.
    const auto sources = *sources_;
    std::vector<pollfd> fds;
    std::vector<size_t> firsts;
    for (PollSource *s : sources) {
        firsts.push_back(fds.size());
        s->descriptors(fds);
    }
    firsts.push_back(fds.size());
    int n = ::poll(fds.empty() ? nullptr : fds.data(), fds.size(), static_cast<int>(waitMs));
    if (n < 0) {
        for (auto &fd : fds) fd.revents = 0; // interrupted: report nothing, the next step polls again
    }
    bool any = false;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (std::find(sources_->begin(), sources_->end(), sources[i]) == sources_->end()) continue;
        std::span<const pollfd> mine(fds.data() + firsts[i], firsts[i + 1] - firsts[i]);
        any = sources[i]->dispatch(mine) || any;
    }
    return any;
}

bool EventLoop::anySourceAwaiting() const {
    return std::any_of(sources_->begin(), sources_->end(), [](const PollSource *s) { return s->awaitingInput(); });
}

void EventLoop::waitForInput(std::optional<uint64_t> due) {
    uint64_t wait = kAwaitSliceMs;
    if (due) wait = std::min<uint64_t>(wait, *due > clock_.nowMs() ? *due - clock_.nowMs() : 0);
    const auto start = std::chrono::steady_clock::now();
    pollSources(static_cast<uint32_t>(wait));
    if (clock_.realtime()) return;
    // The device clock follows the wall clock while it waits for a partner.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    uint64_t target = clock_.nowMs() + static_cast<uint64_t>(elapsed.count());
    if (due) target = std::min(target, *due);
    clock_.advanceTo(target);
}

bool EventLoop::step() {
    if (!sources_->empty()) pollSources(0);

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
            waitForInput(due);
            return true;
        }
        if (clock_.realtime() && !sources_->empty()) {
            // Real time: wait for the timer on the descriptors, so input is taken as it comes.
            pollSources(static_cast<uint32_t>(std::min<uint64_t>(due - clock_.nowMs(), 1000)));
            return true;
        }
        clock_.advanceTo(due);
        return true;
    }

    if (anySourceAwaiting()) {
        waitForInput(std::nullopt);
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
