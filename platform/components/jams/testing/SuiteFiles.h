// Test helper: writes MIDlet suites (a JAD and its JAR) into a device folder, plain or signed, with
// whatever a test wants to break in them.
#pragma once

#include "components/jams/Descriptor.h"
#include "components/jams/JarArchive.h"
#include "components/jams/SuiteSigning.h"
#include "components/jams/TrustStore.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace moss::jams::testing {

struct SuiteDraft {
    std::string name = "Demo";
    std::string vendor = "Unknown";
    std::string version = "1.0";
    std::string behaviour;                                     // MOSS-MIDlet-Behaviour-1 in the JAD when not empty
    std::vector<std::pair<std::string, std::string>> jad;      // extra JAD attributes (set over the defaults)
    std::vector<std::pair<std::string, std::string>> manifest; // extra manifest attributes
    std::vector<std::string> dropFromJad, dropFromManifest;
    long jarSizeDelta = 0;              // added to the real size in "MIDlet-Jar-Size"
    const Credential *signer = nullptr; // sign the JAR with it
    std::vector<std::string> issuers;   // certificates travelling with the signer's
    bool signOtherJar = false;          // sign a different JAR than the one written
};

inline Attributes withChanges(Attributes base, const std::vector<std::pair<std::string, std::string>> &set,
                              const std::vector<std::string> &drop) {
    for (const auto &[n, v] : set) base.set(n, v);
    if (drop.empty()) return base;
    Attributes out;
    for (const auto &[n, v] : base.all())
        if (std::find(drop.begin(), drop.end(), std::string(n)) == drop.end()) out.set(n, v);
    return out;
}

inline std::string manifestText(const SuiteDraft &s) {
    Attributes m;
    m.set("Manifest-Version", "1.0");
    m.set("MIDlet-Name", s.name);
    m.set("MIDlet-Vendor", s.vendor);
    m.set("MIDlet-Version", s.version);
    m.set("MIDlet-1", s.name + ", , " + s.name + "Midlet");
    m.set("MicroEdition-Profile", "MIDP-2.0");
    m.set("MicroEdition-Configuration", "CLDC-1.1");
    return withChanges(m, s.manifest, s.dropFromManifest).serialize();
}

// Writes <dir>/<base>.jad and <dir>/<base>.jar; returns the JAD's attributes.
inline Attributes writeSuite(const std::filesystem::path &dir, const std::string &base, const SuiteDraft &s) {
    std::filesystem::create_directories(dir);
    std::vector<unsigned char> jar =
        buildJar(manifestText(s), {{s.name + "Midlet.class", "\xCA\xFE\xBA\xBE" + s.name}});
    Attributes jad;
    jad.set("MIDlet-Name", s.name);
    jad.set("MIDlet-Vendor", s.vendor);
    jad.set("MIDlet-Version", s.version);
    jad.set("MIDlet-Jar-URL", base + ".jar");
    jad.set("MIDlet-Jar-Size", std::to_string(static_cast<long>(jar.size()) + s.jarSizeDelta));
    if (!s.behaviour.empty()) jad.set("MOSS-MIDlet-Behaviour-1", s.behaviour);
    jad = withChanges(jad, s.jad, s.dropFromJad);
    if (s.signer) {
        std::vector<unsigned char> signedBytes = jar;
        if (s.signOtherJar) signedBytes.push_back(0);
        signSuite(jad, signedBytes, *s.signer, s.issuers);
    }
    std::ofstream(dir / (base + ".jad"), std::ios::binary) << jad.serialize();
    std::ofstream(dir / (base + ".jar"), std::ios::binary)
        .write(reinterpret_cast<const char *>(jar.data()), static_cast<std::streamsize>(jar.size()));
    return jad;
}

// A root per protection domain (with keys), installed into <device>/jams/trust/<domain>/.
struct TestRoots {
    Credential manufacturer, operatorRoot, unknown;
    explicit TestRoots(std::time_t now) {
        std::time_t from = now - 86400, to = now + 365 * 86400;
        manufacturer = makeCredential("Test manufacturer root", from, to, nullptr, true);
        operatorRoot = makeCredential("Test operator root", from, to, nullptr, true);
        unknown = makeCredential("Unknown root", from, to, nullptr, true);
    }
    void install(const std::filesystem::path &device) const {
        auto put = [&](const char *domain, const Credential &c) {
            std::filesystem::create_directories(device / "jams/trust" / domain);
            std::ofstream(device / "jams/trust" / domain / "root.pem") << c.certPem;
        };
        put("manufacturer", manufacturer);
        put("operator", operatorRoot);
    }
};

} // namespace moss::jams::testing
