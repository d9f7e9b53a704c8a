// The notification service object (class 0x01093A01) a module creates to post notifications; each
// Notify lands in a NotificationLog.
#pragma once

#include "NotificationLog.h"

#include <svc/INotifier.h>

#include <atomic>

namespace moss::notifier {

class Notifier : public INotifier {
public:
    // A new service object (count 1) that records into `log`.
    static XRTResult create(NotificationLog &log, INotifier **out);

private:
    explicit Notifier(NotificationLog &log);
    static Notifier *self(INotifier *p) { return static_cast<Notifier *>(p); }

    static uint32_t addRef(INotifier *p);
    static uint32_t release(INotifier *p);
    static XRTResult queryInterface(INotifier *p, XRTIid iid, void **out);
    static XRTResult notify(INotifier *p, XRTClsId clsId, const char *text);

    static const INotifierVtbl kTable;
    std::atomic<uint32_t> refs_{1};
    NotificationLog &log_;
};

} // namespace moss::notifier
