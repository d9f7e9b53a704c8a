// Test helper: writes MIDlet suites (a JAD and its JAR) into a device folder, plain or signed, with
// whatever a test wants to break in them. Made with the Java manager's face (JavaApps.h) only.
#pragma once

#include "components/jams/JavaApps.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace moss::jams::testing {

// "Name: value" attributes in order.
using AttributeList = std::vector<std::pair<std::string, std::string>>;

struct SuiteDraft {
    std::string name = "Demo";
    std::string vendor = "Unknown";
    std::string version = "1.0";
    std::string behaviour;   // MOSS-MIDlet-Behaviour-1 in the JAD when not empty
    AttributeList jad;       // extra JAD attributes (set over the defaults)
    AttributeList manifest;  // extra manifest attributes
    AttributeList jadSigned; // JAD attributes set after signing (to break a signed JAD)
    std::vector<std::string> dropFromJad, dropFromManifest;
    long jarSizeDelta = 0;              // added to the real size in "MIDlet-Jar-Size"
    const Credential *signer = nullptr; // sign the JAR with it
    std::vector<std::string> issuers;   // certificates travelling with the signer's
    bool signOtherJar = false;          // sign a different JAR than the one written
};

inline AttributeList withChanges(AttributeList base, const AttributeList &set, const std::vector<std::string> &drop) {
    for (const auto &[n, v] : set) {
        auto at = std::find_if(base.begin(), base.end(), [&](const auto &a) { return a.first == n; });
        if (at != base.end())
            at->second = v;
        else
            base.emplace_back(n, v);
    }
    std::erase_if(base, [&](const auto &a) { return std::find(drop.begin(), drop.end(), a.first) != drop.end(); });
    return base;
}

inline std::string text(const AttributeList &attributes) {
    std::string out;
    for (const auto &[n, v] : attributes) out += n + ": " + v + "\n";
    return out;
}

// The attributes of a descriptor text written by text() (one "Name: value" a line).
inline AttributeList attributesOf(const std::string &descriptor) {
    AttributeList out;
    size_t at = 0;
    while (at < descriptor.size()) {
        size_t end = descriptor.find('\n', at);
        if (end == std::string::npos) end = descriptor.size();
        std::string line = descriptor.substr(at, end - at);
        if (size_t colon = line.find(": "); colon != std::string::npos)
            out.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        at = end + 1;
    }
    return out;
}

inline std::string manifestText(const SuiteDraft &s) {
    AttributeList m = {{"Manifest-Version", "1.0"},
                       {"MIDlet-Name", s.name},
                       {"MIDlet-Vendor", s.vendor},
                       {"MIDlet-Version", s.version},
                       {"MIDlet-1", s.name + ", , " + s.name + "Midlet"},
                       {"MicroEdition-Profile", "MIDP-2.0"},
                       {"MicroEdition-Configuration", "CLDC-1.1"}};
    return text(withChanges(m, s.manifest, s.dropFromManifest));
}

// Writes <dir>/<base>.jad and <dir>/<base>.jar; returns the JAD's text.
inline std::string writeSuite(const std::filesystem::path &dir, const std::string &base, const SuiteDraft &s) {
    std::filesystem::create_directories(dir);
    std::vector<unsigned char> jar =
        buildJar(manifestText(s), {{s.name + "Midlet.class", "\xCA\xFE\xBA\xBE" + s.name}});
    AttributeList jad = {{"MIDlet-Name", s.name},
                         {"MIDlet-Vendor", s.vendor},
                         {"MIDlet-Version", s.version},
                         {"MIDlet-Jar-URL", base + ".jar"},
                         {"MIDlet-Jar-Size", std::to_string(static_cast<long>(jar.size()) + s.jarSizeDelta)}};
    if (!s.behaviour.empty()) jad.emplace_back("MOSS-MIDlet-Behaviour-1", s.behaviour);
    std::string jadText = text(withChanges(jad, s.jad, s.dropFromJad));
    if (s.signer) {
        std::vector<unsigned char> signedBytes = jar;
        if (s.signOtherJar) signedBytes.push_back(0);
        std::string error;
        jadText = signDescriptor(jadText, signedBytes, *s.signer, s.issuers, error).value_or(jadText);
    }
    if (!s.jadSigned.empty()) jadText = text(withChanges(attributesOf(jadText), s.jadSigned, {}));
    std::ofstream(dir / (base + ".jad"), std::ios::binary) << jadText;
    std::ofstream(dir / (base + ".jar"), std::ios::binary)
        .write(reinterpret_cast<const char *>(jar.data()), static_cast<std::streamsize>(jar.size()));
    return jadText;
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
