// The Java application manager of one device: the install store, the trust store, the running
// MIDlet sessions, the delegates that hear of their events and the queue of install notifications.
// Every jams_ object of the device reaches it through managerFor(platform).
#pragma once

#include "InstallStore.h"
#include "JavaApps.h"
#include "MidletSession.h"
#include "TrustStore.h"

#include "core/Platform.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moss::jams {

// Where the manager keeps its files, below the device root.
inline constexpr const char *kStoreFile = "fs:/jams/suites.db";
inline constexpr const char *kTrustFolder = "jams/trust";
inline constexpr const char *kDefaultContentDir = "fs:/jams/apps";
inline constexpr const char *kIncomingFolder = "fs:/jams/incoming";
// The deliverables' suites as the build staged them: <folder>/<module>/<file> is the pristine
// copy of <device>/<module>/<file> (see jams-format.md, "Staged suites").
inline constexpr const char *kStagedFolder = "jams/staged";
// Room for Java content when the device's file system has no limit of its own.
inline constexpr uint64_t kDefaultJavaStorage = 64ull * 1024 * 1024;
// Class IDs given to running MIDlets ("moss_class_id"): this base plus the session ID.
inline constexpr uint32_t kMidletClassBase = 0x0107A000;

struct Delegate {
    std::string eventName;
    std::vector<std::string> schemes; // empty: every value
    XRTClsId clsId = 0;
    uint16_t eventCode = 0;
};

class InstallJob;

class JavaManager : public std::enable_shared_from_this<JavaManager> {
public:
    explicit JavaManager(Platform &platform);
    ~JavaManager();
    JavaManager(const JavaManager &) = delete;
    JavaManager &operator=(const JavaManager &) = delete;

    Platform &platform() { return platform_; }
    // The store, opened on first use (finishing or undoing what a killed process left half done);
    // null (with the reason in the diagnostics and in `error` when given) when it cannot be.
    InstallStore *store(std::string *error = nullptr);
    // The trust store, read again when its folder has changed.
    const TrustStore &trust();

    // A device path ("fs:/...", or relative to `callerDirectory`) as a host path.
    std::optional<std::filesystem::path> resolve(const std::string &devicePath,
                                                 const std::filesystem::path *callerDirectory) const;
    // The device path ("fs:/...") of a host file inside the device.
    std::optional<std::string> devicePathOf(const std::filesystem::path &host) const;
    // Bytes that Java content may still take.
    uint64_t availableStorage() const;

    // The one way through an install's steps when nothing waits in between (mossim java install,
    // a launch without install): JAD (when given), JAR, and with `create` the application. Without
    // `create`, a JAR that an earlier install consumed is stood in for by the installed copy when the
    // JAD describes that very suite (see JamsObjects' LaunchUninstalledApp).
    std::shared_ptr<InstallJob> runInstall(const std::string &jad, const std::string &jar,
                                           std::optional<std::filesystem::path> callerDirectory, bool create);
    // Stores a verified suite: its JAR moves from `jarFile` into the content folder and its record
    // replaces any older version, crash-consistent (see InstallStore, recover()). `record` gets the
    // new id and the JAR's place. Every write of the install store goes through the manager.
    Verdict storeSuite(SuiteRecord &record, const std::filesystem::path &jarFile);
    // Removes an installed suite: stops its sessions, deletes its record, its JAR and (with
    // `removeData`) its data folder.
    bool uninstall(int64_t suiteId, bool removeData, std::string *error = nullptr);
    // See JavaApps::reset.
    bool reset(ResetReport &report, std::string &error);

    // Status notifications.
    void queueNotification(std::string url) { notifications_.push_back(std::move(url)); }
    std::deque<std::string> &notifications() { return notifications_; }

    // Delegates (see jams_IAppControl_SetDelegate).
    XRTResult setDelegate(const std::string &eventName, const char *filter, XRTClsId clsId, uint16_t eventCode);
    // Sees every event a MIDlet raises (tools print them).
    using EventObserver =
        std::function<void(const MidletSession &, const std::string &event, const std::string &value)>;
    void setEventObserver(EventObserver observer) { observer_ = std::move(observer); }
    // A MIDlet raised an event: posts it to every delegate that takes it.
    void raise(const MidletSession &session, const std::string &eventName, const std::string &value);

    // Sessions. launch answers null with `error` set when the MIDlet cannot run.
    std::shared_ptr<MidletSession> launch(SessionOrigin origin, const Attributes &attributes, std::string &error);
    std::shared_ptr<MidletSession> session(uint16_t id) const;
    std::shared_ptr<MidletSession> sessionAt(size_t index) const;
    void sessionStopped(const MidletSession &session);
    void stopAll();

private:
    void recover(InstallStore &store);
    void removeNow(const std::string &devicePath);

    Platform &platform_;
    std::unique_ptr<InstallStore> store_;
    std::unique_ptr<TrustStore> trust_;
    std::filesystem::file_time_type trustStamp_{};
    std::vector<Delegate> delegates_;
    EventObserver observer_;
    std::deque<std::string> notifications_;
    std::vector<std::shared_ptr<MidletSession>> sessions_;
    uint16_t nextSessionId_ = 1;
};

// The manager of `platform`'s device (made on first use, kept until the platform goes).
std::shared_ptr<JavaManager> managerFor(Platform &platform);

// The behaviour script of MIDlet n in `attributes` ("started" when none).
std::string behaviourOf(const Attributes &attributes, int midletNumber);

} // namespace moss::jams
