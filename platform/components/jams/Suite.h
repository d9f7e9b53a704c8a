// What the manager reads out of a suite's attributes: identity, version, the MIDlets, the JAR's
// size and place, the permissions it asks for, its push registrations, and the checks MIDP 2.0
// makes on them. Every check answers a status code (900 when it passes) and a reason.
#pragma once

#include "Descriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moss::jams {

struct Verdict {
    int status = 900;
    std::string reason;
    // What the status means here when it is not the status's MIDP meaning (901 for a content
    // folder that cannot be used is no "Insufficient memory"); empty: the MIDP meaning.
    std::string headline;
    bool ok() const { return status == 900; }
    static Verdict pass() { return {}; }
    static Verdict fail(int status, std::string reason, std::string headline = {}) {
        return {status, std::move(reason), std::move(headline)};
    }
};

// The MIDP 2.0 meaning of an install status ("Insufficient memory" for 901).
const char *statusMeaning(int status);

// "major.minor[.micro]", each part 0 to 99 (leading zeros allowed).
struct Version {
    int parts[3] = {0, 0, 0};
    static std::optional<Version> parse(const std::string &text);
    int compare(const Version &other) const; // <0, 0, >0
};

struct MidletEntry {
    int number = 0; // n of "MIDlet-n"
    std::string name;
    std::string icon;
    std::string className;
};

struct PushEntry {
    std::string connection; // "socket://:5000"
    std::string className;
    std::string allowedSender;
};

// Attributes read from a descriptor; fields are empty when the attribute is absent.
struct SuiteInfo {
    std::string name, vendor, versionText;
    std::optional<Version> version;
    std::string jarUrl;
    std::optional<int64_t> jarSize; // set when "MIDlet-Jar-Size" is a valid number
    std::vector<MidletEntry> midlets;
    std::vector<std::string> permissions, optionalPermissions;
    std::vector<PushEntry> pushes;
    std::string installNotify;
};

// Parses what it can; `problem` receives the first malformed value (906 for a JAD, 907 for a
// manifest is the caller's choice).
SuiteInfo readSuiteInfo(const Attributes &attributes, std::string *problem);

// The JAD's checks: the mandatory attributes ("MIDlet-Name", "MIDlet-Version", "MIDlet-Vendor",
// "MIDlet-Jar-URL", "MIDlet-Jar-Size") and well-formed values (906).
Verdict checkJad(const Attributes &jad);
// The manifest's checks when it describes the suite alone or with a JAD: "MIDlet-Name",
// "MIDlet-Version", "MIDlet-Vendor" and at least one "MIDlet-n" (907 when missing or malformed).
Verdict checkManifest(const Attributes &manifest);
// "MicroEdition-Profile" must name MIDP-1.0 or MIDP-2.0 and "MicroEdition-Configuration" CLDC-1.0
// or CLDC-1.1 (908); `requirePresent` makes a missing one an error too (907).
Verdict checkPlatformCompatibility(const Attributes &attributes, bool requirePresent);
// JAD and manifest must agree on name, vendor and version (905); for a signed suite every
// attribute both give must be identical.
Verdict checkAttributesMatch(const Attributes &jad, const Attributes &manifest, bool trusted);
// Push registrations: well-formed, a supported scheme, a class that is one of the suite's MIDlets
// (911). A JAD may leave its MIDlets to the manifest: `checkClasses` false skips the class check.
Verdict checkPushes(const SuiteInfo &suite, bool checkClasses = true);

// Splits a comma-separated list, dropping blanks and empty items.
std::vector<std::string> splitList(const std::string &text);

} // namespace moss::jams
