/*
 * Decides whether a protection domain may hold a named permission, and applies that decision to a
 * suite's required permissions. domainAllows() admits everything for two domains and accepts by
 * prefix for trusted_thirdparty. Any other domain string is matched exactly against a fixed list.
 * checkPermissions() refuses with 910 at the first required permission the domain rejects.
 * needsDiscoverableBluetooth() looks at push connection schemes and at both permission lists.
 */
#include "PermissionPolicy.h"

#include <algorithm>

namespace moss::jams {

namespace {

// Matched by whole-string equality only, so no entry acts as a prefix.
const char *const kUntrustedAllowed[] = {"javax.microedition.io.Connector.http",
                                         "javax.microedition.io.Connector.https",
                                         "javax.microedition.io.Connector.socket",
                                         "javax.microedition.io.Connector.serversocket",
                                         "javax.microedition.io.Connector.datagram",
                                         "javax.microedition.io.Connector.datagramreceiver",
                                         "javax.microedition.io.Connector.ssl",
                                         "javax.microedition.io.Connector.comm",
                                         "javax.microedition.io.Connector.sms",
                                         "javax.microedition.io.Connector.cbs",
                                         "javax.microedition.io.Connector.mms",
                                         "javax.microedition.io.Connector.bluetooth.client",
                                         "javax.microedition.io.Connector.bluetooth.server",
                                         "javax.microedition.io.Connector.file.read",
                                         "javax.microedition.io.Connector.file.write",
                                         "javax.microedition.io.PushRegistry",
                                         "javax.wireless.messaging.sms.send",
                                         "javax.wireless.messaging.sms.receive",
                                         "javax.wireless.messaging.mms.send",
                                         "javax.wireless.messaging.mms.receive",
                                         "javax.wireless.messaging.cbs.receive",
                                         "javax.microedition.pim.ContactList.read",
                                         "javax.microedition.pim.ContactList.write",
                                         "javax.microedition.pim.EventList.read",
                                         "javax.microedition.pim.EventList.write",
                                         "javax.microedition.pim.ToDoList.read",
                                         "javax.microedition.pim.ToDoList.write"};

} // namespace

bool domainAllows(const std::string &domain, const std::string &permission) {
    // Domain names compare case-sensitively.
    if (domain == "manufacturer" || domain == "operator") return true;
    if (domain == "trusted_thirdparty")
        return permission.rfind("javax.microedition.", 0) == 0 || permission.rfind("javax.wireless.", 0) == 0;
    // Reached for unidentified_thirdparty and for any unknown or empty domain string alike.
    return std::any_of(std::begin(kUntrustedAllowed), std::end(kUntrustedAllowed),
                       [&](const char *p) { return permission == p; });
}

Verdict checkPermissions(const SuiteInfo &suite, const std::string &domain) {
    // Only required permissions are checked here; an empty list passes.
    for (const std::string &p : suite.permissions)
        if (!domainAllows(domain, p))
            return Verdict::fail(910, "permission " + p + " is not allowed in domain " + domain);
    return Verdict::pass();
}

bool needsDiscoverableBluetooth(const SuiteInfo &suite) {
    for (const PushEntry &p : suite.pushes)
        if (p.connection.rfind("btspp://", 0) == 0 || p.connection.rfind("btl2cap://", 0) == 0) return true;
    auto asks = [](const std::vector<std::string> &list) {
        return std::find(list.begin(), list.end(), "javax.microedition.io.Connector.bluetooth.server") != list.end();
    };
    // Optional permissions count here too, unlike in checkPermissions().
    return asks(suite.permissions) || asks(suite.optionalPermissions);
}

} // namespace moss::jams
