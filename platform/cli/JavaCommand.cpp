// mossim java: the device's Java application manager by hand. List, install and uninstall MIDlet
// suites, launch a MIDlet and watch what it does, put the device's Java content back as the build
// staged it (reset), and make test roots and signed suites.
#include "cli/Command.h"

#include "components/jams/JavaApps.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace moss::cli {

namespace {

namespace fs = std::filesystem;
using namespace moss::jams;

// The whole file is read through its buffer; success means the stream is still good or stopped
// only at end of file.
bool readBytes(const std::string &file, std::string &out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in) || in.eof();
}

int install(Platform &platform, const std::vector<std::string> &args) {
    if (args.empty() || args.size() > 2) return fail(kExitUsage, "java install <X.jad> <X.jar> | <X.jar>");
    JavaApps apps(platform);
    // With one argument it is the JAR and the JAD is left empty.
    std::string jad = args.size() == 2 ? args[0] : "";
    const std::string &jar = args.back();
    // Device paths ("fs:/...") are installed as they are; host files are copied in first.
    bool onDevice = jar.rfind("fs:/", 0) == 0 && (jad.empty() || jad.rfind("fs:/", 0) == 0);
    InstallReport r = onDevice ? apps.install(jad, jar) : apps.installHostFiles(jad, jar);
    // The status code and headline are printed even when the install fails.
    std::printf("%d %s\n", r.status, r.headline.c_str());
    if (!r.ok()) {
        if (!r.reason.empty()) std::printf("reason: %s\n", r.reason.c_str());
        return kExitFailed;
    }
    std::printf("installed \"%s\" by \"%s\", version %s, domain %s\n", r.name.c_str(), r.vendor.c_str(),
                r.version.c_str(), r.domain.c_str());
    return kExitOk;
}

int list(Platform &platform) {
    std::vector<InstalledSuite> suites;
    std::string error;
    if (!JavaApps(platform).list(suites, error)) return fail(kExitFailed, error);
    if (suites.empty()) std::printf("no suites installed\n");
    for (const InstalledSuite &r : suites)
        std::printf("%lld\t%s\t%s\t%s\t%s\t%s\n", static_cast<long long>(r.id), r.vendor.c_str(), r.name.c_str(),
                    r.version.c_str(), r.domain.c_str(), r.jarFile.c_str());
    return kExitOk;
}

int uninstall(Platform &platform, const std::vector<std::string> &args) {
    // Vendor comes before name in the arguments; the printed line names the suite first.
    if (args.size() != 2) return fail(kExitUsage, "java uninstall <vendor> <name>");
    std::string error;
    if (!JavaApps(platform).uninstall(args[0], args[1], error)) return fail(kExitFailed, error);
    std::printf("uninstalled \"%s\" by \"%s\"\n", args[1].c_str(), args[0].c_str());
    return kExitOk;
}

int reset(Platform &platform, const std::vector<std::string> &args) {
    if (!args.empty()) return fail(kExitUsage, "java reset takes no arguments");
    ResetReport report;
    std::string error;
    bool ok = JavaApps(platform).reset(report, error);
    // What was uninstalled and restored is printed even when the reset stopped with an error.
    for (const std::string &suite : report.uninstalled) std::printf("uninstalled %s\n", suite.c_str());
    std::printf("restored %zu staged file%s\n", report.restored.size(), report.restored.size() == 1 ? "" : "s");
    return ok ? kExitOk : fail(kExitFailed, error);
}

int launch(Platform &platform, const std::vector<std::string> &args,
           const std::map<std::string, std::string> &options) {
    if (args.size() != 2) return fail(kExitUsage, "java launch <vendor> <name> [--for MS] [--answer ANSWER]");
    LaunchRequest request;
    request.vendor = args[0];
    request.name = args[1];
    if (auto it = options.find("--for"); it != options.end()) {
        // parseClassId is reused as an unsigned parser, so --for takes decimal or hex milliseconds
        // up to UINT32_MAX.
        auto n = parseClassId(it->second);
        if (!n) return fail(kExitUsage, "--for takes milliseconds");
        request.forMs = *n;
    }
    if (auto it = options.find("--answer"); it != options.end()) request.answer = it->second;
    // Each event is printed as it happens, with its device time and session.
    request.events = [](uint64_t at, uint16_t session, const std::string &event, const std::string &value) {
        std::printf("t=%llu session=%u %s %s\n", static_cast<unsigned long long>(at), session, event.c_str(),
                    value.c_str());
    };
    LaunchReport report;
    std::string error;
    if (!JavaApps(platform).launch(request, report, error))
        return fail(error.find("answer") != std::string::npos ? kExitUsage : kExitFailed, error);
    std::printf("t=%llu %s\n", static_cast<unsigned long long>(report.endedAtMs),
                report.endedByItself ? "ended by itself" : "still running after --for; stopped");
    return kExitOk;
}

int makeTestRoots(Platform &platform) {
    std::vector<std::string> made;
    std::string error;
    // The lines made are printed even when writing the roots failed partway.
    bool ok = JavaApps(platform).makeTestRoots(made, error);
    for (const std::string &line : made) std::printf("%s\n", line.c_str());
    return ok ? kExitOk : fail(kExitFailed, "cannot write the test roots into the device: " + error);
}

int sign(Platform &platform, const std::vector<std::string> &args) {
    if (args.size() != 3) return fail(kExitUsage, "java sign <X.jad> <X.jar> <domain>");
    Credential root;
    std::string error, jadText, jarText;
    // An unknown domain has no test root and is a usage error.
    if (!JavaApps(platform).testRoot(args[2], root.keyPem, root.certPem, error)) return fail(kExitUsage, error);
    if (!readBytes(args[0], jadText)) return fail(kExitUsage, "cannot read " + args[0]);
    if (!readBytes(args[1], jarText)) return fail(kExitUsage, "cannot read " + args[1]);
    // Device time, not host time, so the certificate's validity is judged against the simulator's
    // clock.
    std::time_t now = platform.deviceTime();
    Credential signer =
        makeCredential("MOSS test signer (" + args[2] + ")", now - 86400, now + 5ll * 365 * 86400, &root, false);
    std::vector<unsigned char> jar(jarText.begin(), jarText.end());
    // A signer without a certificate is not used for signing and is reported as a failure.
    auto signedJad = signer.certPem.empty() ? std::nullopt : signDescriptor(jadText, jar, signer, {}, error);
    if (!signedJad)
        return fail(kExitFailed, "cannot sign " + args[0] + " with the " + args[2] + " test root: " + error);
    // The JAD is overwritten in place with its signed form; the JAR file is left as it was.
    std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
    out << *signedJad;
    if (!out) return fail(kExitFailed, "cannot write " + args[0]);
    std::printf("signed %s for %s\n", args[0].c_str(), args[2].c_str());
    return kExitOk;
}

int runJava(Invocation &inv) {
    if (inv.positional.empty())
        return fail(kExitUsage, "java takes list, install, uninstall, launch, reset, make-test-roots or sign");
    std::string what = inv.positional.front();
    std::vector<std::string> args(inv.positional.begin() + 1, inv.positional.end());
    std::string error;
    // The platform is booted before the subcommand is chosen, so even an unknown subcommand boots
    // the device before it is refused.
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);
    if (what == "list") return list(*platform);
    if (what == "install") return install(*platform, args);
    if (what == "uninstall") return uninstall(*platform, args);
    if (what == "launch") return launch(*platform, args, inv.options);
    if (what == "reset") return reset(*platform, args);
    if (what == "make-test-roots") return makeTestRoots(*platform);
    if (what == "sign") return sign(*platform, args);
    return fail(kExitUsage, "unknown java command \"" + what + "\"");
}

} // namespace

MOSS_REGISTER_COMMAND((Command{
    "java",
    "list | install [X.jad] X.jar | uninstall VENDOR NAME | launch VENDOR NAME | reset | make-test-roots | "
    "sign X.jad X.jar DOMAIN",
    "the Java application manager: installed suites, installs (status code and meaning), MIDlet runs",
    {{"--for", true, "MS", "launch: device time to let the MIDlet run (default 5000)"},
     {"--answer", true, "ANSWER", "launch: answer to permission queries (granted, denied, aborted, interrupted)"}},
    runJava}));

} // namespace moss::cli
