// The notification service object (see Notifier.h).
#include "Notifier.h"

#include <new>

namespace moss::notifier {

// The first three slots are the counting and query functions from AtomicCounted, and notify fills
// the fourth.
const INotifierVtbl Notifier::kTable = {addRef, release, queryInterface, notify};

Notifier::Notifier(NotificationLog &log) : INotifier{&kTable}, log_(log) {}

XRTResult Notifier::create(NotificationLog &log, INotifier **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    // The nothrow new turns an allocation failure into XRT_ENOMEMORY instead of an exception
    // crossing the C interface; *out stays null in that case.
    auto *n = new (std::nothrow) Notifier(log);
    if (!n) return XRT_ENOMEMORY;
    *out = n;
    return XRT_SUCCESS;
}

XRTResult Notifier::notify(INotifier *p, XRTClsId clsId, const char *text) {
    if (!text) return XRT_EBADPARM;
    try {
        // Copying text into a std::string and storing the entry may throw bad_alloc, which is
        // caught below.
        self(p)->log_.record(Notification{clsId, text});
    } catch (const std::bad_alloc &) {
        return XRT_ENOMEMORY; // nothing throws across the table
    }
    return XRT_SUCCESS;
}

} // namespace moss::notifier
