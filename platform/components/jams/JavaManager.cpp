#include "JavaManager.h"

#include "Suite.h"

#include <xrt/IShell.h>

namespace moss::jams {

namespace {

struct JamsDeviceState : DeviceState {
    explicit JamsDeviceState(Platform &platform) : manager(std::make_shared<JavaManager>(platform)) {}
    ~JamsDeviceState() override { manager->stopAll(); }
    void deviceRestarting() override { manager->stopAll(); }
    std::shared_ptr<JavaManager> manager;
};

std::string schemeOf(const std::string &value) {
    size_t colon = value.find(':');
    return colon == std::string::npos ? value : value.substr(0, colon);
}

std::filesystem::file_time_type newestStamp(const std::filesystem::path &dir) {
    std::error_code ec;
    std::filesystem::file_time_type newest{};
    if (!std::filesystem::is_directory(dir, ec)) return newest;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        auto t = std::filesystem::last_write_time(it->path(), ec);
        if (!ec && t > newest) newest = t;
    }
    return newest;
}

} // namespace

std::shared_ptr<JavaManager> managerFor(Platform &platform) { return platform.deviceState<JamsDeviceState>().manager; }

std::string behaviourOf(const Attributes &attributes, int midletNumber) {
    if (auto own = attributes.get("MOSS-MIDlet-Behaviour-" + std::to_string(midletNumber))) return *own;
    if (auto all = attributes.get("MOSS-MIDlet-Behaviour")) return *all;
    return "started";
}

JavaManager::JavaManager(Platform &platform) : platform_(platform) {}

JavaManager::~JavaManager() { stopAll(); }

InstallStore *JavaManager::store() {
    if (!store_) {
        auto s = std::make_unique<InstallStore>(platform_.files().root() / kStoreFile);
        std::string error;
        if (!s->open(error)) {
            platform_.diagnostic("jams: " + error);
            return nullptr;
        }
        store_ = std::move(s);
    }
    return store_.get();
}

const TrustStore &JavaManager::trust() {
    auto dir = platform_.files().root() / kTrustFolder;
    auto stamp = newestStamp(dir);
    if (!trust_ || stamp != trustStamp_) {
        trust_ = std::make_unique<TrustStore>(dir);
        trustStamp_ = stamp;
    }
    return *trust_;
}

std::optional<std::filesystem::path> JavaManager::resolve(const std::string &devicePath,
                                                          const std::filesystem::path *callerDirectory) const {
    if (devicePath.empty()) return std::nullopt;
    return platform_.files().resolve(devicePath, callerDirectory);
}

uint64_t JavaManager::availableStorage() const {
    if (auto free = platform_.files().freeSpace()) return *free;
    return kDefaultJavaStorage;
}

XRTResult JavaManager::setDelegate(const std::string &eventName, const char *filter, XRTClsId clsId,
                                   uint16_t eventCode) {
    static const char *kEvents[] = {"app_started",      "alert",       "uri_request",
                                    "permission_query", "app_stopped", "app_requests_background"};
    if (std::none_of(std::begin(kEvents), std::end(kEvents), [&](const char *e) { return eventName == e; }))
        return XRT_EFAILED;
    // Codes below the private range would reach applets as platform events carrying pointers.
    if (eventCode != 0 && eventCode < EVT_USER_FIRST) return XRT_EBADPARM;
    std::vector<std::string> words = splitList(filter ? filter : "");
    bool unregister = false;
    std::vector<std::string> schemes;
    for (auto &w : words) {
        if (w == "unregister")
            unregister = true;
        else
            schemes.push_back(w);
    }
    auto same = [&](const Delegate &d) {
        return d.eventName == eventName && d.clsId == clsId && d.eventCode == eventCode;
    };
    if (unregister) {
        auto before = delegates_.size();
        std::erase_if(delegates_, same);
        return delegates_.size() < before ? XRT_SUCCESS : XRT_EFAILED;
    }
    for (auto &d : delegates_) {
        if (same(d)) {
            d.schemes = schemes;
            return XRT_SUCCESS;
        }
    }
    delegates_.push_back({eventName, schemes, clsId, eventCode});
    return XRT_SUCCESS;
}

void JavaManager::raise(const MidletSession &session, const std::string &eventName, const std::string &value) {
    if (observer_) observer_(session, eventName, value);
    std::string scheme = schemeOf(value);
    for (const Delegate &d : delegates_) {
        if (d.eventName != eventName || d.eventCode == 0) continue;
        if (!d.schemes.empty() && std::find(d.schemes.begin(), d.schemes.end(), scheme) == d.schemes.end()) continue;
        auto &applets = platform_.applets();
        if (applets.post(XRT_POST_ASYNC, d.clsId, d.eventCode, session.id(), 1)) continue;
        // Not running: start the applet, then hand it the event once it has started.
        std::string error;
        if (!platform_.isApplet(d.clsId) || !platform_.startApplet(d.clsId, nullptr, error)) continue;
        Platform *platform = &platform_;
        XRTClsId cls = d.clsId;
        uint16_t code = d.eventCode;
        uint16_t id = session.id();
        platform_.loop().post(
            [platform, cls, code, id] { platform->applets().post(XRT_POST_ASYNC, cls, code, id, 1); });
    }
}

std::shared_ptr<MidletSession> JavaManager::launch(SessionOrigin origin, const Attributes &attributes,
                                                   std::string &error) {
    BehaviourScript script = parseBehaviour(behaviourOf(attributes, origin.midlet.number));
    if (!script.ok()) {
        error = "MIDlet " + origin.midlet.name + ": behaviour: " + script.error;
        platform_.diagnostic("jams: " + error);
        return nullptr;
    }
    // Session IDs are 16-bit and never 0; skip any still in use after wrapping.
    uint16_t id = 0;
    for (int tries = 0; tries < 65536 && !id; ++tries) {
        uint16_t candidate = nextSessionId_++;
        if (nextSessionId_ == 0) nextSessionId_ = 1;
        if (candidate != 0 && !session(candidate)) id = candidate;
    }
    if (!id) {
        error = "too many running MIDlets";
        return nullptr;
    }
    auto s = std::make_shared<MidletSession>(*this, id, kMidletClassBase + id, std::move(origin), std::move(script));
    sessions_.push_back(s);
    std::weak_ptr<MidletSession> weak = s;
    platform_.loop().post([weak] {
        if (auto live = weak.lock()) live->start();
    });
    return s;
}

std::shared_ptr<MidletSession> JavaManager::session(uint16_t id) const {
    for (const auto &s : sessions_)
        if (s->id() == id) return s;
    return nullptr;
}

std::shared_ptr<MidletSession> JavaManager::sessionAt(size_t index) const {
    return index < sessions_.size() ? sessions_[index] : nullptr;
}

void JavaManager::sessionStopped(const MidletSession &session) {
    std::erase_if(sessions_, [&](const std::shared_ptr<MidletSession> &s) { return s.get() == &session; });
}

void JavaManager::stopAll() {
    auto running = sessions_; // stop() removes from the list
    for (auto &s : running) s->stop(false);
    sessions_.clear();
}

bool JavaManager::uninstall(int64_t suiteId, bool removeData) {
    InstallStore *s = store();
    if (!s) return false;
    auto record = s->findById(suiteId);
    if (!record) return false;
    auto running = sessions_;
    for (auto &session : running)
        if (session->origin().suiteId == suiteId) session->stop();
    if (!s->remove(suiteId)) return false;
    std::error_code ec;
    if (auto jar = resolve(record->jarFilename, nullptr)) std::filesystem::remove(*jar, ec);
    if (removeData) {
        if (auto data = resolve("fs:/jams/data/" + std::to_string(suiteId), nullptr))
            std::filesystem::remove_all(*data, ec);
    }
    return true;
}

} // namespace moss::jams
