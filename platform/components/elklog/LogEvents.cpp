/*
 * Observers live in a map owned by LogEvents and held weakly by each Subscription, keyed by
 * increasing IDs. A subscription erases its entry when it ends, unless the map is already gone.
 * publish calls the observers in ID order, on a copy of the map.
 */
#include "LogEvents.h"

namespace moss::elklog {

struct LogEvents::Subscription::Observers {
    uint64_t nextId = 1;
    std::map<uint64_t, Observer> byId;
};

LogEvents::Subscription::Subscription(Subscription &&other) noexcept
    : observers_(std::move(other.observers_)), id_(other.id_) {
    other.observers_.reset();
}

LogEvents::Subscription &LogEvents::Subscription::operator=(Subscription &&other) noexcept {
    if (this != &other) {
        // Drops this subscription's own entry before taking over the other's.
        end();
        observers_ = std::move(other.observers_);
        id_ = other.id_;
        other.observers_.reset();
    }
    return *this;
}

void LogEvents::Subscription::end() {
    if (auto observers = observers_.lock()) observers->byId.erase(id_);
    observers_.reset();
}

LogEvents::LogEvents(Platform &) : observers_(std::make_shared<Subscription::Observers>()) {}

LogEvents::Subscription LogEvents::subscribe(Observer observer) {
    Subscription s;
    s.id_ = observers_->nextId++;
    s.observers_ = observers_;
    observers_->byId.emplace(s.id_, std::move(observer));
    return s;
}

void LogEvents::publish(const LogEvent &event) const {
    // A copy: an observer may subscribe or unsubscribe while it is told.
    const auto observers = observers_->byId;
    for (const auto &[id, observer] : observers) observer(event);
}

} // namespace moss::elklog
