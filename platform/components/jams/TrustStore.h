// The device's trust store: root certificates per protection domain, read from
// <device>/jams/trust/<domain>/*.pem (domains "manufacturer", "operator", "trusted_thirdparty"),
// and the verification of a signed suite against it with OpenSSL:
//   - "MIDlet-Certificate-<n>-<m>" (base64 DER, m = 1 the signer, then its issuers) form chain n;
//     the first chain (by n) that leads to a root of the store, every certificate valid at the
//     device's time, is chosen; its root's folder names the suite's protection domain;
//   - "MIDlet-Jar-RSA-SHA1" (base64) must be the RSA PKCS#1 v1.5 SHA-1 signature of the whole JAR
//     by the chosen chain's signer.
#pragma once

#include "Descriptor.h"
#include "JavaApps.h"
#include "Suite.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace moss::jams {

inline constexpr const char *kUntrustedDomain = "unidentified_thirdparty";

// One certificate, DER bytes and its subject line.
struct Certificate {
    std::vector<unsigned char> der;
    std::string subject;
};
using CertChain = std::vector<Certificate>; // signer first

struct ChainVerdict {
    Verdict verdict;
    bool signedSuite = false;      // the JAD carries certificates or a signature
    int chainIndex = 0;            // n of the chosen chain (0: unsigned)
    std::string domain;            // of the chosen chain's root
    std::vector<CertChain> chains; // every chain of the JAD, index n-1
};

class TrustStore {
public:
    // Reads every root under `trustDir`; unreadable files are skipped.
    explicit TrustStore(const std::filesystem::path &trustDir);
    ~TrustStore();
    TrustStore(const TrustStore &) = delete;
    TrustStore &operator=(const TrustStore &) = delete;

    size_t rootCount() const;
    // The chains of a JAD and the one chosen, verified at `when` (909 when none verifies).
    ChainVerdict verifyChains(const Attributes &jad, std::time_t when) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Checks "MIDlet-Jar-RSA-SHA1" of `jad` over `jar` with the signer of `chain` (909 on mismatch).
Verdict verifyJarSignature(const Attributes &jad, const std::vector<unsigned char> &jar, const CertChain &chain);

} // namespace moss::jams
