// The notification record (see NotificationLog.h).
#include "NotificationLog.h"

#include <algorithm>

namespace moss::notifier {

// A function-local static, so the one process-wide log is built on first use, and that
// construction is thread-safe in C++11.
NotificationLog &NotificationLog::global() {
    static NotificationLog log;
    return log;
}

void NotificationLog::record(Notification n) {
    // The listener is copied under the lock and called after the lock is released, so a listener
    // that calls back into the log cannot deadlock on the non-recursive mutex.
    Listener listener;
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(n);
        listener = listener_;
    }
    if (listener) listener(n);
}

std::vector<Notification> NotificationLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::size_t NotificationLog::count(XRTClsId clsId, const std::string &text) const {
    std::lock_guard lock(mutex_);
    // Counts entries equal in both class ID and text, using Notification's defaulted equality, so
    // the text comparison is exact.
    return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), Notification{clsId, text}));
}

void NotificationLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void NotificationLog::setListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

} // namespace moss::notifier
