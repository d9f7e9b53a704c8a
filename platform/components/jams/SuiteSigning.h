// Making signed suites: RSA keys, certificates (a root per protection domain, signers issued by
// them) and the JAD attributes of a signed suite (makeCredential and signDescriptor of the face,
// JavaApps.h). The manager itself only verifies.
#pragma once

#include "Descriptor.h"
#include "JavaApps.h"

#include <string>
#include <vector>

namespace moss::jams {

// Signs `jar` with `signer` and adds "MIDlet-Certificate-1-1" (the signer), "MIDlet-Certificate-1-2"...
// (each of `issuers` that should travel with it) and "MIDlet-Jar-RSA-SHA1" to `jad`. false on failure.
bool signSuite(Attributes &jad, const std::vector<unsigned char> &jar, const Credential &signer,
               const std::vector<std::string> &issuerCertPems);

} // namespace moss::jams
