// The event stream (see EventStream.h).
#include "serve/EventStream.h"

namespace moss::serve {

void EventStream::publish(std::string type, std::string data) {
    {
        std::lock_guard lock(mutex_);
        // publish and publishLatest share one counter, so one sequence orders both kinds. Once the
        // backlog holds more than kBacklog (4000) events, the oldest is dropped.
        backlog_.push_back({++sequence_, std::move(type), std::move(data)});
        if (backlog_.size() > kBacklog) backlog_.pop_front();
    }
    changed_.notify_all();
}

void EventStream::publishLatest(std::string type, std::string data) {
    {
        std::lock_guard lock(mutex_);
        // The slot is looked up before `type` is moved into it. On a repeated type the old entry
        // is overwritten, so only the newest is kept.
        StreamEvent &slot = latest_[type];
        slot = {++sequence_, std::move(type), std::move(data)};
    }
    changed_.notify_all();
}

std::vector<StreamEvent> EventStream::next(Position &position, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // publish, publishLatest and close wake this. If the time-out passes with nothing newer, the
    // empty vector below is returned.
    changed_.wait_for(lock, timeout, [&] { return closed_ || sequence_ > position.sequence; });
    std::vector<StreamEvent> out;
    if (closed_) return out;
    // The latest frame, state and catalog first, then the events in order.
    for (const auto &[type, event] : latest_) {
        // The per-type sequence already sent means each latest-kind event reaches a page once, and
        // again only after it is replaced. A page whose position is older than the backlog's front
        // misses the dropped events.
        uint64_t &sent = position.latest[type];
        if (event.sequence > sent) {
            out.push_back(event);
            sent = event.sequence;
        }
    }
    for (const StreamEvent &event : backlog_)
        if (event.sequence > position.sequence) out.push_back(event);
    // Jumping to sequence_ also counts the latest-kind events as seen, so the next wait sleeps
    // until something newer is published.
    position.sequence = sequence_;
    return out;
}

void EventStream::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool EventStream::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

} // namespace moss::serve
