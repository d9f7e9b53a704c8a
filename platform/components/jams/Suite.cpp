/*
 * Reads suite facts from parsed descriptor attributes and runs the validity checks, whose failures
 * carry the status codes named in statusMeaning(). readSuiteInfo() is tolerant: it fills in what
 * it can and records only the first problem it meets. checkJad() and checkManifest() add
 * required-attribute tests on top of it and ignore push problems, so those reach checkPushes() and
 * fail there with 911. The small helpers trimmed(), parseDecimal() and splitList() are shared by
 * all of these.
 */
#include "Suite.h"

#include <algorithm>
#include <charconv>

namespace moss::jams {

// Codes outside 900–912 give "Unknown status".
const char *statusMeaning(int status) {
    switch (status) {
    case 900: return "Success";
    case 901: return "Insufficient memory";
    case 902: return "User cancelled";
    case 903: return "Loss of service";
    case 904: return "JAR size mismatch";
    case 905: return "Attribute mismatch";
    case 906: return "Invalid descriptor";
    case 907: return "Invalid JAR";
    case 908: return "Incompatible configuration or profile";
    case 909: return "Application authentication failure";
    case 910: return "Application authorization failure";
    case 911: return "Push registration failure";
    case 912: return "Deletion notification";
    default: return "Unknown status";
    }
}

namespace {

// Trims spaces and tabs only; a value made wholly of them becomes empty.
std::string trimmed(const std::string &s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool parseDecimal(const std::string &text, int64_t limit, int64_t &out) {
    // The digit-only loop rejects signs and blanks ("-5" fails). The 18-digit cap stays below the
    // int64 range, so from_chars cannot overflow, and limit gives the upper bound.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v > limit) return false;
    out = v;
    return true;
}

} // namespace

std::vector<std::string> splitList(const std::string &text) {
    std::vector<std::string> items;
    size_t start = 0;
    // Using <= reads the item after a final comma. Empty items are dropped: "a, ,b" gives {a, b},
    // and empty text gives an empty vector.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = trimmed(text.substr(start, comma - start));
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

std::optional<Version> Version::parse(const std::string &text) {
    Version v;
    size_t start = 0;
    int count = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        int64_t n = 0;
        if (count == 3 || !parseDecimal(part, 99, n)) return std::nullopt;
        v.parts[count++] = static_cast<int>(n);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // A single part such as "1" is refused; an absent third part keeps its default in Version.
    if (count < 2) return std::nullopt;
    return v;
}

// Compares part by part: for "1.10" against "1.9", 10 > 9 gives 1.
int Version::compare(const Version &other) const {
    for (int i = 0; i < 3; ++i)
        if (parts[i] != other.parts[i]) return parts[i] < other.parts[i] ? -1 : 1;
    return 0;
}

SuiteInfo readSuiteInfo(const Attributes &a, std::string *problem) {
    SuiteInfo s;
    // Keeps only the first problem, and a null problem pointer is allowed.
    auto note = [problem](const std::string &why) {
        if (problem && problem->empty()) *problem = why;
    };
    s.name = a.get("MIDlet-Name").value_or("");
    s.vendor = a.get("MIDlet-Vendor").value_or("");
    s.versionText = a.get("MIDlet-Version").value_or("");
    // A missing or empty version leaves version unset without noting a problem.
    if (!s.versionText.empty()) {
        s.version = Version::parse(s.versionText);
        if (!s.version) note("bad MIDlet-Version \"" + s.versionText + "\"");
    }
    s.jarUrl = a.get("MIDlet-Jar-URL").value_or("");
    if (auto size = a.get("MIDlet-Jar-Size")) {
        int64_t n = 0;
        if (parseDecimal(*size, INT32_MAX, n))
            s.jarSize = n;
        else
            note("bad MIDlet-Jar-Size \"" + *size + "\"");
    }
    // Entries are read from MIDlet-1 upward and stop at the first absent number, so MIDlet-4 is
    // never read when MIDlet-3 is missing.
    for (int n = 1;; ++n) {
        auto entry = a.get("MIDlet-" + std::to_string(n));
        if (!entry) break;
        // "name, icon, class"
        std::vector<std::string> fields;
        size_t start = 0;
        // Splits at the first two commas only, so the class field takes the rest of the line. For
        // example, "Second,,Second" gives name "Second", an empty icon and class "Second".
        for (int k = 0; k < 3; ++k) {
            size_t comma = k < 2 ? entry->find(',', start) : std::string::npos;
            if (k < 2 && comma == std::string::npos) break;
            fields.push_back(
                trimmed(entry->substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            start = comma + 1;
        }
        // The icon may be empty, but the name and class may not; a bad entry also stops reading
        // any later entries.
        if (fields.size() != 3 || fields[0].empty() || fields[2].empty()) {
            note("bad MIDlet-" + std::to_string(n) + " \"" + *entry + "\"");
            break;
        }
        s.midlets.push_back({n, fields[0], fields[1], fields[2]});
    }
    if (auto p = a.get("MIDlet-Permissions")) s.permissions = splitList(*p);
    if (auto p = a.get("MIDlet-Permissions-Opt")) s.optionalPermissions = splitList(*p);
    for (int n = 1;; ++n) {
        auto entry = a.get("MIDlet-Push-" + std::to_string(n));
        if (!entry) break;
        auto parts = splitList(*entry);
        if (parts.size() != 3) {
            note("bad MIDlet-Push-" + std::to_string(n) + " \"" + *entry + "\"");
            s.pushes.push_back({*entry, "", ""}); // kept so that the push check fails on it
            continue;
        }
        s.pushes.push_back({parts[0], parts[1], parts[2]});
    }
    s.installNotify = a.get("MIDlet-Install-Notify").value_or("");
    return s;
}

Verdict checkJad(const Attributes &jad) {
    // An empty value counts as missing, giving 906.
    for (const char *name : {"MIDlet-Name", "MIDlet-Version", "MIDlet-Vendor", "MIDlet-Jar-URL", "MIDlet-Jar-Size"}) {
        auto v = jad.get(name);
        if (!v || v->empty()) return Verdict::fail(906, std::string("the JAD has no ") + name);
    }
    std::string problem;
    SuiteInfo s = readSuiteInfo(jad, &problem);
    // Push entries are read last, so a push problem is noted only when nothing earlier was;
    // skipping it here leaves it for checkPushes().
    if (!problem.empty() && problem.rfind("bad MIDlet-Push", 0) != 0) return Verdict::fail(906, problem);
    return Verdict::pass();
}

Verdict checkManifest(const Attributes &manifest) {
    // The manifest needs MIDlet-1 but not the JAR URL or size; failures give 907.
    for (const char *name : {"MIDlet-Name", "MIDlet-Version", "MIDlet-Vendor", "MIDlet-1"}) {
        auto v = manifest.get(name);
        if (!v || v->empty()) return Verdict::fail(907, std::string("the manifest has no ") + name);
    }
    std::string problem;
    SuiteInfo s = readSuiteInfo(manifest, &problem);
    if (!problem.empty() && problem.rfind("bad MIDlet-Push", 0) != 0) return Verdict::fail(907, problem);
    return Verdict::pass();
}

Verdict checkPlatformCompatibility(const Attributes &a, bool requirePresent) {
    auto profile = a.get("MicroEdition-Profile");
    auto configuration = a.get("MicroEdition-Configuration");
    // When requirePresent is false, absent attributes pass.
    if (requirePresent && (!profile || !configuration))
        return Verdict::fail(907, "MicroEdition-Profile and MicroEdition-Configuration are required");
    if (profile) {
        auto items = splitList(*profile);
        // Each comma item is further split at single blanks, so "MIDP-2.0 MIDP-1.0" passes;
        // doubled blanks leave empty pieces, which are skipped.
        for (auto &item : items) {
            // several profiles may be listed separated by blanks
            size_t start = 0;
            while (start < item.size()) {
                size_t blank = item.find(' ', start);
                std::string p = item.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
                if (!p.empty() && p != "MIDP-1.0" && p != "MIDP-2.0")
                    return Verdict::fail(908, "profile " + p + " is not supported");
                if (blank == std::string::npos) break;
                start = blank + 1;
            }
        }
        // A value holding only commas or blanks gives no items and is refused.
        if (items.empty()) return Verdict::fail(908, "empty MicroEdition-Profile");
    }
    if (configuration) {
        std::string c = trimmed(*configuration);
        // The configuration must be exactly one of the two names after trimming.
        if (c != "CLDC-1.0" && c != "CLDC-1.1") return Verdict::fail(908, "configuration " + c + " is not supported");
    }
    return Verdict::pass();
}

Verdict checkAttributesMatch(const Attributes &jad, const Attributes &manifest, bool trusted) {
    for (const char *name : {"MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version"}) {
        // Compares the optionals: absent in both counts as equal, but absent in only one counts as
        // a difference.
        if (jad.get(name) != manifest.get(name))
            return Verdict::fail(905, std::string(name) + " differs between the JAD and the manifest");
    }
    if (trusted) {
        // For a signed suite, every JAD attribute that the manifest also holds must match, except
        // the signature and certificate ones; attributes found only in the JAD are allowed.
        for (const auto &[name, value] : jad.all()) {
            if (name.rfind("MIDlet-Jar-RSA-SHA1", 0) == 0 || name.rfind("MIDlet-Certificate-", 0) == 0) continue;
            auto other = manifest.get(name);
            if (other && *other != value)
                return Verdict::fail(905, name + " differs between the JAD and the manifest of a signed suite");
        }
    }
    return Verdict::pass();
}

Verdict checkPushes(const SuiteInfo &suite, bool checkClasses) {
    static const char *kSchemes[] = {"socket://", "datagram://", "sms://",    "cbs://",
                                     "mms://",    "btspp://",    "btl2cap://"};
    for (const PushEntry &p : suite.pushes) {
        // Each entry is checked in this order (malformed, scheme, class, sender), and the first
        // failure returns.
        if (p.className.empty()) return Verdict::fail(911, "malformed push registration \"" + p.connection + "\"");
        bool known = std::any_of(std::begin(kSchemes), std::end(kSchemes),
                                 [&](const char *s) { return p.connection.rfind(s, 0) == 0; });
        if (!known) return Verdict::fail(911, "push connection " + p.connection + " is not supported");
        bool isMidlet = std::any_of(suite.midlets.begin(), suite.midlets.end(),
                                    [&](const MidletEntry &m) { return m.className == p.className; });
        // With checkClasses false, a push class need not be one of the suite's MIDlets.
        if (checkClasses && !isMidlet)
            return Verdict::fail(911, "push class " + p.className + " is not a MIDlet of the suite");
        if (p.allowedSender.empty()) return Verdict::fail(911, "push registration without an allowed sender");
    }
    return Verdict::pass();
}

} // namespace moss::jams
