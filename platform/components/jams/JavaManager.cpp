/*
 * Runs one device's Java application manager. The platform keeps a JamsDeviceState that owns a
 * single shared JavaManager. The manager opens the install store on first use and replays its
 * journal of pending moves. It rereads the trust store when that folder changes, and it runs
 * MIDlet sessions whose events it routes to registered delegates. Installs pass through
 * runInstall, which drives an InstallJob step by step, and then storeSuite, which journals the
 * record, moves the JAR into the content folder and finishes the record. uninstall and reset
 * journal their removals the same way, so whatever a killed process leaves is settled by recover()
 * the next time the store opens.
 */
#include "JavaManager.h"

#include "InstallJob.h"
#include "Suite.h"

#include "core/DeviceDatabase.h"
#include "support/CrashPoint.h"

#include <xrt/IShell.h>

#include <cctype>

namespace moss::jams {

namespace {

// Keeps the device's manager inside the platform's device state. Destroying the state and
// restarting the device both stop every running session, so no session runs on past the device it
// was started on.
struct JamsDeviceState : DeviceState {
    explicit JamsDeviceState(Platform &platform) : manager(std::make_shared<JavaManager>(platform)) {}
    ~JamsDeviceState() override { manager->stopAll(); }
    // A restart keeps the manager, its store and its delegates; it only ends the sessions.
    void deviceRestarting() override { manager->stopAll(); }
    std::shared_ptr<JavaManager> manager;
};

// Gives the part of a value before its first colon, which raise() matches against delegate
// filters: "elk:1" gives "elk", "ams:other" gives "ams". A value with no colon is returned whole.
std::string schemeOf(const std::string &value) {
    size_t colon = value.find(':');
    return colon == std::string::npos ? value : value.substr(0, colon);
}

// Gives the latest write time of any entry below `dir`, which trust() uses as its change stamp. A
// missing folder gives the default time; an error while listing ends the walk and returns what was
// seen so far.
std::filesystem::file_time_type newestStamp(const std::filesystem::path &dir) {
    std::error_code ec;
    std::filesystem::file_time_type newest{};
    if (!std::filesystem::is_directory(dir, ec)) return newest;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The error_code overloads clear `ec` on success, so a failed stat here only skips that
        // entry. The following increment resets `ec` and the walk goes on.
        auto t = std::filesystem::last_write_time(it->path(), ec);
        if (!ec && t > newest) newest = t;
    }
    return newest;
}

} // namespace

// deviceState<JamsDeviceState>() builds the state on first use. Every caller on the same platform
// therefore shares this one manager and its sessions, delegates and store.
std::shared_ptr<JavaManager> managerFor(Platform &platform) { return platform.deviceState<JamsDeviceState>().manager; }

// A MIDlet's own attribute wins over the suite-wide one. For MIDlet 2, "MOSS-MIDlet-Behaviour-2"
// is read first, then "MOSS-MIDlet-Behaviour"; if neither is present the script is just "started".
std::string behaviourOf(const Attributes &attributes, int midletNumber) {
    if (auto own = attributes.get("MOSS-MIDlet-Behaviour-" + std::to_string(midletNumber))) return *own;
    if (auto all = attributes.get("MOSS-MIDlet-Behaviour")) return *all;
    return "started";
}

JavaManager::JavaManager(Platform &platform) : platform_(platform) {}

// Sessions are built holding a reference to this manager, so they are stopped before the manager
// goes.
JavaManager::~JavaManager() { stopAll(); }

// Opens the device database and then the store over it. Nothing is cached on failure, so the next
// call tries again from scratch. The reason goes to the diagnostics and, when asked for, to
// errorOut.
InstallStore *JavaManager::store(std::string *errorOut) {
    if (!store_) {
        std::string error;
        auto db = openDeviceDatabase(platform_.files(), kStoreFile, error);
        auto s = db ? InstallStore::open(std::move(db), error) : nullptr;
        if (!s) {
            platform_.diagnostic("jams: " + error);
            if (errorOut) *errorOut = error;
            return nullptr;
        }
        store_ = std::move(s);
        // Recovery runs once, right after a successful open and before any caller gets the
        // pointer. No new install can therefore interleave with what a killed process left.
        recover(*store_);
    }
    return store_.get();
}

// What a process killed in the middle of an install or an uninstall left: an install that had not
// finished is undone (its JAR goes back where it came from, the replaced suite's record comes
// back), a file no record names any more is removed.
void JavaManager::recover(InstallStore &store) {
    // Each pending entry is one journaled move: an install whose record was never finished, or the
    // removal of a file that no record names any more.
    for (const PendingMove &move : store.pending()) {
        std::string error;
        if (move.kind == PendingMove::Kind::Install) {
            auto from = resolve(move.from, nullptr);
            auto to = resolve(move.to, nullptr);
            std::error_code ec;
            bool atSource = from && std::filesystem::exists(*from, ec);
            bool atTarget = to && std::filesystem::exists(*to, ec);
            // The file's location decides the step. If it exists only at the target, the move
            // completed, so it goes back to its source. If it exists at both, the target is an
            // unfinished copy and is deleted. If it exists at neither, or only at the source,
            // nothing on disk needs doing.
            if (atTarget && !atSource)
                platform_.files().move(move.to, move.from, error);
            else if (atTarget)
                platform_.files().remove(move.to, error); // a copy that never finished
            // The record is undone only when the file step reported no error. When the file step
            // failed, undoInstall is skipped and the failure is reported below.
            if (error.empty() && store.undoInstall(move, error))
                platform_.trace().line("jams: the install of " + move.from + " was cut short; undone");
        } else {
            // A removal's record is already gone, so the file is deleted and its journal entry
            // closed whether or not the delete worked.
            removeNow(move.to);
            store.donePending(move.id);
        }
        if (!error.empty()) platform_.diagnostic("jams: cannot undo the install of " + move.from + ": " + error);
    }
}

// Deletes a file or a whole folder, resolved for writing as the platform writer. A path that does
// not resolve, or a delete that fails, is passed over without a report.
void JavaManager::removeNow(const std::string &devicePath) {
    std::string why;
    auto host = platform_.files().resolveForWrite(devicePath, nullptr, DeviceFiles::Writer::Platform, &why);
    std::error_code ec;
    if (host) std::filesystem::remove_all(*host, ec);
}

// Rebuilds the store whenever the newest write time below the trust folder differs from the last
// one seen, so a root added or rewritten there counts on the next call. A reference returned
// earlier refers to a store that a later rebuild replaces.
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
    // An empty device path yields nothing rather than being passed to the file layer.
    if (devicePath.empty()) return std::nullopt;
    return platform_.files().resolve(devicePath, callerDirectory);
}

// Maps a host path back under the device root by lexical comparison only. For example,
// <root>/jams/apps/Demo.jar gives "fs:/jams/apps/Demo.jar". A path outside the root, whose
// relative form begins with "..", gives nothing; storeSuite refuses such a JAR.
std::optional<std::string> JavaManager::devicePathOf(const std::filesystem::path &host) const {
    std::filesystem::path relative = host.lexically_normal().lexically_relative(platform_.files().root());
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    return "fs:/" + relative.generic_string();
}

uint64_t JavaManager::availableStorage() const {
    // Returns the file layer's free space when it reports one, and otherwise the fixed
    // kDefaultJavaStorage allowance.
    if (auto free = platform_.files().freeSpace()) return *free;
    return kDefaultJavaStorage;
}

// The filter is a list of words. "unregister" anywhere in it removes the delegate with this event,
// class and code; any other word is a scheme the event value must carry. Registering the same
// event, class and code again replaces its schemes instead of adding a second delegate.
XRTResult JavaManager::setDelegate(const std::string &eventName, const char *filter, XRTClsId clsId,
                                   uint16_t eventCode) {
    static const char *kEvents[] = {"app_started",      "alert",       "uri_request",
                                    "permission_query", "app_stopped", "app_requests_background"};
    // Only these six event names can have delegates; any other name fails with XRT_EFAILED before
    // the code is checked.
    if (std::none_of(std::begin(kEvents), std::end(kEvents), [&](const char *e) { return eventName == e; }))
        return XRT_EFAILED;
    // Codes below the private range would reach applets as platform events carrying pointers.
    if (eventCode != 0 && eventCode < EVT_USER_FIRST) return XRT_EBADPARM;
    // A null filter behaves as an empty one: no schemes, so every value of the event is taken.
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
        // Unregistering reports failure when nothing matched, so a second unregister of the same
        // delegate fails.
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

// The observer sees every event first, whether or not any delegate takes it. The event is then
// posted asynchronously to each delegate that has the same name, a nonzero code, and either no
// schemes or the value's scheme. The session ID is passed as the post's first parameter.
void JavaManager::raise(const MidletSession &session, const std::string &eventName, const std::string &value) {
    if (observer_) observer_(session, eventName, value);
    std::string scheme = schemeOf(value);
    for (const Delegate &d : delegates_) {
        // A delegate with code 0 takes its events without any post, which lets a client claim a
        // scheme silently.
        if (d.eventName != eventName || d.eventCode == 0) continue;
        if (!d.schemes.empty() && std::find(d.schemes.begin(), d.schemes.end(), scheme) == d.schemes.end()) continue;
        auto &applets = platform_.applets();
        // A post that succeeds means the applet was running. A failed post falls through to
        // starting the applet.
        if (applets.post(XRT_POST_ASYNC, d.clsId, d.eventCode, session.id(), 1)) continue;
        // Not running: start the applet, then hand it the event once it has started.
        std::string error;
        // An unknown class, or an applet that fails to start, drops the event without a report.
        if (!platform_.isApplet(d.clsId) || !platform_.startApplet(d.clsId, nullptr, error)) continue;
        Platform *platform = &platform_;
        XRTClsId cls = d.clsId;
        uint16_t code = d.eventCode;
        uint16_t id = session.id();
        // The loop callback copies the platform pointer and plain values instead of holding `d` or
        // `session`. delegates_ can change and the session can stop before the callback runs.
        platform_.loop().post(
            [platform, cls, code, id] { platform->applets().post(XRT_POST_ASYNC, cls, code, id, 1); });
    }
}

std::shared_ptr<MidletSession> JavaManager::launch(SessionOrigin origin, const Attributes &attributes,
                                                   std::string &error) {
    // A script that does not parse refuses the launch before any session ID is taken.
    BehaviourScript script = parseBehaviour(behaviourOf(attributes, origin.midlet.number));
    if (!script.ok()) {
        error = "MIDlet " + origin.midlet.name + ": behaviour: " + script.error;
        platform_.diagnostic("jams: " + error);
        return nullptr;
    }
    // Session IDs are 16-bit and never 0; skip any still in use after wrapping.
    uint16_t id = 0;
    // The counter wraps from 65535 to 0 and is reset to 1, so 0 is never handed out. For example,
    // with IDs 1 and 2 in use and the counter at 1, the loop tries 1, then 2, then takes 3. 65536
    // tries cover every value, so failure means all 65535 IDs are busy.
    for (int tries = 0; tries < 65536 && !id; ++tries) {
        uint16_t candidate = nextSessionId_++;
        if (nextSessionId_ == 0) nextSessionId_ = 1;
        if (candidate != 0 && !session(candidate)) id = candidate;
    }
    if (!id) {
        error = "too many running MIDlets";
        return nullptr;
    }
    // Each session gets class ID kMidletClassBase plus its session ID, so two live sessions never
    // share a class ID.
    auto s = std::make_shared<MidletSession>(*this, id, kMidletClassBase + id, std::move(origin), std::move(script));
    sessions_.push_back(s);
    std::weak_ptr<MidletSession> weak = s;
    // start() runs from the loop rather than here, so the caller holds the session before any of
    // its events fire. The weak pointer means a session stopped in the meantime simply never
    // starts.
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
    // An index at or past the end gives null; indexes follow launch order.
    return index < sessions_.size() ? sessions_[index] : nullptr;
}

void JavaManager::sessionStopped(const MidletSession &session) {
    // Removes the session by identity, so calling this for a session that is already gone changes
    // nothing.
    std::erase_if(sessions_, [&](const std::shared_ptr<MidletSession> &s) { return s.get() == &session; });
}

void JavaManager::stopAll() {
    auto running = sessions_; // stop() removes from the list
    for (auto &s : running) s->stop(false);
    // The final clear empties the list even of sessions that a stop left in it.
    sessions_.clear();
}

namespace {

// Keeps at most 40 characters, turning anything other than letters, digits, '-' and '_' into '_'.
// For example, "My Demo!" gives "My_Demo_". An empty name gives "suite".
std::string fileNameFor(const std::string &suiteName) {
    std::string out;
    for (char c : suiteName) {
        if (out.size() >= 40) break;
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    }
    return out.empty() ? "suite" : out;
}

} // namespace

// Each step ends the chain at its first failure and returns the job, so the caller reads the
// status and reason from the job itself. 900 is the only status that lets the next step run.
std::shared_ptr<InstallJob> JavaManager::runInstall(const std::string &jad, const std::string &jar,
                                                    std::optional<std::filesystem::path> callerDirectory, bool create) {
    auto job = std::make_shared<InstallJob>(shared_from_this(), callerDirectory);
    if (!jad.empty()) {
        // A JAD step that fails to start returns the job as it is, without running finishJad.
        if (job->beginJad(jad.c_str()) != XRT_SUCCESS) return job;
        job->finishJad();
        if (job->status() != 900) return job;
    }
    std::string jarPath = jar;
    if (!create) {
        // Installing a suite consumes its JAR; when the pair's JAR is gone and the JAD describes a
        // suite that is installed with the same version and JAR size, the stored copy stands in.
        const std::filesystem::path *caller = callerDirectory ? &*callerDirectory : nullptr;
        std::error_code ec;
        SuiteInfo info = readSuiteInfo(job->descriptor(), nullptr);
        auto file = resolve(jar, caller);
        InstallStore *s =
            file && !std::filesystem::exists(*file, ec) && !info.name.empty() && info.jarSize ? store() : nullptr;
        auto record = s ? s->find(info.vendor, info.name) : std::nullopt;
        // Vendor, name and version must all match the installed record; a different version never
        // borrows the stored JAR.
        if (record && record->version == info.versionText) {
            auto stored = resolve(record->jarFilename, nullptr);
            // The stored file's size must equal MIDlet-Jar-Size and must have been read without
            // error. Only then does the JAR step read the installed copy instead of the missing
            // file.
            if (stored && std::filesystem::file_size(*stored, ec) == static_cast<uint64_t>(*info.jarSize) && !ec)
                jarPath = record->jarFilename;
        }
    }
    if (job->beginJar(jarPath.c_str()) != XRT_SUCCESS) return job;
    job->finishJar();
    // Without `create`, the job ends after the JAR step: nothing is recorded and no JAR moves.
    if (!create || job->status() != 900) return job;
    if (job->beginCreate() == XRT_SUCCESS) job->finishCreate();
    return job;
}

// Runs in a fixed order: checks that cost nothing, then the journaled record, then the file move,
// then the finished record, then removal of the old JAR. Each failure undoes exactly the steps
// that came before it.
Verdict JavaManager::storeSuite(SuiteRecord &record, const std::filesystem::path &jarFile) {
    std::string error;
    InstallStore *s = store(&error);
    if (!s) return Verdict::fail(901, "the install store cannot be opened: " + error, "Install store unusable");
    DeviceFiles &files = platform_.files();
    // A device the file layer reports as full is refused before the journal is touched.
    if (auto full = files.fullReason()) return Verdict::fail(901, "no room for the JAR: " + *full);
    const std::string dir = record.contentDir;
    if (!files.makeFolders(dir, error))
        return Verdict::fail(901, "the content folder " + dir + " cannot be used: " + error, "Content folder refused");
    auto hostDir = resolve(dir, nullptr);
    auto from = devicePathOf(jarFile);
    // Both the content folder and the JAR must lie on the device, since the journal names them by
    // device path.
    if (!hostDir || !from) return Verdict::fail(907, "the JAR " + jarFile.string() + " lies outside the device");
    std::error_code ec;
    std::string base = fileNameFor(record.name);
    std::string fileName = base + ".jar";
    // Never overwrites a JAR already in the folder. With Demo.jar present, the new file becomes
    // Demo-2.jar; if that exists too, Demo-3.jar.
    for (int k = 2; std::filesystem::exists(*hostDir / fileName, ec); ++k)
        fileName = base + "-" + std::to_string(k) + ".jar";
    record.jarFilename = dir + "/" + fileName;
    // The older record with the same vendor and name is read now, before beginInstall replaces it,
    // so its JAR can be removed once the install is finished.
    auto previous = s->find(record.vendor, record.name);

    // The record and the move it counts on are journaled first; a process killed from here until
    // finishInstall leaves an install that recover() undoes.
    int64_t pendingId = 0;
    support::crashPoint("jams.install.begin");
    if (!s->beginInstall(record, *from, pendingId, error))
        return Verdict::fail(901, "the install store refused the suite: " + error,
                             files.full() ? "" : "Install store refused the suite");
    support::crashPoint("jams.install.recorded");
    PendingMove undo{pendingId, PendingMove::Kind::Install, record.id, *from, record.jarFilename};
    // The JAR moves into the store: the install consumes it.
    if (!files.move(*from, record.jarFilename, error)) {
        std::string ignored;
        s->undoInstall(undo, ignored);
        return Verdict::fail(901, "the JAR cannot be stored: " + error, "JAR cannot be stored");
    }
    support::crashPoint("jams.install.moved");
    std::optional<std::string> oldJar;
    // The old JAR is named for removal only when its path differs from the new one.
    if (previous && previous->jarFilename != record.jarFilename) oldJar = previous->jarFilename;
    int64_t removalId = 0;
    // If the record cannot be finished, the JAR goes back to its source before the journal entry
    // is undone, reversing the install's order.
    if (!s->finishInstall(pendingId, oldJar, removalId, error)) {
        std::string ignored;
        files.move(record.jarFilename, *from, ignored);
        s->undoInstall(undo, ignored);
        return Verdict::fail(901, "the install store refused the suite: " + error, "Install store refused the suite");
    }
    support::crashPoint("jams.install.finished");
    // finishInstall hands back a removal entry for the old JAR. The file is deleted before that
    // entry is closed, so a crash between the two leaves recover() to delete it again.
    if (removalId) {
        removeNow(*oldJar);
        s->donePending(removalId);
    }
    return Verdict::pass();
}

bool JavaManager::uninstall(int64_t suiteId, bool removeData, std::string *errorOut) {
    std::string error;
    InstallStore *s = store(&error);
    auto record = s ? s->findById(suiteId) : std::nullopt;
    // A store that opens but has no record with this id reports "no such suite". A store that
    // cannot open keeps its own reason in `error`.
    if (s && !record) error = "no such suite";
    if (record) {
        // Stops run on a copy of the list, because stopping a session removes it from sessions_.
        auto running = sessions_;
        for (auto &session : running)
            if (session->origin().suiteId == suiteId) session->stop();
        std::vector<std::string> files{record->jarFilename};
        // With removeData, the suite's data folder fs:/jams/data/<id> is removed along with the
        // JAR.
        if (removeData) files.push_back("fs:/jams/data/" + std::to_string(suiteId));
        std::vector<int64_t> removals;
        // removeSuite deletes the record and journals a removal for each file. removals[i] belongs
        // to files[i]; each file is deleted, then its entry closed, so a crash in between is
        // finished by recover().
        if (s->removeSuite(suiteId, files, removals, error)) {
            support::crashPoint("jams.uninstall.recorded");
            for (size_t i = 0; i < removals.size(); ++i) {
                removeNow(files[i]);
                s->donePending(removals[i]);
            }
            return true;
        }
    }
    if (errorOut) *errorOut = error;
    return false;
}

// Stops every session, empties the notification queue, and uninstalls every suite together with
// its data. It then removes the incoming folder and copies each staged pristine file back to its
// place on the device.
bool JavaManager::reset(ResetReport &report, std::string &error) {
    InstallStore *s = store(&error);
    if (!s) return false;
    stopAll();
    notifications_.clear();
    for (const SuiteRecord &r : s->list()) {
        // The reset stops at the first suite that cannot be removed, naming it in the error.
        // Suites already removed stay removed.
        if (!uninstall(r.id, true, &error)) {
            error = "cannot uninstall " + r.vendor + "/" + r.name + ": " + error;
            return false;
        }
        report.uninstalled.push_back(r.vendor + "/" + r.name);
    }
    DeviceFiles &files = platform_.files();
    std::error_code ec;
    auto incoming = resolve(kIncomingFolder, nullptr);
    if (incoming && std::filesystem::is_directory(*incoming, ec)) removeNow(kIncomingFolder);
    const std::filesystem::path staged = files.root() / kStagedFolder;
    if (!std::filesystem::is_directory(staged, ec)) return true; // no deliverable staged suites here
    std::vector<std::filesystem::path> pristine;
    for (auto it = std::filesystem::recursive_directory_iterator(staged, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) pristine.push_back(it->path());
    // An error while listing the staged files fails the reset before any file is copied.
    if (ec) {
        error = "cannot read " + staged.string() + ": " + ec.message();
        return false;
    }
    // Sorting restores the files, and lists them in the report, in the same order whatever the
    // directory iteration order.
    std::sort(pristine.begin(), pristine.end());
    for (const std::filesystem::path &file : pristine) {
        // A staged file at jams/staged/mod/a.jar goes back to "fs:/mod/a.jar".
        const std::string target = "fs:/" + file.lexically_relative(staged).generic_string();
        if (!files.copyIn(file, target, error)) return false;
        report.restored.push_back(target);
        // What the install suite leaves of a consumed JAR (its "dup" copy) goes with it.
        if (file.extension() == ".jar") {
            auto dup = resolve(target + "dup", nullptr);
            if (dup && std::filesystem::exists(*dup, ec)) files.remove(target + "dup", error);
            // Failing to remove the "dup" copy does not fail the reset. The error is cleared so it
            // does not end up in the caller's message.
            error.clear();
        }
    }
    return true;
}

} // namespace moss::jams
