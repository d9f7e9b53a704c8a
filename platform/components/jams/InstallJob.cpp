/*
 * Runs one MIDlet suite installation as a state machine driven by the client. beginJad or
 * beginJar, and beginCreate, only check the state and record a path; the matching finishJad,
 * finishJar and finishCreate do the work. Each finish step acts only while its Verifying or
 * Creating state is current and abandon() has not been called. A failed check goes through fail(),
 * which sets State::Failed and records the first non-900 status. JAD attributes win over manifest
 * ones in attribute() and merged(). getProperty and setProperty expose and adjust the URL, domain,
 * chain index, content folder and flags, and setProperty is refused once the suite is installed.
 */
#include "InstallJob.h"

#include "JavaManager.h"
#include "JarArchive.h"
#include "PermissionPolicy.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace moss::jams {

namespace {

// Only the subject is lowercased, so `suffix` must be given in lowercase: "APP.JAR" matches
// ".jar".
bool endsWithIgnoreCase(const std::string &s, const char *suffix) {
    size_t n = std::char_traits<char>::length(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

bool equalsIgnoreCase(const std::string &a, const char *b) {
    return a.size() == std::char_traits<char>::length(b) && endsWithIgnoreCase(a, b);
}

// Nine digits at most keeps stol within a 32-bit long. Leading zeros are allowed, so "007" gives
// 7, while signs and blanks are refused.
bool isDecimal(const std::string &s, long max, long &out) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::stol(s);
    return out <= max;
}

// Matching is exact and case-sensitive against kUntrustedDomain and the kTrustedDomains list.
bool isKnownDomain(const std::string &d) {
    if (d == kUntrustedDomain) return true;
    return std::any_of(std::begin(kTrustedDomains), std::end(kTrustedDomains), [&](const char *t) { return d == t; });
}

// Reads a text file of at most `limit` bytes; false with `why` when missing, unreadable or larger.
bool readBounded(const std::filesystem::path &file, size_t limit, std::string &out, std::string &why) {
    std::error_code ec;
    // Errors from exists() count as absence, because the error_code is not inspected.
    if (!std::filesystem::exists(file, ec)) {
        why = "does not exist";
        return false;
    }
    if (std::filesystem::is_directory(file, ec)) {
        why = "is a folder";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot be opened: " + std::string(std::strerror(errno));
        return false;
    }
    // One byte more than the limit is requested, so a file exactly at the limit passes and a
    // larger one is caught without reading it all. With a limit of 65536, a read of 65537 bytes
    // fails.
    out.assign(limit + 1, '\0');
    in.read(out.data(), static_cast<std::streamsize>(limit + 1));
    auto n = static_cast<size_t>(in.gcount());
    out.resize(n);
    // Reaching end of file sets only failbit, so a short file is a normal read; only badbit is
    // treated as an error.
    if (in.bad()) {
        why = "cannot be read: " + std::string(std::strerror(errno));
        return false;
    }
    if (n > limit) {
        why = "is larger than a JAD may be (" + std::to_string(limit) + " bytes)";
        return false;
    }
    return true;
}

} // namespace

InstallJob::InstallJob(std::shared_ptr<JavaManager> manager, std::optional<std::filesystem::path> callerDirectory)
    : manager_(std::move(manager)), callerDirectory_(std::move(callerDirectory)) {}

void InstallJob::setStatus(int status, std::string reason, std::string headline) {
    // The first value set stays: a later step cannot turn a failure into success.
    if (status_ != 900) return;
    status_ = status;
    reason_ = std::move(reason);
    headline_ = std::move(headline);
}

// An empty headline falls back to the generic text for the status code.
std::string InstallJob::headline() const { return headline_.empty() ? statusMeaning(status_) : headline_; }

void InstallJob::fail(const Verdict &v) {
    setStatus(v.status, v.reason, v.headline);
    state_ = State::Failed;
    // The notify URL is read after the failure from whatever JAD or manifest is loaded by then, so
    // a failure before either was parsed queues nothing.
    std::string notify = attribute("MIDlet-Install-Notify").value_or("");
    if (queueNotification_ && !notify.empty()) manager_->queueNotification(notify);
}

// Only raises the flag; the finish steps test it and then return without touching state or status.
void InstallJob::abandon() { abandoned_ = true; }

std::optional<std::string> InstallJob::attribute(const std::string &name) const {
    // A name missing from the JAD falls through to the manifest, not to nullopt.
    if (haveJad_)
        if (auto v = jad_.get(name)) return v;
    if (haveJar_) return manifest_.get(name);
    return std::nullopt;
}

Attributes InstallJob::merged() const {
    Attributes out;
    // The manifest goes in first and the JAD overwrites through set, so JAD values win and keep
    // the manifest's order. A manifest MIDlet-Name A with a JAD MIDlet-Name B gives B at the
    // manifest's position.
    if (haveJar_)
        for (const auto &[n, v] : manifest_.all()) out.set(n, v);
    if (haveJad_)
        for (const auto &[n, v] : jad_.all()) out.set(n, v);
    return out;
}

SuiteInfo InstallJob::suiteInfo() const { return readSuiteInfo(merged(), nullptr); }

// The client's domain takes over when it is the untrusted one, or when a chain index of 1 or more
// was set. If the client set no index (negative), verification decides: the override holds when it
// found chain index 1 or more.
bool InstallJob::domainOverridden() const {
    if (!requestedDomain_) return false;
    if (*requestedDomain_ == kUntrustedDomain) return true;
    return chainIndexSet_ >= 1 || (chainIndexSet_ < 0 && chains_.chainIndex >= 1);
}

std::string InstallJob::effectiveDomain() const {
    // A requested trusted domain without a usable chain yields an empty string here;
    // checkingDomain then falls back to the verified domain or the untrusted one.
    if (requestedDomain_) return domainOverridden() ? *requestedDomain_ : std::string();
    if (chains_.chainIndex >= 1) return chains_.domain;
    if (haveJad_ || haveJar_) return kUntrustedDomain;
    return "";
}

// The domain the checks use: the effective one, or the verified one while a trusted domain was
// asked for without a chain.
static std::string checkingDomain(const std::string &effective, const ChainVerdict &chains) {
    if (!effective.empty()) return effective;
    return chains.chainIndex >= 1 ? chains.domain : kUntrustedDomain;
}

std::string InstallJob::defaultInstallationUrl() const {
    if (haveJad_) return jadPath_;
    if (haveJar_) return jarPath_;
    return "";
}

// "0" means there is no previous install to compare with: no attributes, no store, no stored suite
// of the same vendor and name, or no parsable new version. Otherwise the code follows the sign of
// compare: "1" if positive (or the stored version does not parse), "2" if negative, "3" if equal.
std::string InstallJob::updateType() {
    if (!haveJad_ && !haveJar_) return "0";
    SuiteInfo s = suiteInfo();
    InstallStore *store = manager_->store();
    if (!store) return "0";
    auto previous = store->find(s.vendor, s.name);
    if (!previous || !s.version) return "0";
    auto old = Version::parse(previous->version);
    if (!old) return "1";
    int c = s.version->compare(*old);
    return c > 0 ? "1" : c < 0 ? "2" : "3";
}

XRTResult InstallJob::beginJad(const char *path) {
    // The path is checked before the state, so an empty path records status 906 even when the job
    // is in another state; the state is left unchanged.
    if (!path || !*path) {
        setStatus(906, "no JAD path");
        return XRT_EBADPARM;
    }
    if (state_ != State::Initiated) return XRT_ENOTBOUND;
    state_ = State::VerifyingJad;
    jadPath_ = path;
    return XRT_SUCCESS;
}

XRTResult InstallJob::beginJar(const char *path) {
    if (!path || !*path) return XRT_EBADPARM;
    // A JAR may start from Initiated, for a JAR-only install, or after a verified JAD.
    if (state_ != State::Initiated && state_ != State::JadVerified) return XRT_ENOTBOUND;
    state_ = State::VerifyingJar;
    jarPath_ = path;
    return XRT_SUCCESS;
}

XRTResult InstallJob::beginCreate() {
    if (state_ != State::JarVerified) return XRT_ENOTBOUND;
    state_ = State::Creating;
    return XRT_SUCCESS;
}

void InstallJob::finishJad() {
    // The checks run in a fixed order and the first failure ends the step: path, file, syntax, JAD
    // rules, storage, platform, chains, permissions, pushes. jad_ and haveJad_ are set before the
    // rule checks, so fail() and attribute() can already see the JAD.
    if (abandoned_ || state_ != State::VerifyingJad) return;
    const std::filesystem::path *caller = callerDirectory_ ? &*callerDirectory_ : nullptr;
    std::string why;
    auto file = manager_->platform().files().resolve(jadPath_, caller, &why);
    if (!file) return fail(Verdict::fail(906, "the JAD path " + jadPath_ + " is refused: " + why));
    std::string text;
    if (!readBounded(*file, kMaxDescriptorBytes, text, why))
        return fail(Verdict::fail(906, "the JAD " + jadPath_ + " " + why));
    ParsedDescriptor parsed = parseDescriptor(text, DescriptorKind::Jad);
    if (!parsed.ok()) return fail(Verdict::fail(906, "JAD: " + parsed.error));
    jad_ = std::move(parsed.attributes);
    haveJad_ = true;
    if (Verdict v = checkJad(jad_); !v.ok()) return fail(v);
    SuiteInfo s = readSuiteInfo(jad_, nullptr);
    // MIDlet-Jar-Size is checked against free storage before any JAR is fetched; an absent size
    // skips the check.
    if (s.jarSize && static_cast<uint64_t>(*s.jarSize) > manager_->availableStorage())
        return fail(Verdict::fail(901, "the JAR needs " + std::to_string(*s.jarSize) + " bytes"));
    if (Verdict v = checkPlatformCompatibility(jad_, false); !v.ok()) return fail(v);
    chains_ = manager_->trust().verifyChains(jad_, manager_->platform().deviceTime());
    // A failed chain verification is fatal only while no client override of the domain applies.
    if (!chains_.verdict.ok() && !domainOverridden()) return fail(chains_.verdict);
    if (Verdict v = checkPermissions(s, checkingDomain(effectiveDomain(), chains_)); !v.ok()) return fail(v);
    if (Verdict v = checkPushes(s, !s.midlets.empty()); !v.ok()) return fail(v);
    setStatus(900);
    state_ = State::JadVerified;
}

void InstallJob::finishJar() {
    if (abandoned_ || state_ != State::VerifyingJar) return;
    const std::filesystem::path *caller = callerDirectory_ ? &*callerDirectory_ : nullptr;
    jarFile_ = manager_->resolve(jarPath_, caller);
    if (!jarFile_) return fail(Verdict::fail(907, "the JAR path " + jarPath_ + " is refused"));
    JarContents jar = readJar(*jarFile_);
    if (!jar.ok()) return fail(Verdict::fail(907, jar.error));
    jarSize_ = jar.size;
    if (haveJad_) {
        SuiteInfo s = readSuiteInfo(jad_, nullptr);
        // The JAR must match MIDlet-Jar-Size exactly: a JAD stating 1200 with a 1201-byte JAR
        // fails with 904, and so does a JAD without the attribute.
        if (!s.jarSize || static_cast<uint64_t>(*s.jarSize) != jar.size)
            return fail(Verdict::fail(904, "the JAR has " + std::to_string(jar.size) + " bytes, the JAD says " +
                                               jad_.get("MIDlet-Jar-Size").value_or("")));
    }
    manifest_ = std::move(jar.manifest);
    haveJar_ = true;
    if (haveJad_) {
        // Whether JAD and manifest values may differ depends on whether verification found a
        // chain, not on any domain the client chose.
        bool trusted = chains_.chainIndex >= 1;
        if (Verdict v = checkAttributesMatch(jad_, manifest_, trusted); !v.ok()) return fail(v);
    } else if (Verdict v = checkManifest(manifest_); !v.ok()) {
        return fail(v);
    }
    Attributes all = merged();
    std::string problem;
    SuiteInfo s = readSuiteInfo(all, &problem);
    if (s.midlets.empty()) return fail(Verdict::fail(907, "the suite declares no MIDlet"));
    if (Verdict v = checkPlatformCompatibility(all, true); !v.ok()) return fail(v);
    // The signature is checked only for a signed suite installed through a JAD with no domain
    // override. The whole JAR is read into memory and checked against the chain chosenChain picks.
    if (haveJad_ && chains_.signedSuite && !domainOverridden()) {
        std::vector<unsigned char> bytes;
        if (!readWholeFile(*jarFile_, bytes)) return fail(Verdict::fail(907, "the JAR cannot be read"));
        const CertChain *chain = chosenChain();
        if (!chain) return fail(Verdict::fail(909, "no verified certificate chain"));
        if (Verdict v = verifyJarSignature(jad_, bytes, *chain); !v.ok()) return fail(v);
    }
    if (Verdict v = checkPermissions(s, checkingDomain(effectiveDomain(), chains_)); !v.ok()) return fail(v);
    if (Verdict v = checkPushes(s); !v.ok()) return fail(v);
    setStatus(900);
    state_ = State::JarVerified;
}

void InstallJob::finishCreate() {
    if (abandoned_ || state_ != State::Creating) return;
    SuiteInfo s = suiteInfo();
    std::string error;
    InstallStore *store = manager_->store(&error);
    if (!store)
        return fail(Verdict::fail(901, "the install store cannot be opened: " + error, "Install store unusable"));
    std::error_code ec;
    // The JAR is checked again for type and size against what finishJar verified, so a file that
    // was replaced or truncated after verification fails with 907.
    if (!jarFile_ || !std::filesystem::is_regular_file(*jarFile_, ec) ||
        std::filesystem::file_size(*jarFile_, ec) != jarSize_)
        return fail(Verdict::fail(907, "the JAR changed or went away after its verification"));
    if (jarSize_ > manager_->availableStorage())
        return fail(Verdict::fail(901, "the JAR needs " + std::to_string(jarSize_) + " bytes, " +
                                           std::to_string(manager_->availableStorage()) + " are free"));
    // Suites of the same vendor and name are skipped because this install replaces them. Every
    // other stored record is parsed back from its serialized attributes, and the first push
    // connection string equal to one of ours fails with 911.
    for (const SuiteRecord &other : store->list()) {
        if (other.vendor == s.vendor && other.name == s.name) continue;
        Attributes otherAttributes = parseDescriptor(other.attributes, DescriptorKind::Jad).attributes;
        SuiteInfo o = readSuiteInfo(otherAttributes, nullptr);
        for (const PushEntry &mine : s.pushes)
            for (const PushEntry &theirs : o.pushes)
                if (mine.connection == theirs.connection)
                    return fail(
                        Verdict::fail(911, "push connection " + mine.connection + " is taken by " + other.name));
    }
    SuiteRecord record;
    record.vendor = s.vendor;
    record.name = s.name;
    record.version = s.versionText;
    record.contentDir = contentDir_.empty() ? kDefaultContentDir : contentDir_;
    record.installationUrl = installationUrl_.value_or(defaultInstallationUrl());
    // The stored domain uses the same fallback as the permission checks, so it is never empty.
    record.domain = checkingDomain(effectiveDomain(), chains_);
    record.deleteProtected = deleteProtected_;
    record.category = category_;
    record.attributes = merged().serialize();
    record.installedAt = manager_->platform().deviceTime();
    if (Verdict v = manager_->storeSuite(record, *jarFile_); !v.ok()) return fail(v);
    created_ = record.id;
    setStatus(900);
    state_ = State::Installed;
    if (queueNotification_ && !s.installNotify.empty()) manager_->queueNotification(s.installNotify);
}

XRTResult InstallJob::previousSuite(int64_t &id) {
    if (!haveJad_ && !haveJar_) return XRT_ENOTBOUND;
    SuiteInfo s = suiteInfo();
    InstallStore *store = manager_->store();
    if (!store) return XRT_EFAILED;
    auto previous = store->find(s.vendor, s.name);
    if (!previous) return XRT_EFAILED;
    id = previous->id;
    return XRT_SUCCESS;
}

const CertChain *InstallJob::chosenChain() const {
    // A client index of 1 or more wins over the verified one; indexes are 1-based. Index 2 with
    // three chains returns chains[1], and index 4 returns null.
    int index = chainIndexSet_ >= 1 ? chainIndexSet_ : chains_.chainIndex;
    if (index < 1 || static_cast<size_t>(index) > chains_.chains.size()) return nullptr;
    return &chains_.chains[static_cast<size_t>(index) - 1];
}

XRTResult InstallJob::getProperty(const std::string &name, std::string &value) {
    if (name == "installation_url") {
        value = installationUrl_.value_or(defaultInstallationUrl());
    } else if (name == "jad_url") {
        value.clear();
        if (haveJad_) {
            // With an installation URL of "jad:Foo", the value of the JAD attribute Foo is
            // returned. Any other URL not ending in ".jar" is returned as is, and otherwise the
            // JAD path is used.
            std::string url = installationUrl_.value_or("");
            if (url.rfind("jad:", 0) == 0)
                value = jad_.get(url.substr(4)).value_or("");
            else if (!url.empty() && !endsWithIgnoreCase(url, ".jar"))
                value = url;
            else
                value = jadPath_;
        }
    } else if (name == "jar_url") {
        value.clear();
        // A ".jar" installation URL wins, then the JAD's MIDlet-Jar-URL. The JAR path is used only
        // for a JAR-only job with no URL set.
        if (installationUrl_ && endsWithIgnoreCase(*installationUrl_, ".jar"))
            value = *installationUrl_;
        else if (haveJad_)
            value = jad_.get("MIDlet-Jar-URL").value_or("");
        else if (haveJar_ && !installationUrl_)
            value = jarPath_;
    } else if (name == "protection_domain") {
        value = effectiveDomain();
    } else if (name == "cert_chain_index") {
        // A client-set index (0 or more) is reported first, then 0 when a domain was requested,
        // then the verified index.
        value = std::to_string(chainIndexSet_ >= 0 ? chainIndexSet_ : requestedDomain_ ? 0 : chains_.chainIndex);
    } else if (name == "midp_status_code") {
        value = std::to_string(status_);
    } else if (name == "extended_error") {
        value = status_ == 900 ? "0" : std::to_string(status_);
    } else if (name == "update_type") {
        value = updateType();
    } else if (name == "custom_content_dir") {
        value = contentDir_.empty() ? kDefaultContentDir : contentDir_;
    } else if (name == "is_delete_protected") {
        value = deleteProtected_;
    } else if (name == "delete_private_data_prompt") {
        value = "false";
        int64_t id = 0;
        // Asks only when a stored suite of the same vendor and name came from a different
        // installation URL than this job's.
        if (previousSuite(id) == XRT_SUCCESS) {
            auto previous = manager_->store()->findById(id);
            if (previous && previous->installationUrl != installationUrl_.value_or(defaultInstallationUrl()))
                value = "true";
        }
    } else if (name == "queue_status_notification") {
        value = queueNotification_ ? "true" : "false";
    } else if (name == "category") {
        value = category_;
    } else if (name == "need_bt_radio_on_and_discoverable") {
        value = needsDiscoverableBluetooth(suiteInfo()) ? "true" : "false";
    } else {
        return XRT_EFAILED;
    }
    return XRT_SUCCESS;
}

XRTResult InstallJob::setProperty(const std::string &name, const std::string &value) {
    // Once installed, every setting is refused, so the stored record cannot drift from the job.
    if (state_ == State::Installed) return XRT_ENOTBOUND;
    long n = 0;
    if (name == "installation_url") {
        if (value.size() > 1024) return XRT_EFAILED;
        installationUrl_ = value;
    } else if (name == "protection_domain") {
        if (!isKnownDomain(value)) return XRT_EFAILED;
        requestedDomain_ = value;
    } else if (name == "cert_chain_index") {
        if (!isDecimal(value, 99, n)) return XRT_EFAILED;
        chainIndexSet_ = static_cast<int>(n);
    } else if (name == "midp_status_code") {
        // Only codes 900 to 912 are accepted, and through setStatus they take effect only while
        // the status is still 900.
        if (!isDecimal(value, 912, n) || n < 900) return XRT_EFAILED;
        setStatus(static_cast<int>(n), "set by the client");
    } else if (name == "custom_content_dir") {
        std::string dir = value;
        while (dir.size() > 4 && dir.back() == '/') dir.pop_back();
        if (dir.rfind("fs:/", 0) != 0 || dir.size() <= 4 || !manager_->resolve(dir, nullptr)) return XRT_EFAILED;
        contentDir_ = dir;
    } else if (name == "is_delete_protected") {
        if (!equalsIgnoreCase(value, "true") && !equalsIgnoreCase(value, "false")) return XRT_EFAILED;
        // The text is kept as given, so "TRUE" is stored and reported in that case.
        deleteProtected_ = value;
    } else if (name == "queue_status_notification") {
        if (!equalsIgnoreCase(value, "true") && !equalsIgnoreCase(value, "false")) return XRT_EFAILED;
        queueNotification_ = equalsIgnoreCase(value, "true");
    } else if (name == "category") {
        if (!isDecimal(value, 9999, n)) return XRT_EFAILED;
        // The value is stored as reformatted digits, so "0042" becomes "42".
        category_ = std::to_string(n);
    } else {
        return XRT_EFAILED; // unknown or read-only
    }
    return XRT_SUCCESS;
}

} // namespace moss::jams
