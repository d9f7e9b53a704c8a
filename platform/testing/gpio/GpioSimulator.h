// A simulator for the GPIO tests: a private device holding copies of the staged pinplugin and
// pinpluginproxy modules, with a settings file the test chooses, booted as a real platform. The
// plug-in can also be placed in a hosting mossim process, which then serves the same device.
#pragma once

#include "core/Platform.h"
#include "support/TempFolder.h"

#include <pin/IPinPlugin.h>
#include <pin/IPinProxy.h>
#include <xrt/ISignal.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace gpiotest {

// The shipped settings: three pins, types "010", states "101".
inline constexpr const char *kDefaultSettings = "[Configuration]\nNum=3\nPinType=010\nPinState=101\n";

class GpioSimulator {
public:
    explicit GpioSimulator(const std::string &settings = kDefaultSettings);
    ~GpioSimulator(); // ends any hosting process, shuts the platform down; the device goes with its folder
    GpioSimulator(const GpioSimulator &) = delete;
    GpioSimulator &operator=(const GpioSimulator &) = delete;

    moss::Platform &platform() { return *platform_; }
    const std::filesystem::path &device() const { return device_; }
    void writeSettings(const std::string &text);
    void removeSettings();

    // Creates `cls` as the platform would for a module (through the newer-kind environment).
    XRTResult create(XRTClsId cls, void **out);
    // Places the plug-in's placement group (0x010A45DA) in a hosting mossim process, or back here.
    void placeRemotely(bool remote);

private:
    moss::support::TempFolder folder_; // goes last, with the device in it
    std::filesystem::path device_;
    std::unique_ptr<moss::Platform> platform_;
};

// A signal that counts how often it was raised and how many references it holds.
struct CountingSignal {
    CountingSignal();
    ISignal *get() { return reinterpret_cast<ISignal *>(this); }
    const ISignalVtbl *pvt;
    std::atomic<int> refs{1};
    std::atomic<int> raised{0};
};

} // namespace gpiotest
