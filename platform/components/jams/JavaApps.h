// The Java application manager as the rest of the simulator sees it: the one header of this
// component that code outside its folder includes (mossim java, the test helpers, the tools).
//
// JavaApps is the device's manager behind one face: install a suite, list, uninstall, launch a
// MIDlet and watch it, and put the device's Java content back as the build staged it (reset). The
// manager's own objects (jams_IInstall, jams_IAppControl ...) are what modules use; they and this
// face share one install path and one owner of the install store.
//
// The second half makes suites (keys, certificates, signed JADs, JARs): the test roots and
// `mossim java sign`, the build's midletgen and the tests use it. It lives in the library
// moss_jams_suites, which a tool links without the manager.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moss {
class Platform;
}

namespace moss::jams {

class JavaManager;

// ---- the manager ------------------------------------------------------------------------------

struct InstalledSuite {
    int64_t id = 0;
    std::string vendor, name, version, domain;
    std::string jarFile; // device path of the stored JAR
};

struct InstallReport {
    int status = 900;     // the MIDP 2.0 status of the install ("midp_status_code")
    std::string headline; // what the status means here ("Success", "JAR size mismatch", ...)
    std::string reason;   // the real cause of a failure, in words ("" on success)
    std::string vendor, name, version, domain;
    bool ok() const { return status == 900; }
};

// A MIDlet's events and the manager's own doings while it runs, each at the device time it
// happened: "launched" (the MIDlet's class), then what the MIDlet raises ("app_started",
// "permission_query", ...), and "app_stopped" with why when the manager stopped it.
using MidletEventSink =
    std::function<void(uint64_t timeMs, uint16_t session, const std::string &event, const std::string &value)>;

struct LaunchRequest {
    std::string vendor, name;
    uint64_t forMs = 5000;          // device time the MIDlet may run before it is stopped
    std::string answer = "granted"; // to permission queries: granted, denied, aborted, interrupted
    MidletEventSink events;         // every event, when it happens
};

struct LaunchReport {
    uint16_t session = 0;
    std::string className; // of the MIDlet launched
    bool endedByItself = false;
    uint64_t endedAtMs = 0; // device time it stopped (by itself, or when --for ran out)
};

struct ResetReport {
    std::vector<std::string> uninstalled; // "vendor/name"
    std::vector<std::string> restored;    // device paths of the files put back
};

class JavaApps {
public:
    explicit JavaApps(Platform &platform);
    ~JavaApps();
    JavaApps(const JavaApps &) = delete;
    JavaApps &operator=(const JavaApps &) = delete;

    // Installs the suite at the device paths `jad` (may be empty: a JAR alone) and `jar`, all steps
    // at once. The JAR is consumed (moved into the device's content folder) when the install
    // succeeds.
    InstallReport install(const std::string &jad, const std::string &jar);
    // Copies host files into the device (jams/incoming/) and installs them from there; the copies
    // are removed when the install is done with them.
    InstallReport installHostFiles(const std::string &hostJad, const std::string &hostJar);

    // false with `error` when the install store cannot be read.
    bool list(std::vector<InstalledSuite> &out, std::string &error);
    bool uninstall(const std::string &vendor, const std::string &name, std::string &error);
    // Launches the suite's first MIDlet, runs the device for `forMs` of device time (answering
    // permission queries and taking alerts as a user would), then stops the MIDlet if it still runs.
    bool launch(const LaunchRequest &request, LaunchReport &report, std::string &error);
    // Uninstalls every suite and puts back each deliverable's staged JAD and JAR files (see
    // jams-format.md, "Staged suites"), so that the Java suites run on this device as on a new one.
    bool reset(ResetReport &report, std::string &error);

    // Makes a root certificate with key per trusted domain for signing by hand (`mossim java
    // sign`): <device>/jams/trust/<domain>/test-root.pem and jams/testkeys/<domain>.pem. Each
    // device's roots carry a name of their own, so a suite signed on another device is refused
    // as signed by a root this one does not know.
    bool makeTestRoots(std::vector<std::string> &made, std::string &error);
    // The key and certificate of this device's test root for `domain`, as makeTestRoots wrote them.
    bool testRoot(const std::string &domain, std::string &keyPem, std::string &certPem, std::string &error);

private:
    Platform &platform_;
    std::shared_ptr<JavaManager> manager_;
};

// ---- making suites ----------------------------------------------------------------------------

inline const char *const kTrustedDomains[] = {"manufacturer", "operator", "trusted_thirdparty"};

// A key and its certificate, in PEM.
struct Credential {
    std::string keyPem;
    std::string certPem;
};

// A new 2048-bit RSA key and a certificate for `commonName`, valid from `notBefore` to `notAfter`.
// Without an issuer the certificate is a self-signed root (a CA); otherwise `issuer` signs it.
// Empty PEM texts on failure.
Credential makeCredential(const std::string &commonName, std::time_t notBefore, std::time_t notAfter,
                          const Credential *issuer, bool certificateAuthority);

// The JAD text `jadText` signed for `jar` by `signer`: "MIDlet-Certificate-1-1" (the signer),
// "MIDlet-Certificate-1-2"... (each of `issuerCertPems`) and "MIDlet-Jar-RSA-SHA1" added or
// replaced. nullopt with `error` when the JAD cannot be read or the signing fails.
std::optional<std::string> signDescriptor(std::string_view jadText, const std::vector<unsigned char> &jar,
                                          const Credential &signer, const std::vector<std::string> &issuerCertPems,
                                          std::string &error);

// A JAR in memory: the manifest first ("META-INF/MANIFEST.MF"), then the other entries (name,
// bytes), every entry dated alike so that equal input gives equal bytes. Empty on failure.
std::vector<unsigned char> buildJar(const std::string &manifestText,
                                    const std::vector<std::pair<std::string, std::string>> &entries);

// An attribute of a JAD or manifest text (the manifest's main section); nullopt when absent or
// when the text is not a descriptor.
std::optional<std::string> descriptorAttribute(std::string_view text, const std::string &name);

} // namespace moss::jams
