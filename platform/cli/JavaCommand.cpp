// mossim java: the device's Java application manager by hand. List, install and uninstall MIDlet
// suites, launch a MIDlet and watch what it does, and make test roots and signed suites.
#include "Command.h"

#include "jams/InstallJob.h"
#include "jams/JarArchive.h"
#include "jams/JavaManager.h"
#include "jams/SuiteSigning.h"

#include <jams/IInstall.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace moss::cli {

namespace {

namespace fs = std::filesystem;
using namespace moss::jams;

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

bool readText(const fs::path &file, std::string &out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// A host file given by hand is copied into the device first (installing consumes the JAR); a
// device path ("fs:/...") is used as it is.
bool toDevicePath(Platform &platform, const std::string &given, std::string &devicePath, std::string &error) {
    if (given.rfind("fs:/", 0) == 0) {
        devicePath = given;
        return true;
    }
    fs::path incoming = platform.files().root() / "jams" / "incoming";
    std::error_code ec;
    fs::create_directories(incoming, ec);
    fs::path target = incoming / fs::path(given).filename();
    if (!fs::copy_file(given, target, fs::copy_options::overwrite_existing, ec)) {
        error = "cannot read " + given;
        return false;
    }
    devicePath = "fs:/jams/incoming/" + target.filename().string();
    return true;
}

int install(Platform &platform, const std::vector<std::string> &args) {
    if (args.empty() || args.size() > 2) return fail(kExitUsage, "java install <X.jad> <X.jar> | <X.jar>");
    std::string jad, jar, error;
    bool withJad = args.size() == 2;
    if (withJad && !toDevicePath(platform, args[0], jad, error)) return fail(kExitUsage, error);
    if (!toDevicePath(platform, args.back(), jar, error)) return fail(kExitUsage, error);
    InstallJob job(managerFor(platform), std::nullopt);
    if (withJad && job.beginJad(jad.c_str()) == XRT_SUCCESS) job.finishJad();
    if (job.status() == 900 && job.beginJar(jar.c_str()) == XRT_SUCCESS) job.finishJar();
    if (job.status() == 900 && job.beginCreate() == XRT_SUCCESS) job.finishCreate();
    std::printf("%d %s\n", job.status(), statusMeaning(job.status()));
    if (job.status() != 900) {
        if (!job.reason().empty()) std::printf("reason: %s\n", job.reason().c_str());
        return kExitFailed;
    }
    std::string domain;
    job.getProperty("protection_domain", domain);
    auto suite = job.descriptor();
    std::printf("installed \"%s\" by \"%s\", version %s, domain %s\n", suite.get("MIDlet-Name").value_or("").c_str(),
                suite.get("MIDlet-Vendor").value_or("").c_str(), suite.get("MIDlet-Version").value_or("").c_str(),
                domain.c_str());
    return kExitOk;
}

int list(Platform &platform) {
    InstallStore *store = managerFor(platform)->store();
    if (!store) return fail(kExitUsage, "the install store cannot be opened");
    auto suites = store->list();
    if (suites.empty()) std::printf("no suites installed\n");
    for (const SuiteRecord &r : suites)
        std::printf("%lld\t%s\t%s\t%s\t%s\t%s\n", static_cast<long long>(r.id), r.vendor.c_str(), r.name.c_str(),
                    r.version.c_str(), r.domain.c_str(), r.jarFilename.c_str());
    return kExitOk;
}

int uninstall(Platform &platform, const std::vector<std::string> &args) {
    if (args.size() != 2) return fail(kExitUsage, "java uninstall <vendor> <name>");
    auto manager = managerFor(platform);
    InstallStore *store = manager->store();
    auto r = store ? store->find(args[0], args[1]) : std::nullopt;
    if (!r) return fail(kExitFailed, "no suite \"" + args[1] + "\" by \"" + args[0] + "\" is installed");
    if (!manager->uninstall(r->id, true)) return fail(kExitFailed, "the suite cannot be removed");
    std::printf("uninstalled \"%s\" by \"%s\"\n", args[1].c_str(), args[0].c_str());
    return kExitOk;
}

int launch(Platform &platform, const std::vector<std::string> &args,
           const std::map<std::string, std::string> &options) {
    if (args.size() != 2) return fail(kExitUsage, "java launch <vendor> <name> [--for MS] [--answer ANSWER]");
    auto manager = managerFor(platform);
    InstallStore *store = manager->store();
    auto r = store ? store->find(args[0], args[1]) : std::nullopt;
    if (!r) return fail(kExitFailed, "no suite \"" + args[1] + "\" by \"" + args[0] + "\" is installed");
    uint64_t forMs = 5000;
    if (auto it = options.find("--for"); it != options.end()) {
        auto n = parseClassId(it->second);
        if (!n) return fail(kExitUsage, "--for takes milliseconds");
        forMs = *n;
    }
    Answer answer = Answer::Granted;
    if (auto it = options.find("--answer"); it != options.end()) {
        auto a = answerFromName(it->second);
        if (!a || *a == Answer::None) return fail(kExitUsage, "--answer takes granted, denied, aborted or interrupted");
        answer = *a;
    }
    Attributes attributes = parseDescriptor(r->attributes, DescriptorKind::Jad).attributes;
    SuiteInfo info = readSuiteInfo(attributes, nullptr);
    if (info.midlets.empty()) return fail(kExitFailed, "the suite has no MIDlet");
    manager->setEventObserver(
        [&platform, manager, answer](const MidletSession &s, const std::string &event, const std::string &value) {
            std::printf("t=%llu session=%u %s %s\n", static_cast<unsigned long long>(platform.loop().now()), s.id(),
                        event.c_str(), value.c_str());
            // Answer permission queries and take alerts, as a user at the device would.
            uint16_t id = s.id();
            platform.loop().post([manager, id, event, answer] {
                auto live = manager->session(id);
                if (!live) return;
                if (event == "permission_query") live->answer(answer);
                if (event == "alert") live->handleAlert();
            });
        });
    SessionOrigin origin;
    origin.suiteId = r->id;
    origin.midlet = info.midlets.front();
    std::string error;
    auto session = manager->launch(origin, attributes, error);
    if (!session) return fail(kExitFailed, error);
    std::printf("launched %s (session %u)\n", origin.midlet.className.c_str(), session->id());
    platform.runUntilIdle(platform.loop().now() + forMs);
    std::printf("%s\n", session->running() ? "still running; stopped" : "ended by itself");
    session->stop();
    manager->setEventObserver({});
    return kExitOk;
}

bool writeText(const fs::path &file, const std::string &text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

int makeTestRoots(Platform &platform) {
    std::time_t now = platform.deviceTime();
    for (const char *domain : kTrustedDomains) {
        Credential root = makeCredential(std::string("MOSS test ") + domain + " root", now - 86400,
                                         now + 10ll * 365 * 86400, nullptr, true);
        if (root.certPem.empty()) return fail(kExitFailed, "cannot make a key");
        fs::path base = platform.files().root() / "jams";
        if (!writeText(base / "trust" / domain / "test-root.pem", root.certPem) ||
            !writeText(base / "testkeys" / (std::string(domain) + ".pem"), root.keyPem + root.certPem))
            return fail(kExitFailed, "cannot write into the device");
        std::printf("%s: jams/trust/%s/test-root.pem (key: jams/testkeys/%s.pem)\n", domain, domain, domain);
    }
    return kExitOk;
}

int sign(Platform &platform, const std::vector<std::string> &args) {
    if (args.size() != 3) return fail(kExitUsage, "java sign <X.jad> <X.jar> <domain>");
    std::string keyText, jadText;
    fs::path keyFile = platform.files().root() / "jams" / "testkeys" / (args[2] + ".pem");
    if (!readText(keyFile, keyText)) return fail(kExitUsage, "no test root for " + args[2] + " (java make-test-roots)");
    Credential root;
    size_t cert = keyText.find("-----BEGIN CERTIFICATE-----");
    root.keyPem = keyText.substr(0, cert);
    root.certPem = cert == std::string::npos ? "" : keyText.substr(cert);
    if (!readText(args[0], jadText)) return fail(kExitUsage, "cannot read " + args[0]);
    std::vector<unsigned char> jar;
    if (!readWholeFile(args[1], jar)) return fail(kExitUsage, "cannot read " + args[1]);
    ParsedDescriptor jad = parseDescriptor(jadText, DescriptorKind::Jad);
    if (!jad.ok()) return fail(kExitFailed, args[0] + ": " + jad.error);
    std::time_t now = platform.deviceTime();
    Credential signer =
        makeCredential("MOSS test signer (" + args[2] + ")", now - 86400, now + 5ll * 365 * 86400, &root, false);
    if (signer.certPem.empty() || !signSuite(jad.attributes, jar, signer, {}))
        return fail(kExitFailed, "cannot sign with the " + args[2] + " test root");
    if (!writeText(args[0], jad.attributes.serialize())) return fail(kExitFailed, "cannot write " + args[0]);
    std::printf("signed %s for %s\n", args[0].c_str(), args[2].c_str());
    return kExitOk;
}

int runJava(Invocation &inv) {
    if (inv.positional.empty())
        return fail(kExitUsage, "java takes list, install, uninstall, launch, make-test-roots or sign");
    std::string what = inv.positional.front();
    std::vector<std::string> args(inv.positional.begin() + 1, inv.positional.end());
    std::string error;
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);
    if (what == "list") return list(*platform);
    if (what == "install") return install(*platform, args);
    if (what == "uninstall") return uninstall(*platform, args);
    if (what == "launch") return launch(*platform, args, inv.options);
    if (what == "make-test-roots") return makeTestRoots(*platform);
    if (what == "sign") return sign(*platform, args);
    return fail(kExitUsage, "unknown java command \"" + what + "\"");
}

} // namespace

MOSS_REGISTER_COMMAND((Command{
    "java",
    "list | install [X.jad] X.jar | uninstall VENDOR NAME | launch VENDOR NAME | make-test-roots | sign X.jad X.jar "
    "DOMAIN",
    "the Java application manager: installed suites, installs (status code and meaning), MIDlet runs",
    {{"--for", true, "MS", "launch: device time to let the MIDlet run (default 5000)"},
     {"--answer", true, "ANSWER", "launch: answer to permission queries (granted, denied, aborted, interrupted)"}},
    runJava}));

} // namespace moss::cli
