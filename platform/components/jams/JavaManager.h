// The Java application manager of one device: the install store, the trust store, the running
// MIDlet sessions, the delegates that hear of their events and the queue of install notifications.
// Every jams_ object of the device reaches it through managerFor(platform).
#pragma once

#include "InstallStore.h"
#include "MidletSession.h"
#include "TrustStore.h"

#include <core/Platform.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moss::jams {

// Where the manager keeps its files, below the device root.
inline constexpr const char *kStoreFile = "jams/suites.db";
inline constexpr const char *kTrustFolder = "jams/trust";
inline constexpr const char *kDefaultContentDir = "fs:/jams/apps";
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

class JavaManager : public std::enable_shared_from_this<JavaManager> {
public:
    explicit JavaManager(Platform &platform);
    ~JavaManager();
    JavaManager(const JavaManager &) = delete;
    JavaManager &operator=(const JavaManager &) = delete;

    Platform &platform() { return platform_; }
    // The store, opened on first use; null (with the reason in the diagnostics) when it cannot be.
    InstallStore *store();
    // The trust store, read again when its folder has changed.
    const TrustStore &trust();

    // A device path ("fs:/...", or relative to `callerDirectory`) as a host path.
    std::optional<std::filesystem::path> resolve(const std::string &devicePath,
                                                 const std::filesystem::path *callerDirectory) const;
    // Bytes that Java content may still take.
    uint64_t availableStorage() const;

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
    // Removes an installed suite: stops its sessions, deletes its JAR and its record.
    bool uninstall(int64_t suiteId, bool removeData);

private:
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
