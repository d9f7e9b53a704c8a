// Which permissions each protection domain may hold. "manufacturer" and "operator" hold every
// permission; "trusted_thirdparty" every permission under "javax.microedition." and
// "javax.wireless."; "unidentified_thirdparty" only the user-confirmed ones listed in
// jams-format.md (network connections, messaging, push registry, Bluetooth, files, PIM).
// A suite whose "MIDlet-Permissions" name one its domain may not hold is refused (910); optional
// permissions ("MIDlet-Permissions-Opt") outside the domain are simply not granted.
#pragma once

#include "Suite.h"

#include <string>

namespace moss::jams {

bool domainAllows(const std::string &domain, const std::string &permission);
Verdict checkPermissions(const SuiteInfo &suite, const std::string &domain);
// True when the suite needs the Bluetooth radio on and discoverable: it registers a Bluetooth push
// connection or asks for "javax.microedition.io.Connector.bluetooth.server".
bool needsDiscoverableBluetooth(const SuiteInfo &suite);

} // namespace moss::jams
