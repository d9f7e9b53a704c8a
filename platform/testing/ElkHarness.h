// A harness for testing ELK deliverables on the real simulator: a throwaway device holding the
// deliverables under test (copied from the staged device tree) and any modules a test describes,
// a platform booted on it with virtual time, a way to run an ELK applet to its end, and what the
// run left behind: the result log (raw records and the parsed document), the screen's text layer,
// files, and the leak report of the unloaded modules.
//
// Faults come from the real platform's switches: a per-test component table (start from a copy of
// the process-wide one, then replace or remove a class, see `components()` and `realFactory`), the
// allocation-failure switch and the full-device switch.
//
//   ElkHarness h({"elkplatformtests"});
//   h.addModule("p1-apps", "binary 0x5000 2 words 0x100 0 0 0 0\n");
//   h.runElk("elkplatformtests", "-rs Platform,ApplicationsOnDevice");
//   auto records = h.caseRecords("elkplatformtests", "platform", "ApplicationsOnDevice");
#pragma once

#include "testing/TestDevice.h"

#include "components/elklog/LogDocument.h"
#include "core/HelperTable.h"
#include "core/ModuleKinds.h"
#include "core/Platform.h"
#include "runners/elk/ElkRunner.h"

#include <xrt/IApplet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef MOSS_DEVICE_DIR
#error "ElkHarness needs MOSS_DEVICE_DIR (the staged device tree): a moss_add_test of KIND device or e2e"
#endif

namespace moss::testing {

class ElkHarness {
public:
    // `deliverables`: module folders copied from `sourceDevice` into the test's own device.
    explicit ElkHarness(const std::vector<std::string> &deliverables,
                        const std::filesystem::path &sourceDevice = MOSS_DEVICE_DIR)
        : components_(ComponentRegistry::global()) {
        std::filesystem::create_directories(root());
        for (const std::string &name : deliverables) {
            std::error_code ec;
            std::filesystem::copy(sourceDevice / name, root() / name, std::filesystem::copy_options::recursive, ec);
            EXPECT_FALSE(ec) << "cannot copy " << name << " from " << sourceDevice << ": " << ec.message();
        }
        options_ = testOptions(root());
        options_.components = &components_;
    }
    ~ElkHarness() { shutDown(); }
    ElkHarness(const ElkHarness &) = delete;
    ElkHarness &operator=(const ElkHarness &) = delete;

    // ---- the device, before boot ----
    std::filesystem::path root() const { return dir_.path() / "device"; }
    std::filesystem::path moduleDir(const std::string &module) const { return root() / module; }
    // A file below the device root ("elkplatformtests/elk.pref").
    void writeDeviceFile(const std::string &relative, const std::string &bytes) { writeFile(root() / relative, bytes); }
    std::string readDeviceFile(const std::string &relative) const { return readFile(root() / relative); }
    bool deviceFileExists(const std::string &relative) const { return std::filesystem::exists(root() / relative); }
    // A module folder whose module information file holds `mifBody` (a built-in module: it has no
    // library, only what its file declares).
    void addModule(const std::string &name, const std::string &mifBody) {
        writeDeviceFile(name + "/" + name + ".mif", "module " + name + "\nkind builtin\n" + mifBody);
    }
    // A module whose code is linked into the test program instead of loaded from a library: the
    // platform calls `entry` as it calls a library's XRTMod_Load (shell, helper table) and creates
    // the classes `mifBody` declares through the module object it answers. Tests of the ELK
    // framework itself run it this way, with a scripted test module beside it.
    void linkModule(const std::string &name, const std::string &mifBody, XRTModLoadFn entry) {
        const std::string kind = "linked-" + name;
        ModuleKinds::global().add(
            kind, [entry](Platform &platform, Module &module, std::string &error) -> std::unique_ptr<ModuleBinding> {
                IModule *object = nullptr;
                XRTResult result;
                {
                    CallScope scope(platform, &module);
                    result = entry(module.shell(), helperTable(), &object);
                }
                if (result != XRT_SUCCESS || !object) {
                    error = "linked module " + module.name() + " answered " + std::to_string(result);
                    return nullptr;
                }
                return std::make_unique<ModuleObjectBinding>(platform, module, object);
            });
        writeDeviceFile(name + "/" + name + ".mif", "module " + name + "\nkind " + kind + "\n" + mifBody);
    }
    // The component table this test's platform serves from: a copy of the process-wide one, so a
    // test replaces (`add`) or removes a class without touching any other test.
    ComponentRegistry &components() { return components_; }
    // Leaves the built-in applets (test agents and the like) out of this test's device, so that
    // what the device holds is only what the test put there.
    void removeBuiltInApplets() {
        std::vector<XRTClsId> applets;
        for (const auto &[cls, entry] : components_.entries()) {
            if (entry.kind == ComponentKind::Applet) applets.push_back(cls);
        }
        for (XRTClsId cls : applets) components_.remove(cls);
    }
    // The process-wide factory of a class, for a double that wraps the real component.
    static ComponentFactory realFactory(XRTClsId cls) {
        const ComponentEntry *entry = ComponentRegistry::global().find(cls);
        return entry ? entry->factory : ComponentFactory{};
    }
    PlatformOptions &options() { return options_; }

    // ---- the platform ----
    // Boots once; later calls answer the same platform.
    Platform &platform() {
        if (!booted_) {
            booted_ = boot(options_);
        }
        return *booted_->platform;
    }
    const std::vector<std::string> &diagnostics() const {
        static const std::vector<std::string> none;
        return booted_ ? booted_->diagnostics : none;
    }

    // Starts an applet with an argument string (none when empty); false with the reason recorded
    // as a test failure.
    bool start(XRTClsId applet, const std::string &args = {}) {
        std::string error;
        const bool started = platform().startApplet(applet, args.empty() ? nullptr : args.c_str(), error);
        EXPECT_TRUE(started) << error;
        return started;
    }
    // Runs the device until nothing is left to run (or `limitMs` of device time passed).
    EventLoop::RunEnd runUntilIdle(uint64_t limitMs = kRunLimitMs) { return platform().runUntilIdle(limitMs); }
    // The kernel-mode ELK applet of a deliverable: the first applet its module information declares.
    XRTClsId elkApplet(const std::string &deliverable) {
        const ModuleInfo *module = platform().catalog().byName(deliverable);
        if (!module) return 0;
        for (const DeclaredClass &c : module->mif.classes) {
            if (c.kind == ClassKind::Applet) return c.clsId;
        }
        return 0;
    }
    // Runs the deliverable's ELK suite with `args` until the run is over, by the runner `mossim run`
    // uses. False (with a test failure) when it could not start or did not end. The run's outcome
    // (cases as the result logs tell them, problems seen so far) is `outcome()`.
    bool runElk(const std::string &deliverable, const std::string &args, uint64_t limitMs = kRunLimitMs) {
        runner_ =
            std::make_unique<runners::ElkRunner>(platform(), runners::ElkRunRequest{deliverable, args, limitMs, {}});
        std::string error;
        const bool started = runner_->start(error);
        EXPECT_TRUE(started) << error;
        if (!started) return false;
        const EventLoop::RunEnd end = runUntilIdle(limitMs);
        EXPECT_EQ(end, EventLoop::RunEnd::Idle) << "the run did not end within " << limitMs << " ms";
        return end == EventLoop::RunEnd::Idle;
    }
    // The last runElk's outcome as the runner judges it, without shutting the device down.
    report::RunOutcome outcome() {
        EXPECT_TRUE(runner_) << "outcome() without a runElk()";
        return runner_ ? runner_->outcomeSoFar() : report::RunOutcome{};
    }

    // ---- what a run left behind ----
    // The result log "<logName>.elk" in the deliverable's folder (the test module's name in lower case).
    std::string logText(const std::string &deliverable, const std::string &logName) const {
        return readFile(moduleDir(deliverable) / (logName + ".elk"));
    }
    elklog::LogDocument log(const std::string &deliverable, const std::string &logName) const {
        return elklog::parseLog(logText(deliverable, logName));
    }
    // The records a case wrote in the log's latest session, as written, from the first after its
    // CASE line up to its DONE line (exclusive). Empty when the case did not run.
    std::vector<std::string> caseRecords(const std::string &deliverable, const std::string &logName,
                                         const std::string &caseName) const {
        const elklog::LogDocument doc = log(deliverable, logName);
        return doc.latest() ? doc.latest()->caseRecords(caseName) : std::vector<std::string>{};
    }
    // Every record of the log's latest session, comments left out.
    std::vector<std::string> sessionRecords(const std::string &deliverable, const std::string &logName) const {
        const elklog::LogDocument doc = log(deliverable, logName);
        return doc.latest() ? doc.latest()->records : std::vector<std::string>{};
    }
    bool screenShows(const std::string &text) { return platform().screen().showsText(text); }
    std::string screenText() { return platform().screen().shownTextDump(); }

    // Shuts the platform down (every applet closed, every module unloaded) and answers what the
    // modules left allocated, by origin. Safe to call more than once.
    std::vector<LeakReport> shutDown() {
        if (!booted_) return {};
        runner_.reset();
        booted_->platform->shutdown();
        std::vector<LeakReport> leaks = booted_->platform->leakReports();
        leaks_.insert(leaks_.end(), leaks.begin(), leaks.end());
        booted_.reset();
        return leaks_;
    }
    // The leak report as text, for a test failure message.
    static std::string describe(const std::vector<LeakReport> &leaks) {
        std::ostringstream out;
        for (const LeakReport &r : leaks) {
            out << r.module << ":";
            for (const auto &o : r.origins) out << " " << o.origin << " x" << o.blocks;
            out << "\n";
        }
        return out.str();
    }

    // ---- faults ----
    // Fail the n-th allocation modules make from now on (1: the next one), or every one from it on.
    void failAllocation(uint64_t n, TrackedHeap::FailMode mode = TrackedHeap::FailMode::Once) {
        platform().heap().failAllocation(n, mode);
    }
    void clearAllocationFailure() { platform().heap().clearFailure(); }
    // The device's file system refuses every write while full.
    void setDeviceFull(bool full) { platform().files().setFreeSpace(full ? std::optional<uint64_t>(0) : std::nullopt); }

    static constexpr uint64_t kRunLimitMs = 10 * 60 * 1000;

private:
    TempDir dir_;
    ComponentRegistry components_;
    PlatformOptions options_;
    std::unique_ptr<BootedPlatform> booted_;
    std::unique_ptr<runners::ElkRunner> runner_;
    std::vector<LeakReport> leaks_;
};

} // namespace moss::testing
