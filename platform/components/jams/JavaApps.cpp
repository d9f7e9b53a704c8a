// The face of the Java application manager (see JavaApps.h) over the device's JavaManager.
#include "JavaApps.h"

#include "InstallJob.h"
#include "JavaManager.h"

#include "core/Platform.h"

#include <fstream>
#include <random>
#include <sstream>

namespace moss::jams {

namespace {

// Turns a finished job into a report. A job whose status still reads 900 but that never reached
// State::Installed becomes 901, so a caller never sees success for a half-done install. Vendor,
// name and version come from the job's descriptor even on failure, empty when absent. The
// protection domain is read only on success, through getProperty, which needs a non-const job.
InstallReport reportOf(const InstallJob &job) {
    InstallReport r;
    r.status = job.status();
    r.headline = job.headline();
    r.reason = job.reason();
    if (r.status == 900 && job.state() != InstallJob::State::Installed) {
        r.status = 901;
        r.headline = "Not installed";
        r.reason = "the install stopped before its last step";
    }
    Attributes suite = job.descriptor();
    r.vendor = suite.get("MIDlet-Vendor").value_or("");
    r.name = suite.get("MIDlet-Name").value_or("");
    r.version = suite.get("MIDlet-Version").value_or("");
    if (r.ok()) const_cast<InstallJob &>(job).getProperty("protection_domain", r.domain);
    return r;
}

// A failure report for a request that never reached the manager: status 901 and empty suite
// fields.
InstallReport refused(std::string headline, std::string reason) {
    InstallReport r;
    r.status = 901;
    r.headline = std::move(headline);
    r.reason = std::move(reason);
    return r;
}

} // namespace

JavaApps::JavaApps(Platform &platform) : platform_(platform), manager_(managerFor(platform)) {}

JavaApps::~JavaApps() = default;

InstallReport JavaApps::install(const std::string &jad, const std::string &jar) {
    // Runs every step of the install at once through the manager and turns the job's outcome into
    // a report.
    return reportOf(*manager_->runInstall(jad, jar, std::nullopt, true));
}

InstallReport JavaApps::installHostFiles(const std::string &hostJad, const std::string &hostJar) {
    DeviceFiles &files = platform_.files();
    std::vector<std::string> copies;
    std::string error;
    // Copies one host file into kIncomingFolder under its bare filename and records the copy for
    // removal. nullopt leaves copyIn's message in `error`.
    auto bringIn = [&](const std::string &host) -> std::optional<std::string> {
        std::string target = std::string(kIncomingFolder) + "/" + std::filesystem::path(host).filename().string();
        if (!files.copyIn(host, target, error)) return std::nullopt;
        copies.push_back(target);
        return target;
    };
    InstallReport report;
    // An empty hostJad means a JAR-only install: the JAD path is "" and nothing is copied for it.
    // The JAR is copied only after the JAD copy succeeded.
    std::optional<std::string> jad = hostJad.empty() ? std::optional<std::string>("") : bringIn(hostJad);
    std::optional<std::string> jar = jad ? bringIn(hostJar) : std::nullopt;
    if (!jad || !jar)
        report = refused("Cannot copy into the device", error);
    else
        report = install(*jad, *jar);
    // The copies served this install only (an installed JAR has moved into the store already).
    for (const std::string &copy : copies) {
        // A copy is removed only if it still exists on the host side; after a successful install,
        // the JAR copy has already moved into the store.
        auto host = manager_->resolve(copy, nullptr);
        std::error_code ec;
        std::string ignored;
        if (host && std::filesystem::exists(*host, ec)) files.remove(copy, ignored);
    }
    return report;
}

// Appends to `out` without clearing it first.
bool JavaApps::list(std::vector<InstalledSuite> &out, std::string &error) {
    InstallStore *store = manager_->store(&error);
    if (!store) return false;
    for (const SuiteRecord &r : store->list())
        out.push_back({r.id, r.vendor, r.name, r.version, r.domain, r.jarFilename});
    return true;
}

bool JavaApps::uninstall(const std::string &vendor, const std::string &name, std::string &error) {
    InstallStore *store = manager_->store(&error);
    if (!store) return false;
    auto r = store->find(vendor, name);
    if (!r) {
        error = "no suite \"" + name + "\" by \"" + vendor + "\" is installed";
        return false;
    }
    // The suite is looked up by vendor and name first, so an unknown suite gets its own message.
    // The manager's reason is prefixed when the removal itself fails.
    if (!manager_->uninstall(r->id, true, &error)) {
        error = "the suite cannot be removed: " + error;
        return false;
    }
    return true;
}

bool JavaApps::launch(const LaunchRequest &request, LaunchReport &report, std::string &error) {
    InstallStore *store = manager_->store(&error);
    if (!store) return false;
    auto r = store->find(request.vendor, request.name);
    if (!r) {
        error = "no suite \"" + request.name + "\" by \"" + request.vendor + "\" is installed";
        return false;
    }
    // Answer::None is refused, so every permission query gets one of the four replies.
    auto answer = answerFromName(request.answer);
    if (!answer || *answer == Answer::None) {
        error = "the answer must be granted, denied, aborted or interrupted";
        return false;
    }
    // The stored attributes are parsed again as a JAD, and only the first MIDlet they list is
    // launched.
    Attributes attributes = parseDescriptor(r->attributes, DescriptorKind::Jad).attributes;
    SuiteInfo info = readSuiteInfo(attributes, nullptr);
    if (info.midlets.empty()) {
        error = "the suite has no MIDlet";
        return false;
    }
    Platform &platform = platform_;
    auto manager = manager_;
    MidletEventSink sink = request.events;
    Answer reply = *answer;
    bool stoppingByHand = false;
    // The observer captures stoppingByHand by reference, so each return path below clears the
    // observer before that local goes away. Replies are posted to the loop instead of being made
    // inside the callback. The posted task looks the session up again by id and does nothing if it
    // has ended by then.
    manager_->setEventObserver([&platform, manager, sink, reply, &stoppingByHand](
                                   const MidletSession &s, const std::string &event, const std::string &value) {
        std::string said = value;
        if (event == "app_stopped" && stoppingByHand) said += " (stopped: its time ran out)";
        if (sink) sink(platform.loop().now(), s.id(), event, said);
        // Answer permission queries and take alerts, as a user at the device would.
        uint16_t id = s.id();
        platform.loop().post([manager, id, event, reply] {
            auto live = manager->session(id);
            if (!live) return;
            if (event == "permission_query") live->answer(reply);
            if (event == "alert") live->handleAlert();
        });
    });
    SessionOrigin origin;
    origin.suiteId = r->id;
    origin.midlet = info.midlets.front();
    // On failure the observer is dropped, so no later session reports into this call's sink.
    auto session = manager_->launch(origin, attributes, error);
    if (!session) {
        manager_->setEventObserver({});
        return false;
    }
    report.session = session->id();
    report.className = origin.midlet.className;
    if (sink) sink(platform.loop().now(), session->id(), "launched", report.className);
    // Example: with now at 1000 and forMs at 5000, the deadline is 6000. If the loop goes idle at
    // 2500, the clock is moved to 6000 before the code checks whether the MIDlet still runs.
    const uint64_t deadline = platform.loop().now() + request.forMs;
    platform.runUntilIdle(deadline);
    // Nothing left to run before the deadline: the device sits idle, and its clock goes on.
    if (platform.loop().now() < deadline) platform.loop().clock().advanceTo(deadline);
    report.endedByItself = !session->running();
    if (!report.endedByItself) {
        // This is set before stop() so that the app_stopped event the stop causes carries the
        // time-ran-out note. runUntilIdle at the current time then lets the work the stop queued
        // run.
        stoppingByHand = true;
        session->stop();
        platform.runUntilIdle(platform.loop().now());
    }
    report.endedAtMs = platform.loop().now();
    manager_->setEventObserver({});
    return true;
}

bool JavaApps::reset(ResetReport &report, std::string &error) { return manager_->reset(report, error); }

bool JavaApps::makeTestRoots(std::vector<std::string> &made, std::string &error) {
    // Each root is valid from one day before the device's time to 10 × 365 days after it.
    std::time_t now = platform_.deviceTime();
    // A tag of this device's own, so that roots made on two devices never share a name.
    std::random_device random;
    std::ostringstream tag;
    tag << std::hex << random() << random();
    // For each trusted domain, the trust file holds the certificate alone, while the key file
    // holds the key followed by the certificate, which is the layout testRoot splits apart.
    // substr(4) drops the "fs:/" prefix for the listing.
    for (const char *domain : kTrustedDomains) {
        Credential root = makeCredential(std::string("MOSS test ") + domain + " root " + tag.str(), now - 86400,
                                         now + 10ll * 365 * 86400, nullptr, true);
        if (root.certPem.empty()) {
            error = "cannot make a key";
            return false;
        }
        const std::string trust = std::string("fs:/jams/trust/") + domain + "/test-root.pem";
        const std::string key = std::string("fs:/jams/testkeys/") + domain + ".pem";
        if (!platform_.files().writeFile(trust, root.certPem, error) ||
            !platform_.files().writeFile(key, root.keyPem + root.certPem, error))
            return false;
        made.push_back(std::string(domain) + ": " + trust.substr(4) + " (key: " + key.substr(4) + ")");
    }
    return true;
}

bool JavaApps::testRoot(const std::string &domain, std::string &keyPem, std::string &certPem, std::string &error) {
    // When resolve fails, the stream opens an empty path and fails, so both cases give the same
    // error.
    auto file = manager_->resolve("fs:/jams/testkeys/" + domain + ".pem", nullptr);
    std::ifstream in(file ? *file : std::filesystem::path(), std::ios::binary);
    if (!file || !in) {
        error = "no test root for " + domain + " (java make-test-roots)";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string both = text.str();
    // Everything before the first certificate marker is the key. With no marker, the whole text
    // becomes keyPem and certPem is empty.
    size_t cert = both.find("-----BEGIN CERTIFICATE-----");
    keyPem = both.substr(0, cert);
    certPem = cert == std::string::npos ? "" : both.substr(cert);
    return true;
}

} // namespace moss::jams
