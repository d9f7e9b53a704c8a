// Registers the notification service (class 0x01093A01) with the platform; every notification
// lands in the process-wide NotificationLog.
#include "Notifier.h"

#include "core/ComponentRegistry.h"

namespace {

XRTResult makeNotifier(const moss::ComponentContext &, void **out) {
    return moss::notifier::Notifier::create(moss::notifier::NotificationLog::global(),
                                            reinterpret_cast<INotifier **>(out));
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_NOTIFIER, "notifier", makeNotifier);
