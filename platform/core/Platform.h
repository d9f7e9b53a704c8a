// The simulated device: owns the clock and event loop, the tracked heap, the file system, the
// module catalog and the loaded modules, the applets, the screen and the trace. It is the one
// object the rest of the simulator (components, the mossim command, tests) talks to.
//
// One platform is active per process at a time: the helper table handed to modules is a table of
// plain C functions, and they reach the platform through Platform::active().
#pragma once

#include "core/AppletManager.h"
#include "core/Clock.h"
#include "core/ComponentRegistry.h"
#include "core/DeviceFiles.h"
#include "core/EventLoop.h"
#include "core/Module.h"
#include "core/ModuleCatalog.h"
#include "core/Screen.h"
#include "core/ShellTimers.h"
#include "core/TraceLog.h"
#include "core/TrackedHeap.h"

#include <xrt/XRTHelpers.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace moss {

// State a component keeps for one device beside the platform (the Java application manager's
// running MIDlets, say): made on first use, told of device restarts, destroyed with the platform.
class DeviceState {
public:
    virtual ~DeviceState() = default;
    // The device restarts: applets are closed and modules unloaded next; running work should end.
    virtual void deviceRestarting() {}
};

struct PlatformOptions {
    std::filesystem::path deviceDir;
    bool realtime = false;
    uint16_t screenWidth = 176;
    uint16_t screenHeight = 220;
    // Allocation-failure switch: fail allocation number N (counted from device start), or every
    // allocation from the N-th on.
    std::optional<uint64_t> failAllocation;
    TrackedHeap::FailMode failMode = TrackedHeap::FailMode::Once;
    // Free space of the device's file system; 0 makes it full. Unlimited when not given.
    std::optional<uint64_t> freeSpace;
    bool traceToStderr = false;
    // The device's date and time at start (seconds since 1970, UTC); the host's time when not given.
    std::optional<std::time_t> startTime;
    uint32_t randomSeed = 1;
    // Component table to serve class IDs from; the process-wide one when null.
    ComponentRegistry *components = nullptr;
};

// What unloading a module found still allocated.
struct LeakReport {
    std::string module;
    std::vector<TrackedHeap::OriginSummary> origins;
};

class Platform {
public:
    explicit Platform(PlatformOptions options);
    ~Platform(); // shuts down: closes applets, unloads modules
    Platform(const Platform &) = delete;
    Platform &operator=(const Platform &) = delete;

    // The platform the helper table and the shells talk to (the most recently constructed live one).
    static Platform *active();

    // Reads the device's module information files. false with every problem in `errors`.
    bool boot(std::vector<std::string> &errors);

    const PlatformOptions &options() const { return options_; }
    EventLoop &loop() { return loop_; }
    TrackedHeap &heap() { return heap_; }
    DeviceFiles &files() { return files_; }
    const ModuleCatalog &catalog() const { return catalog_; }
    Screen &screen() { return screen_; }
    AppletManager &applets() { return applets_; }
    ShellTimers &shellTimers() { return shellTimers_; }
    TraceLog &trace() { return trace_; }
    ComponentRegistry &components() { return *components_; }
    const XRTHelpers *helpers() const;
    std::mt19937 &random() { return random_; }

    // Modules by name, by ID, by a class they declare (null when none).
    Module *module(const std::string &name);
    Module *moduleById(uint32_t id);
    Module *moduleDeclaring(XRTClsId cls);
    // The folder "fs:/~/" names for code of `caller`. A module with applets of its own is an
    // application: its own folder. A service module (no applets) works for the application that is
    // running, so its "fs:/~/" is the active applet's module folder (its own when no applet runs):
    // a client can hand its "fs:/~/..." paths through a service unchanged.
    std::filesystem::path applicationDirectory(const Module &caller);
    std::vector<Module *> modules();

    // The module whose code is running now (see CallScope); null when the platform itself runs.
    Module *currentModule() const { return currentModule_; }

    // Creates an instance of `cls` as `caller` would through its shell: from the module declaring
    // it, else from a platform component. 3 (class not supported) when nobody serves it.
    XRTResult createInstance(XRTClsId cls, Module *caller, void **out);
    // True when `cls` is an applet someone can start; `module` receives its module.
    bool isApplet(XRTClsId cls, Module **module = nullptr);

    // Starts an applet now-ish (its start event runs from the loop). Checks the class and loads its
    // module first, so a bad class or an unloadable module is reported here with a one-line reason.
    bool startApplet(XRTClsId cls, const char *args, std::string &error);
    // Runs the loop until nothing is left to run, or until the clock passes `limitMs`.
    EventLoop::RunEnd runUntilIdle(std::optional<uint64_t> limitMs = {});

    // Device restart: closes every applet, drops all queued work, unloads every module (reporting
    // leaks) and reads the module information files again. Files stay.
    bool restart(std::vector<std::string> &errors);
    // Closes every applet and unloads every module.
    void shutdown();

    // Where the platform's own messages go (leaks, misuse); stderr by default.
    void setDiagnosticSink(std::function<void(const std::string &)> sink) { diagnosticSink_ = std::move(sink); }
    void diagnostic(const std::string &message);
    const std::vector<LeakReport> &leakReports() const { return leakReports_; }

    // Calendar time now: the start time plus the loop's clock.
    std::time_t deviceTime() const;

    // This device's state object of type T (a DeviceState made with T(Platform &) on first use).
    template <class T>
    T &deviceState() {
        auto &slot = deviceStates_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_unique<T>(*this);
        return static_cast<T &>(*slot);
    }

    // Used by CallScope.
    Module *swapCurrentModule(Module *m) {
        Module *old = currentModule_;
        currentModule_ = m;
        return old;
    }
    // Used by Module::unload.
    void recordLeaks(LeakReport report);

private:
    void unloadModules();
    void rebuildModules();

    PlatformOptions options_;
    ComponentRegistry *components_;
    Clock clock_;
    EventLoop loop_;
    TrackedHeap heap_;
    DeviceFiles files_;
    ModuleCatalog catalog_;
    std::vector<std::unique_ptr<Module>> modules_;
    Screen screen_;
    ShellTimers shellTimers_;
    AppletManager applets_;
    TraceLog trace_;
    std::mt19937 random_;
    std::time_t startTime_;
    Module *currentModule_ = nullptr;
    Platform *previousActive_ = nullptr;
    std::function<void(const std::string &)> diagnosticSink_;
    std::vector<LeakReport> leakReports_;
    std::unordered_map<std::type_index, std::unique_ptr<DeviceState>> deviceStates_;
    bool shutDown_ = false;
};

// Marks `module` as the one whose code runs for the scope's lifetime: allocations are charged to
// it, and "fs:/~/" and resources are its own. Every call from the platform into module code
// (entry, factories, event handlers, timers, callbacks, signal handlers) runs inside one.
class CallScope {
public:
    CallScope(Platform &platform, Module *module)
        : platform_(platform), previous_(platform.swapCurrentModule(module)) {}
    ~CallScope() { platform_.swapCurrentModule(previous_); }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    Platform &platform_;
    Module *previous_;
};

} // namespace moss
