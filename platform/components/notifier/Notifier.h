// The notification service object (class 0x01093A01) a module creates to post notifications; each
// Notify lands in a NotificationLog.
#pragma once

#include "core/ObjectBase.h"

#include "NotificationLog.h"

#include <svc/INotifier.h>

#include <atomic>

namespace moss::notifier {

class Notifier : public INotifier, public moss::AtomicCounted<Notifier, INotifier, MOSS_IID_NOTIFIER> {
public:
    std::atomic<uint32_t> references{1}; // newer-kind modules may share the object across threads

    // A new service object (count 1) that records into `log`.
    static XRTResult create(NotificationLog &log, INotifier **out);

private:
    explicit Notifier(NotificationLog &log);

    static XRTResult notify(INotifier *p, XRTClsId clsId, const char *text);

    static const INotifierVtbl kTable;
    NotificationLog &log_;
};

} // namespace moss::notifier
