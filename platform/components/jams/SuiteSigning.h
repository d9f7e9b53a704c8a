// Making signed suites: RSA keys, certificates (a root per protection domain, signers issued by
// them) and the JAD attributes of a signed suite. The manager itself only verifies; the mossim
// command and the tests sign with this.
#pragma once

#include "Descriptor.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace moss::jams {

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

// Signs `jar` with `signer` and adds "MIDlet-Certificate-1-1" (the signer), "MIDlet-Certificate-1-2"...
// (each of `issuers` that should travel with it) and "MIDlet-Jar-RSA-SHA1" to `jad`. false on failure.
bool signSuite(Attributes &jad, const std::vector<unsigned char> &jar, const Credential &signer,
               const std::vector<std::string> &issuerCertPems);

} // namespace moss::jams
