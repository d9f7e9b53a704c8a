// The record of notifications posted through the notification service: every (class ID, text)
// pair in the order it arrived, kept where tests and tools (mossim) read them.
//
// One log serves the whole simulator process. Newer-kind modules may post from several threads,
// so the log guards itself.
#pragma once

#include <xrt/XRTBase.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace moss::notifier {

struct Notification {
    XRTClsId clsId = 0;
    std::string text;
    bool operator==(const Notification &) const = default;
};

class NotificationLog {
public:
    using Listener = std::function<void(const Notification &)>;

    static NotificationLog &global();

    void record(Notification n);
    std::vector<Notification> entries() const;
    // How many recorded notifications match (class ID, text).
    std::size_t count(XRTClsId clsId, const std::string &text) const;
    void clear();
    // Called after each record, outside the log's lock (a tool may print as notifications come).
    void setListener(Listener listener);

private:
    mutable std::mutex mutex_;
    std::vector<Notification> entries_;
    Listener listener_;
};

} // namespace moss::notifier
