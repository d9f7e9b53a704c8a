// The GPIO tests' simulator (see GpioSimulator.h).
#include "testing/gpio/GpioSimulator.h"

#include "components/notifier/NotificationLog.h"
#include "components/remote/RemoteHosting.h"
#include "newkind/NewKindHost.h"
#include "newkind/PlacementPolicy.h"

#include <mod/ModBase.h>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace gpiotest {

namespace {

// These functions treat the ISignal pointer as the CountingSignal itself; get() hands out the
// struct's own address, and pvt is its first member.
uint32_t signalAddRef(ISignal *p) { return ++reinterpret_cast<CountingSignal *>(p)->refs; }
uint32_t signalRelease(ISignal *p) { return --reinterpret_cast<CountingSignal *>(p)->refs; } // lives in the test
// Only the base interface is answered, and a successful query adds a reference, so refs counts the
// one the caller must release; any other ID gets null and XRT_ECLASSNOTSUPPORT.
XRTResult signalQuery(ISignal *p, XRTIid iid, void **out) {
    *out = iid == XRTIID_BASE ? p : nullptr;
    if (*out) signalAddRef(p);
    return *out ? XRT_SUCCESS : XRT_ECLASSNOTSUPPORT;
}
// Raising only counts, so a test reads raised to see how often the plug-in signalled.
XRTResult signalSet(ISignal *p) {
    ++reinterpret_cast<CountingSignal *>(p)->raised;
    return XRT_SUCCESS;
}
// The functions must appear in the table's slot order: add-ref, release, query, set.
const ISignalVtbl kSignalTable = {signalAddRef, signalRelease, signalQuery, signalSet};

} // namespace

// refs starts at 1 for the test's own reference.
CountingSignal::CountingSignal() : pvt(&kSignalTable) {}

// folder_ is declared before device_, so the folder exists when device_ takes its path. The
// settings are written before boot, so the first plug-in object reads them.
GpioSimulator::GpioSimulator(const std::string &settings) : folder_("gpio-device"), device_(folder_.path()) {
    for (const char *module : {"pinplugin", "pinpluginproxy"})
        fs::copy(fs::path(MOSS_DEVICE_DIR) / module, device_ / module, fs::copy_options::recursive);
    writeSettings(settings);

    // The notification log is process-wide, so clearing it before boot keeps entries from earlier
    // tests out of this one.
    moss::notifier::NotificationLog::global().clear();
    moss::PlatformOptions options;
    options.deviceDir = device_;
    platform_ = std::make_unique<moss::Platform>(options);
    std::vector<std::string> errors;
    // The failure is non-fatal: the test goes on, and the destructor still shuts the platform
    // down.
    if (!platform_->boot(errors)) ADD_FAILURE() << "device did not boot: " << (errors.empty() ? "" : errors.front());
}

// The plug-in is brought back here and the hosting process ended before the platform shuts down.
// Leak reports are read only after shutdown, and each leaked origin becomes a separate failure.
GpioSimulator::~GpioSimulator() {
    placeRemotely(false);
    moss::remote::RemoteHosting::global().shutdown();
    platform_->shutdown();
    for (const auto &leak : platform_->leakReports())
        for (const auto &origin : leak.origins) ADD_FAILURE() << leak.module << " leaked blocks from " << origin.origin;
    platform_.reset();
}

// trunc replaces any earlier settings, so a test can change what the next plug-in object reads.
void GpioSimulator::writeSettings(const std::string &text) {
    std::ofstream(device_ / "pinplugin" / "pinSettings.ini", std::ios::binary | std::ios::trunc) << text;
}

void GpioSimulator::removeSettings() { fs::remove(device_ / "pinplugin" / "pinSettings.ini"); }

// Goes through this platform's newer-kind host, so the class is made as it would be for a module.
XRTResult GpioSimulator::create(XRTClsId cls, void **out) {
    return moss::newkind::NewKindHost::forPlatform(*platform_)->createClass(cls, out);
}

// The hosting service and the placement policy are both process-wide. The host is configured with
// this device's folder, so the mossim process serves the same files.
void GpioSimulator::placeRemotely(bool remote) {
    if (remote)
        moss::remote::RemoteHosting::global().configure(MOSSIM_PATH, device_);
    else
        moss::remote::RemoteHosting::global().unconfigure();
    moss::newkind::PlacementPolicy::global().setRemote(XRTCLSID_PINPLUGIN, remote);
}

} // namespace gpiotest
