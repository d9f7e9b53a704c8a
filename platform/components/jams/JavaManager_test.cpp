// The Java application manager on the real simulator: install status codes by table of crafted
// suites, signatures, the install properties, the store across restarts, and running MIDlets with
// their delegates.
#include "InstallJob.h"
#include "JavaManager.h"
#include "testing/JavaSuites.h"

#include "testing/RecordingApplet.h"
#include "testing/TestDevice.h"

#include <jams/IAppControl.h>
#include <jams/IInstall.h>
#include <jams/IProperty.h>
#include <xrt/ISignal.h>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace moss;
using namespace moss::jams;
using namespace moss::jams::testing;
namespace mt = moss::testing;

namespace {

constexpr XRTClsId kListener = 0x0F00AA01; // a recording applet that receives delegate events

// A minimal ISignal whose vtable counts raises and references. A test can check that a step raised
// its signal exactly once and gave back every reference it took. self() casts the interface
// pointer to the struct, which only works while `face` stays the first member.
struct CountingSignal {
    ISignal face;
    int refs = 1;
    int raised = 0;
    // pvt points at the shared static vtable; refs starts at 1, the test's own hold.
    CountingSignal() { face.pvt = &kTable; }
    static CountingSignal *self(ISignal *s) { return reinterpret_cast<CountingSignal *>(s); }
    static uint32_t addRef(ISignal *s) { return static_cast<uint32_t>(++self(s)->refs); }
    static uint32_t release(ISignal *s) { return static_cast<uint32_t>(--self(s)->refs); }
    // The signal offers no other interface: `out` is cleared and the class is reported as
    // unsupported.
    static XRTResult query(ISignal *, XRTIid, void **out) {
        *out = nullptr;
        return XRT_ECLASSNOTSUPPORT;
    }
    // Raising only counts. No work happens inside the raise, so a test sees exactly when the
    // signal fired.
    static XRTResult set(ISignal *s) {
        ++self(s)->raised;
        return XRT_SUCCESS;
    }
    static const ISignalVtbl kTable;
};
// The entries follow ISignalVtbl's order: addRef, release, query, set.
const ISignalVtbl CountingSignal::kTable = {addRef, release, query, set};

// Keys and roots are slow to make: one set for the whole file.
struct Keys {
    // The roots and every credential are made against one fixed reference time, not the clock. The
    // operator signer is valid from an hour before that time to 30 days after it; the expired
    // signer ended a day before it.
    TestRoots roots{1767225600};
    Credential operatorSigner, expiredSigner, unknownSigner;
    Keys() {
        std::time_t now = 1767225600;
        operatorSigner = makeCredential("Operator signer", now - 3600, now + 86400 * 30, &roots.operatorRoot, false);
        expiredSigner = makeCredential("Expired signer", now - 86400 * 30, now - 86400, &roots.operatorRoot, false);
        unknownSigner = makeCredential("Stranger", now - 3600, now + 86400, &roots.unknown, false);
    }
};
// Built on first use and kept for the rest of the process, so every test in the file shares one
// set.
Keys &keys() {
    static Keys k;
    return k;
}

// Reads a property into a 256-byte buffer. A failed read gives "<error>", so a test can tell a
// refused read from an empty value.
std::string get(jams_IProperty *p, const char *name) {
    char buffer[256] = "<unread>";
    if (jams_IProperty_Get(p, name, buffer, sizeof buffer, 0) != XRT_SUCCESS) return "<error>";
    return buffer;
}

// Boots a simulated device in a temporary folder. The device has a "shared" folder for the suites
// under test and kListener registered as a recording applet whose events land in journal_.
class JamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = dir_.path() / "device";
        fs::create_directories(device_ / "shared");
        // The fixture registers its listener in its own registry object, which boot() passes to
        // the platform.
        registry_ = ComponentRegistry::global();
        journal_ = std::make_shared<mt::EventJournal>();
        mt::registerRecordingApplet(registry_, kListener, "listener", journal_);
        boot();
    }
    // Boots a fresh platform over the same device folder. Calling it again replaces the previous
    // platform while the files stay, as a new process would.
    void boot() {
        auto options = mt::testOptions(device_);
        options.components = &registry_;
        booted_ = mt::boot(options);
    }
    Platform &platform() { return *booted_->platform; }
    fs::path shared() const { return device_ / "shared"; }

    // Creates an instance of the class through the platform and expects success; a failure records
    // an error and the pointer stays null.
    template <class T>
    T *create(XRTClsId cls) {
        void *out = nullptr;
        EXPECT_EQ(platform().createInstance(cls, nullptr, &out), XRT_SUCCESS);
        return static_cast<T *>(out);
    }

    // One install step by step, the way the installer service drives it; stops at the first
    // status other than 900 or after `steps` steps (1 JAD, 2 JAR, 3 create). JAD empty: JAR alone.
    struct Outcome {
        int status = 0;
        int stepsDone = 0;
        jams_IInstall *install = nullptr;
        jams_IProperty *props = nullptr;
        jams_IApp *app = nullptr;
        // Releases in the reverse order of acquisition and nulls each pointer, so a second release
        // does nothing.
        void release() {
            if (app) jams_IApp_Release(app);
            if (props) jams_IProperty_Release(props);
            if (install) jams_IInstall_Release(install);
            app = nullptr;
            props = nullptr;
            install = nullptr;
        }
    };
    // `between` runs before each step with the property object and the step number. A test can set
    // properties there the way a client does between callbacks.
    Outcome run(const std::string &jad, const std::string &jar, int steps = 3,
                const std::function<void(jams_IProperty *, int step)> &between = {}) {
        Outcome o;
        o.install = create<jams_IInstall>(jams_XRTCLSID_Install);
        EXPECT_EQ(jams_IInstall_QueryInterface(o.install, jams_XRTIID_IProperty, &o.props), XRT_SUCCESS);
        CountingSignal signal;
        // With an empty JAD, the install starts at the JAR step.
        int first = jad.empty() ? 2 : 1;
        for (int step = first; step <= steps; ++step) {
            if (between) between(o.props, step);
            // Step 1 verifies the JAD, step 2 the JAR, step 3 creates the app. Each call only
            // starts the work, which finishes when the loop runs.
            XRTResult r = step == 1   ? jams_IInstall_VerifyJad(o.install, jad.c_str(), nullptr, 0, &signal.face)
                          : step == 2 ? jams_IInstall_VerifyJar(o.install, jar.c_str(), &signal.face)
                                      : jams_IInstall_CreateApp(o.install, &o.app, &signal.face);
            EXPECT_EQ(r, XRT_SUCCESS);
            // Each step must raise the signal exactly once while the loop runs to idle. The status
            // is read only after that, when the step has really finished.
            int before = signal.raised;
            platform().runUntilIdle();
            EXPECT_EQ(signal.raised, before + 1);
            o.status = std::stoi(get(o.props, "midp_status_code"));
            o.stepsDone = step;
            if (o.status != 900) break;
        }
        // By the end, every reference the install took on the signal must have been given back,
        // leaving only the one the struct began with.
        EXPECT_EQ(signal.refs, 1);
        return o;
    }
    // Runs all three steps on fs:/shared/<base>.jad and .jar, releases every object, and keeps
    // only the final status.
    int install(const std::string &base, int steps = 3) {
        Outcome o = run("fs:/shared/" + base + ".jad", "fs:/shared/" + base + ".jar", steps);
        o.release();
        return o.status;
    }
    // Looks the suite up by vendor and name through a new AppControl object, releasing everything
    // before it answers.
    bool installed(const std::string &vendor, const std::string &name) {
        auto *control = create<jams_IAppControl>(jams_XRTCLSID_AppControl);
        jams_IApp *app = nullptr;
        bool found = jams_IAppControl_FindApp(control, vendor.c_str(), name.c_str(), &app) == XRT_SUCCESS;
        if (app) jams_IApp_Release(app);
        jams_IAppControl_Release(control);
        return found;
    }
    // Counts regular files anywhere under the default content folder. A test can check that failed
    // installs store nothing and uninstalls take the JAR away. A missing folder counts as zero.
    size_t storedJars() {
        size_t n = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(device_ / "jams/apps", ec);
             !ec && it != fs::recursive_directory_iterator(); ++it)
            n += it->is_regular_file();
        return n;
    }

    mt::TempDir dir_;
    fs::path device_;
    ComponentRegistry registry_;
    std::shared_ptr<mt::EventJournal> journal_;
    std::unique_ptr<mt::BootedPlatform> booted_;
};

// Replaces the file's contents with exactly these bytes.
void writeRaw(const fs::path &file, const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::string zipBombManifest() {
    // A manifest that inflates to 64 MiB of text, packed into a few tens of kilobytes.
    std::string huge = "Manifest-Version: 1.0\nX-Padding: " + std::string(64u << 20, 'A') + "\n";
    auto jar = buildJar(huge, {});
    return std::string(jar.begin(), jar.end());
}

// Each case writes a fresh suite S, optionally damages it, and runs the install. It checks the
// final status and the step where the install stopped: 1 for the JAD, 2 for the JAR.
TEST_F(JamsTest, InstallStatusCodesByTableOfCraftedSuites) {
    struct Case {
        const char *label;
        SuiteDraft draft;
        int status;
        int failedAtStep; // 0: the install succeeds
        // Runs after writeSuite on the JAD and JAR paths, to damage them in ways a SuiteDraft
        // cannot express.
        std::function<void(const fs::path &jad, const fs::path &jar)> damage = {};
        // When true, the install runs from the JAR alone, skipping the JAD step.
        bool jarAlone = false;
    };
    // Builds a SuiteDraft from the defaults with one lambda's changes applied.
    auto draft = [](auto change) {
        SuiteDraft s;
        change(s);
        return s;
    };
    // Appends a raw line to the written JAD, bypassing writeSuite's own formatting.
    auto appendToJad = [](std::string line) {
        return [line](const fs::path &jad, const fs::path &) { std::ofstream(jad, std::ios::app) << line; };
    };
    const Case cases[] = {
        {"a valid unsigned suite", {}, 900, 0},
        {"JAR one byte longer than MIDlet-Jar-Size", draft([](SuiteDraft &s) { s.jarSizeDelta = -1; }), 904, 2},
        {"JAR one byte shorter", draft([](SuiteDraft &s) { s.jarSizeDelta = 1; }), 904, 2},
        {"manifest names another version", draft([](SuiteDraft &s) {
             // A manifest version that disagrees with the JAD can only be found once the JAR is
             // read, at step 2.
             s.manifest = {{"MIDlet-Version", "1.1"}};
         }),
         905, 2},
        {"JAD without MIDlet-Jar-URL", draft([](SuiteDraft &s) { s.dropFromJad = {"MIDlet-Jar-URL"}; }), 906, 1},
        {"negative MIDlet-Jar-Size", draft([](SuiteDraft &s) {
             // A negative size is a bad descriptor at the JAD step.
             s.jad = {{"MIDlet-Jar-Size", "-12"}};
         }),
         906, 1},
        {"MIDlet-Jar-Size beyond 32 bits", draft([](SuiteDraft &s) {
             // A size that does not fit in 32 bits is a bad descriptor, not a storage failure.
             s.jad = {{"MIDlet-Jar-Size", "99999999999"}};
         }),
         906, 1},
        {"MIDlet-Jar-Size beyond the room for Java", draft([](SuiteDraft &s) {
             // A well-formed size larger than the room for Java content is refused at the JAD step
             // with the storage status, before any JAR is read.
             s.jad = {{"MIDlet-Jar-Size", "2000000000"}};
         }),
         901, 1},
        {"JAD line without a colon", {}, 906, 1, appendToJad("MIDlet-Description nothing\n")},
        {"duplicate JAD attribute", {}, 906, 1, appendToJad("MIDlet-Name: Again\n")},
        {"JAD that is not UTF-8", {}, 906, 1, appendToJad("MIDlet-Description: \xC3\x28\n")},
        {"JAD line of megabytes", {}, 906, 1, appendToJad("X: " + std::string(3 << 20, 'x') + "\n")},
        {"JAD names an unknown profile", draft([](SuiteDraft &s) {
             // An unknown profile in the JAD fails at step 1. The next case puts an unknown
             // configuration in the manifest of a JAR-alone install, which fails at step 2 with
             // the same status.
             s.jad = {{"MicroEdition-Profile", "MIDP-3.0"}};
         }),
         908, 1},
        {"manifest names an unknown configuration, JAR alone",
         draft([](SuiteDraft &s) {
             s.manifest = {{"MicroEdition-Configuration", "CLDC-9.9"}};
         }),
         908,
         2,
         {},
         true},
        {"manifest without a profile, JAR alone",
         draft([](SuiteDraft &s) { s.dropFromManifest = {"MicroEdition-Profile"}; }),
         907,
         2,
         {},
         true},
        {"manifest without MIDlet-1, JAR alone",
         draft([](SuiteDraft &s) { s.dropFromManifest = {"MIDlet-1"}; }),
         907,
         2,
         {},
         true},
        {"JAR that is not a zip",
         {},
         907,
         2,
         [](const fs::path &, const fs::path &jar) { writeRaw(jar, "PK not really"); }},
        {"truncated JAR",
         {},
         907,
         2,
         [](const fs::path &, const fs::path &jar) {
             // Keeps only the first half of an otherwise valid JAR.
             std::string bytes = mt::readFile(jar);
             writeRaw(jar, bytes.substr(0, bytes.size() / 2));
         }},
        {"JAR entry named ../",
         {},
         907,
         2,
         [](const fs::path &, const fs::path &jar) {
             // A zip entry whose name leads out of its folder must fail the JAR step.
             auto bytes = buildJar(manifestText(SuiteDraft{}), {{"../evil.class", "x"}});
             writeRaw(jar, std::string(bytes.begin(), bytes.end()));
         },
         true},
        {"JAR without a manifest",
         {},
         907,
         2,
         [](const fs::path &, const fs::path &jar) {
             auto bytes = buildJar("", {});
             // a zip whose only entry is an empty manifest: replace it by a zip with another entry
             bytes = buildJar("Manifest-Version: 1.0\n", {});
             writeRaw(jar, std::string(bytes.begin(), bytes.end()));
         },
         true},
        {"manifest that inflates to 64 MiB",
         {},
         907,
         2,
         [](const fs::path &, const fs::path &jar) { writeRaw(jar, zipBombManifest()); },
         true},
        {"a mandatory permission outside the domain", draft([](SuiteDraft &s) {
             // A mandatory permission outside the unsigned suite's domain fails at the JAD step.
             // The same permission asked as optional, in the next case, installs.
             s.jad = {{"MIDlet-Permissions", "javax.microedition.location.Location"}};
         }),
         910, 1},
        {"the same permission as optional", draft([](SuiteDraft &s) {
             s.jad = {{"MIDlet-Permissions-Opt", "javax.microedition.location.Location"}};
         }),
         900, 0},
        {"push for a class that is no MIDlet, found with the manifest", draft([](SuiteDraft &s) {
             // The push names a class that no MIDlet declares. The default JAD lists no MIDlet-1,
             // so the mismatch is found against the manifest at step 2. The next case lists
             // MIDlet-1 in the JAD, so it fails at step 1.
             s.jad = {{"MIDlet-Push-1", "socket://:5000, Nobody, *"}};
         }),
         911, 2},
        {"push for a class that is no MIDlet of the JAD", draft([](SuiteDraft &s) {
             s.jad = {{"MIDlet-1", "Demo, , DemoMidlet"}, {"MIDlet-Push-1", "socket://:5000, Nobody, *"}};
         }),
         911, 1},
        {"push over an unknown scheme", draft([](SuiteDraft &s) {
             // A connection scheme the device does not know fails at the JAD step.
             s.jad = {{"MIDlet-Push-1", "gopher://x, DemoMidlet, *"}};
         }),
         911, 1},
        {"a valid push", draft([](SuiteDraft &s) {
             // A push for the suite's own MIDlet over a known scheme installs.
             s.jad = {{"MIDlet-Push-1", "socket://:5000, DemoMidlet, *"}};
         }),
         900, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Every case writes S again from its own draft, so damage done in one case does not carry
        // into the next.
        writeSuite(shared(), "S", c.draft);
        if (c.damage) c.damage(shared() / "S.jad", shared() / "S.jar");
        // A snapshot of the JAR before the install, to show that a failed install leaves it byte
        // for byte as it was.
        std::string jarBefore = mt::readFile(shared() / "S.jar");
        Outcome o = run(c.jarAlone ? "" : "fs:/shared/S.jad", "fs:/shared/S.jar");
        EXPECT_EQ(o.status, c.status);
        // A failure must stop at the expected step, repeat its status as extended_error, and leave
        // no suite, no stored JAR and no app object, with the source JAR unchanged.
        if (c.failedAtStep) {
            EXPECT_EQ(o.stepsDone, c.failedAtStep);
            EXPECT_EQ(get(o.props, "extended_error"), std::to_string(c.status));
            // Nothing on the device changed: no suite, no stored JAR, the JAR where it was.
            EXPECT_FALSE(installed("Unknown", "Demo"));
            EXPECT_EQ(storedJars(), 0u);
            EXPECT_EQ(mt::readFile(shared() / "S.jar"), jarBefore);
            EXPECT_EQ(o.app, nullptr);
        } else {
            // A success reports extended_error "0" and gives back an app object.
            EXPECT_EQ(get(o.props, "extended_error"), "0");
            EXPECT_NE(o.app, nullptr);
            EXPECT_TRUE(installed("Unknown", "Demo"));
            EXPECT_FALSE(fs::exists(shared() / "S.jar")); // the install took the JAR into its store
            if (o.app) {
                // Uninstalling right away keeps the next case's checks for an empty store
                // meaningful.
                EXPECT_EQ(jams_IApp_Uninstall(o.app, 1, 0), XRT_SUCCESS);
            }
            EXPECT_EQ(storedJars(), 0u);
        }
        o.release();
    }
}

// Installs the test roots on the device and then checks each signing case. For installs that pass,
// it also checks the protection domain of the installed app.
TEST_F(JamsTest, SignaturesAreVerifiedAgainstTheDeviceRoots) {
    keys().roots.install(device_);
    struct Case {
        const char *label;
        std::function<void(SuiteDraft &)> sign;
        int status;
        const char *domain;
    };
    const Case cases[] = {
        {"signed through the operator root", [](SuiteDraft &s) { s.signer = &keys().operatorSigner; }, 900, "operator"},
        {"signed by the operator root itself", [](SuiteDraft &s) { s.signer = &keys().roots.operatorRoot; }, 900,
         "operator"},
        {"signer certificate with its issuer",
         [](SuiteDraft &s) {
             s.signer = &keys().operatorSigner;
             s.issuers = {keys().roots.operatorRoot.certPem};
         },
         900, "operator"},
        {"signature over another JAR",
         [](SuiteDraft &s) {
             s.signer = &keys().operatorSigner;
             s.signOtherJar = true;
         },
         909, nullptr},
        {"unknown root", [](SuiteDraft &s) { s.signer = &keys().unknownSigner; }, 909, nullptr},
        {"expired signer", [](SuiteDraft &s) { s.signer = &keys().expiredSigner; }, 909, nullptr},
        {"garbage certificate",
         [](SuiteDraft &s) {
             s.signer = &keys().operatorSigner;
             s.jadSigned = {{"MIDlet-Certificate-1-1", "bm90IGEgY2VydGlmaWNhdGU="}};
         },
         909, nullptr},
        {"signature without certificates",
         [](SuiteDraft &s) {
             // A signature attribute with no certificate attributes beside it.
             s.jad = {{"MIDlet-Jar-RSA-SHA1", "AAAA"}};
         },
         909, nullptr},
        {"unsigned", [](SuiteDraft &) {}, 900, "unidentified_thirdparty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SuiteDraft s;
        c.sign(s);
        writeSuite(shared(), "Signed", s);
        Outcome o = run("fs:/shared/Signed.jad", "fs:/shared/Signed.jar");
        EXPECT_EQ(o.status, c.status);
        // Only cases with an expected domain succeed. Their app is uninstalled so the next case
        // installs the same suite afresh.
        if (c.domain) {
            jams_IProperty *appProps = nullptr;
            ASSERT_NE(o.app, nullptr);
            jams_IApp_QueryInterface(o.app, jams_XRTIID_IProperty, &appProps);
            EXPECT_EQ(get(appProps, "protection_domain"), c.domain);
            jams_IProperty_Release(appProps);
            jams_IApp_Uninstall(o.app, 0, 0);
        }
        o.release();
    }
}

// A chain that leads to a root the device lacks is refused by naming that root as unknown, also
// when a root of the device bears the same name with another key (which the signature check
// alone would report as a damaged signature).
TEST_F(JamsTest, AChainToARootTheDeviceLacksNamesThatRootAsUnknown) {
    keys().roots.install(device_);
    std::time_t now = 1767225600;
    // A self-signed root with the operator root's name but its own key, and a signer issued by it.
    Credential impostorRoot = makeCredential("Test operator root", now - 86400, now + 86400 * 30, nullptr, true);
    Credential impostor = makeCredential("Impostor", now - 3600, now + 86400, &impostorRoot, false);
    const struct {
        const Credential *signer;
        const char *reason;
    } cases[] = {
        {&keys().unknownSigner, "chain 1: its root \"/O=MOSS test/CN=Unknown root\" is unknown to the device"},
        {&impostor, "chain 1: its root \"/O=MOSS test/CN=Test operator root\" is unknown to the device (a root of "
                    "the device has that name, but another key)"},
    };
    for (const auto &c : cases) {
        SuiteDraft s;
        s.signer = c.signer;
        writeSuite(shared(), "Stranger", s);
        // Drives the whole install through the manager directly, so the job's reason text can be
        // compared exactly.
        auto job = managerFor(platform())
                       ->runInstall("fs:/shared/Stranger.jad", "fs:/shared/Stranger.jar", std::nullopt, true);
        EXPECT_EQ(job->status(), 909);
        EXPECT_EQ(job->reason(), c.reason);
    }
}

// What a process killed in the middle of an update leaves is undone when the manager next opens the
// store: the older version is installed as it was and the new JAR is back where it came from.
TEST_F(JamsTest, AnUpdateCutShortIsUndoneWhenTheStoreIsNextOpened) {
    // Installs 1.0 the normal way, then replays by hand the first half of an update to 2.0. The
    // journal entry is written and the JAR moved, but finishInstall is never called, which is what
    // a process killed at that point would leave.
    writeSuite(shared(), "V1", SuiteDraft{});
    auto first = managerFor(platform())->runInstall("fs:/shared/V1.jad", "fs:/shared/V1.jar", std::nullopt, true);
    ASSERT_EQ(first->status(), 900) << first->reason();
    SuiteDraft newer;
    newer.version = "2.0";
    writeSuite(shared(), "V2", newer);
    const std::string newJar = mt::readFile(shared() / "V2.jar");
    int64_t oldId = 0;
    {
        InstallStore *store = managerFor(platform())->store();
        auto old = store->find("Unknown", "Demo");
        ASSERT_TRUE(old);
        oldId = old->id;
        SuiteRecord record = *old;
        record.version = "2.0";
        // A path other than Demo.jar, so the undo must move this file and leave the stored 1.0
        // alone.
        record.jarFilename = "fs:/jams/apps/Demo-2.jar";
        int64_t pending = 0;
        std::string error;
        // beginInstall is given the source the JAR comes from, which recover() uses to send it
        // back.
        ASSERT_TRUE(store->beginInstall(record, "fs:/shared/V2.jar", pending, error)) << error;
        ASSERT_TRUE(platform().files().move("fs:/shared/V2.jar", record.jarFilename, error)) << error;
    }
    boot(); // the process is gone; a new one opens the store
    InstallStore *store = managerFor(platform())->store();
    auto back = store->find("Unknown", "Demo");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->version, "1.0");
    // The restored record keeps the old id, so it is the original record, not a reinstall.
    EXPECT_EQ(back->id, oldId);
    EXPECT_TRUE(fs::exists(device_ / "jams" / "apps" / "Demo.jar"));
    EXPECT_FALSE(fs::exists(device_ / "jams" / "apps" / "Demo-2.jar"));
    // The moved JAR is back at its source with the same bytes.
    EXPECT_EQ(mt::readFile(shared() / "V2.jar"), newJar);
    // Recovery closed the journal entry, so nothing waits for the next open.
    EXPECT_TRUE(store->pending().empty());
}

// Runs only the JAD step, after which the chosen chain and domain are already known.
TEST_F(JamsTest, TheChosenChainAndDomainOverride) {
    keys().roots.install(device_);
    SuiteDraft s;
    s.signer = &keys().operatorSigner;
    writeSuite(shared(), "Op", s);
    Outcome o = run("fs:/shared/Op.jad", "fs:/shared/Op.jar", 1);
    // The first and only chain is the one verified, so the index reads "1" and its signer gives
    // the operator domain.
    EXPECT_EQ(get(o.props, "cert_chain_index"), "1");
    EXPECT_EQ(get(o.props, "protection_domain"), "operator");
    jams_ICertChain *chain = nullptr;
    ASSERT_EQ(jams_IInstall_GetCertChain(o.install, &chain), XRT_SUCCESS);
    uint32_t count = 0, needed = 0;
    jams_ICertChain_GetCount(chain, &count);
    EXPECT_EQ(count, 1u);
    char subject[256];
    // `needed` takes the length the subject requires; the buffer is large enough that the call
    // succeeds.
    ASSERT_EQ(jams_ICertChain_GetSubject(chain, 0, subject, sizeof subject, &needed), XRT_SUCCESS);
    EXPECT_NE(std::string(subject).find("Operator signer"), std::string::npos);
    jams_ICertChain_Release(chain);
    o.release();

    // An unsigned suite has no chain.
    writeSuite(shared(), "Plain", SuiteDraft{});
    o = run("fs:/shared/Plain.jad", "fs:/shared/Plain.jar", 1);
    // Set to a non-null value beforehand to show that the failed call still writes null.
    chain = reinterpret_cast<jams_ICertChain *>(1);
    EXPECT_EQ(jams_IInstall_GetCertChain(o.install, &chain), XRT_EFAILED);
    EXPECT_EQ(chain, nullptr);
    o.release();

    // A broken signature passes when the client chooses the domain after the JAD step.
    s.signOtherJar = true;
    writeSuite(shared(), "Broken", s);
    // Setting the chain index and the domain before the JAR step overrides the result of checking
    // the broken signature, and the install completes under the chosen domain.
    o = run("fs:/shared/Broken.jad", "fs:/shared/Broken.jar", 3, [](jams_IProperty *p, int step) {
        if (step != 2) return;
        EXPECT_EQ(jams_IProperty_Set(p, "cert_chain_index", "1"), XRT_SUCCESS);
        EXPECT_EQ(jams_IProperty_Set(p, "protection_domain", "manufacturer"), XRT_SUCCESS);
    });
    EXPECT_EQ(o.status, 900);
    EXPECT_EQ(get(o.props, "protection_domain"), "manufacturer");
    o.release();
}

// Each group gets a fresh install object, and its rows run in order: a set when `set` is given,
// compared with setResult, then a read. The rows show that the first status set sticks and
// read-only or unknown names refuse a set. A domain that needs a chain reads empty until an index
// is chosen, and a content folder outside the device is refused.
TEST_F(JamsTest, InstallPropertiesBeforeAnyStep) {
    struct Op {
        const char *name;
        const char *set; // null: only read
        XRTResult setResult;
        const char *read; // expected value afterwards
    };
    // Each row runs on a fresh install object, after the rows before it in its group.
    const std::vector<std::vector<Op>> groups = {
        {{"installation_url", nullptr, 0, ""},
         {"midp_status_code", nullptr, 0, "900"},
         {"extended_error", nullptr, 0, "0"},
         {"custom_content_dir", nullptr, 0, "fs:/jams/apps"},
         {"is_delete_protected", nullptr, 0, "false"},
         {"queue_status_notification", nullptr, 0, "true"},
         {"category", nullptr, 0, "0"},
         {"update_type", nullptr, 0, "0"},
         {"protection_domain", nullptr, 0, ""},
         {"cert_chain_index", nullptr, 0, "0"}},
        // the first status set stays, and makes the extended error nonzero
        {{"midp_status_code", "901", 0, "901"},
         {"midp_status_code", "900", 0, "901"},
         {"extended_error", nullptr, 0, "901"}},
        {{"midp_status_code", "42", 1, "900"}},
        // read-only properties
        {{"jad_url", "fs:/shared/abc.jad", 1, ""},
         {"jar_url", "fs:/shared/abc.jad", 1, ""},
         {"extended_error", "910", 1, "0"},
         {"update_type", "XRT_EFAILED", 1, "0"},
         {"delete_private_data_prompt", "false", 1, "false"},
         {"need_bt_radio_on_and_discoverable", "false", 1, "false"},
         {"no_such_property", "x", 1, "<error>"}},
        // installation URL naming a JAR or a JAD
        {{"installation_url", "fs:/~/MyIInstallMidlet.jar", 0, "fs:/~/MyIInstallMidlet.jar"},
         {"jar_url", nullptr, 0, "fs:/~/MyIInstallMidlet.jar"}},
        {{"installation_url", "fs:/~/MyIInstallMidlet.jad", 0, "fs:/~/MyIInstallMidlet.jad"},
         {"jar_url", nullptr, 0, ""}},
        // domains and chain indexes
        {{"protection_domain", "unidentified_thirdparty", 0, "unidentified_thirdparty"},
         {"cert_chain_index", nullptr, 0, "0"}},
        {{"protection_domain", "operator", 0, ""},
         {"cert_chain_index", "1", 0, "1"},
         {"protection_domain", nullptr, 0, "operator"}},
        {{"protection_domain", "manufacturer", 0, ""}, {"cert_chain_index", nullptr, 0, "0"}},
        {{"protection_domain", "root", 1, ""}, {"cert_chain_index", "-1", 1, "0"}},
        // settable values and their checks
        {{"is_delete_protected", "TRUE", 0, "TRUE"}, {"is_delete_protected", "maybe", 1, "TRUE"}},
        {{"category", "1", 0, "1"}, {"category", "one", 1, "1"}},
        {{"custom_content_dir", "fs:/shared", 0, "fs:/shared"},
         {"custom_content_dir", "/etc", 1, "fs:/shared"},
         {"custom_content_dir", "fs:/../outside", 1, "fs:/shared"}},
        {{"queue_status_notification", "false", 0, "false"}},
    };
    for (size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE("group " + std::to_string(g));
        auto *install = create<jams_IInstall>(jams_XRTCLSID_Install);
        jams_IProperty *props = nullptr;
        ASSERT_EQ(jams_IInstall_QueryInterface(install, jams_XRTIID_IProperty, &props), XRT_SUCCESS);
        for (const Op &op : groups[g]) {
            SCOPED_TRACE(op.name);
            if (op.set) {
                EXPECT_EQ(jams_IProperty_Set(props, op.name, op.set), op.setResult);
            }
            // Every row reads the property back, whether or not it set it, so a refused set shows
            // the value unchanged.
            EXPECT_EQ(get(props, op.name), op.read);
        }
        jams_IProperty_Release(props);
        jams_IInstall_Release(install);
    }
}

// Calls out of order, and reads into a short buffer, must leave the install without raising its
// signal.
TEST_F(JamsTest, StepsOutOfOrderAndShortBuffers) {
    auto *install = create<jams_IInstall>(jams_XRTCLSID_Install);
    jams_IApp *app = nullptr;
    CountingSignal signal;
    // Before any JAD or JAR step there is neither a previous app nor an app to create, and both
    // calls give the same refusal code.
    EXPECT_EQ(jams_IInstall_GetPreviousApp(install, &app), 13);
    EXPECT_EQ(jams_IInstall_CreateApp(install, &app, &signal.face), 13);
    jams_IProperty *props = nullptr;
    jams_IInstall_QueryInterface(install, jams_XRTIID_IProperty, &props);
    // A JAD step without a path never starts, and the install reports it.
    EXPECT_NE(jams_IInstall_VerifyJad(install, nullptr, nullptr, 0, nullptr), XRT_SUCCESS);
    EXPECT_NE(get(props, "midp_status_code"), "900");
    char tiny[3];
    // Three bytes cannot hold the status with its terminator. The read reports the short buffer
    // but still writes the first two characters, terminated.
    EXPECT_EQ(jams_IProperty_Get(props, "midp_status_code", tiny, sizeof tiny, 0), XRT_EBUFFERTOOSMALL);
    EXPECT_STREQ(tiny, "90");
    EXPECT_EQ(signal.raised, 0);
    jams_IProperty_Release(props);
    jams_IInstall_Release(install);
}

// Installs 1.0 with a notify URL. It then checks the update type and data prompt after the JAD
// step for a newer, an older and the same version. Last, a 3.0 upgrade runs with notifications
// switched off.
TEST_F(JamsTest, UpdatesPreviousVersionsAndNotifications) {
    auto writeVersion = [&](const char *base, const char *version, const char *notify) {
        SuiteDraft s;
        s.version = version;
        if (notify) s.jad = {{"MIDlet-Install-Notify", notify}};
        writeSuite(shared(), base, s);
    };
    writeVersion("V1", "1.0", "http://notify.test/queue_status_notification");
    auto *control = create<jams_IAppControl>(jams_XRTCLSID_AppControl);
    // Empties the notification queue of anything left over, so the dequeues below see only this
    // test's installs.
    while (jams_IAppControl_DequeueStatusNotification(control, nullptr, 0, 0, 0, 0) == XRT_SUCCESS) {
    }
    Outcome first = run("fs:/shared/V1.jad", "fs:/shared/V1.jar", 3, [](jams_IProperty *p, int step) {
        // Sets the installation URL of the first install, which the cases below answer with the
        // same URL, another one, or none.
        if (step == 1) jams_IProperty_Set(p, "installation_url", "http://a.test/test.jad");
    });
    ASSERT_EQ(first.status, 900);
    char url[64];
    ASSERT_EQ(jams_IAppControl_DequeueStatusNotification(control, url, sizeof url, 0, 0, 0), XRT_SUCCESS);
    EXPECT_STREQ(url, "http://notify.test/queue_status_notification");
    // The queue held exactly one notification.
    EXPECT_EQ(jams_IAppControl_DequeueStatusNotification(control, url, sizeof url, 0, 0, 0), XRT_EFAILED);

    struct Case {
        const char *version;
        const char *installationUrl;
        const char *updateType;
        const char *prompt;
    };
    const Case cases[] = {{"2.0", "http://b.test/test.jad", "1", "true"},
                          {"0.9", "http://a.test/test.jad", "2", "false"},
                          {"1.0", nullptr, "3", "true"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        writeVersion("Vn", c.version, nullptr);
        // Only the JAD step runs, which is enough to classify the update and find the previous
        // app.
        Outcome o = run("fs:/shared/Vn.jad", "fs:/shared/Vn.jar", 1, [&](jams_IProperty *p, int) {
            if (c.installationUrl) jams_IProperty_Set(p, "installation_url", c.installationUrl);
        });
        EXPECT_EQ(get(o.props, "update_type"), c.updateType);
        EXPECT_EQ(get(o.props, "delete_private_data_prompt"), c.prompt);
        jams_IApp *previous = nullptr;
        ASSERT_EQ(jams_IInstall_GetPreviousApp(o.install, &previous), XRT_SUCCESS);
        int32_t same = 0;
        // GetPreviousApp gives the installed 1.0: Equals matches it with the first install's app
        // object.
        EXPECT_EQ(jams_IApp_Equals(previous, first.app, &same), XRT_SUCCESS);
        EXPECT_EQ(same, 1);
        jams_IApp_Release(previous);
        o.release();
    }
    // With notifications switched off the upgrade queues nothing.
    writeVersion("V3", "3.0", "http://notify.test/queue_status_notification");
    Outcome upgrade = run("fs:/shared/V3.jad", "fs:/shared/V3.jar", 3, [](jams_IProperty *p, int step) {
        // Notifications are switched off just before the create step, although the JAD named a
        // notify URL.
        if (step == 3) jams_IProperty_Set(p, "queue_status_notification", "false");
    });
    EXPECT_EQ(upgrade.status, 900);
    EXPECT_EQ(jams_IAppControl_DequeueStatusNotification(control, url, sizeof url, 0, 0, 0), XRT_EFAILED);
    // The upgrade replaced the first version.
    int32_t same = 1;
    jams_IApp_Equals(upgrade.app, first.app, &same);
    EXPECT_EQ(same, 0);
    char version[16];
    EXPECT_EQ(jams_IApp_GetAppProperty(upgrade.app, "MIDlet-Version", version, sizeof version, 0), XRT_SUCCESS);
    EXPECT_STREQ(version, "3.0");
    // The upgrade removed the old version's JAR, leaving one stored JAR.
    EXPECT_EQ(storedJars(), 1u);
    upgrade.release();
    first.release();
    jams_IAppControl_Release(control);
}

// An installed suite is still found after a platform restart and after a full new boot over the
// same folder. Its JAR sits at the name derived from the suite name, and uninstalling removes it.
TEST_F(JamsTest, InstalledSuitesSurviveARestartAndANewBoot) {
    writeSuite(shared(), "Keep", SuiteDraft{});
    ASSERT_EQ(install("Keep"), 900);
    std::vector<std::string> errors;
    ASSERT_TRUE(platform().restart(errors));
    EXPECT_TRUE(installed("Unknown", "Demo"));
    // The old platform is destroyed before the new one boots, as when a process ends.
    booted_.reset();
    boot();
    EXPECT_TRUE(installed("Unknown", "Demo"));
    auto *control = create<jams_IAppControl>(jams_XRTCLSID_AppControl);
    jams_IApp *app = nullptr;
    ASSERT_EQ(jams_IAppControl_FindApp(control, "Unknown", "Demo", &app), XRT_SUCCESS);
    jams_IProperty *props = nullptr;
    jams_IApp_QueryInterface(app, jams_XRTIID_IProperty, &props);
    std::string jar = get(props, "jar_filename");
    EXPECT_EQ(jar, "fs:/jams/apps/Demo.jar");
    EXPECT_TRUE(fs::exists(device_ / "jams/apps/Demo.jar"));
    EXPECT_EQ(jams_IApp_Uninstall(app, 0, 0), XRT_SUCCESS);
    EXPECT_FALSE(fs::exists(device_ / "jams/apps/Demo.jar"));
    // A second uninstall through the same app object finds nothing left to remove.
    EXPECT_EQ(jams_IApp_Uninstall(app, 0, 0), XRT_EFAILED);
    jams_IProperty_Release(props);
    jams_IApp_Release(app);
    jams_IAppControl_Release(control);
}

// ---- running MIDlets ----------------------------------------------------------------------------

class SessionTest : public JamsTest {
protected:
    jams_IAppControl *control_ = nullptr;
    // Every session test shares one AppControl object, created after the fixture boots and
    // released in TearDown.
    void SetUp() override {
        JamsTest::SetUp();
        control_ = create<jams_IAppControl>(jams_XRTCLSID_AppControl);
    }
    void TearDown() override { jams_IAppControl_Release(control_); }

    // Installs a suite named `name` whose MIDlet plays `behaviour`, then gives back its app object
    // from FindApp for the caller to release.
    jams_IApp *installWith(const std::string &name, const std::string &behaviour) {
        SuiteDraft s;
        s.name = name;
        s.behaviour = behaviour;
        writeSuite(shared(), name, s);
        EXPECT_EQ(install(name), 900);
        jams_IApp *app = nullptr;
        EXPECT_EQ(jams_IAppControl_FindApp(control_, "Unknown", name.c_str(), &app), XRT_SUCCESS);
        return app;
    }
    // Registers kListener to receive `event` posted as `code`, with an optional filter list.
    void listen(const char *event, const char *filter, uint16_t code) {
        jams_DelegateRecord r{kListener, code};
        ASSERT_EQ(jams_IAppControl_SetDelegate(control_, event, filter, &r), XRT_SUCCESS);
    }
    // Delegate events the listener received (its start event left out): (code, session ID).
    std::vector<std::pair<uint16_t, uint16_t>> received() {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (const auto &e : journal_->events)
            if (e.evt >= 0x7000) out.emplace_back(e.evt, e.wParam);
        return out;
    }
    jams_IAppSession *session(uint16_t id) {
        jams_IAppSession *s = nullptr;
        EXPECT_EQ(jams_IAppControl_GetAppSession(control_, id, &s), XRT_SUCCESS);
        return s;
    }
    // Reads one session property through a freshly queried IProperty, releasing it before
    // returning.
    std::string prop(jams_IAppSession *s, const char *name) {
        jams_IProperty *p = nullptr;
        EXPECT_EQ(jams_IAppSession_QueryInterface(s, jams_XRTIID_IProperty, &p), XRT_SUCCESS);
        std::string v = get(p, name);
        jams_IProperty_Release(p);
        return v;
    }
};

// The script makes three URI requests. Only the two "elk" requests reach the 0x7110 delegate; the
// "ams" one goes to a code-0 delegate that never posts. The start event goes to 0x7111 first.
TEST_F(SessionTest, RequestsReachFilteredDelegatesAndReadInOrder) {
    jams_IApp *app = installWith("MultipleUri", "started; wait 100; uri elk:1; wait 100; uri elk:2; uri ams:other");
    listen("uri_request", "elk", 0x7110);
    listen("app_started", nullptr, 0x7111);
    listen("uri_request", "ams", 0); // consumes without a post
    ASSERT_EQ(jams_IAppControl_LaunchApp(control_, app, 1), XRT_SUCCESS);
    platform().runUntilIdle();
    auto got = received();
    ASSERT_EQ(got.size(), 3u);
    // Every event carries the same session ID, taken here from the first.
    uint16_t id = got[0].second;
    EXPECT_EQ(got, (std::vector<std::pair<uint16_t, uint16_t>>{{0x7111, id}, {0x7110, id}, {0x7110, id}}));
    jams_IAppSession *s = session(id);
    // Each read of uri_request takes the oldest unread request; once all are read it reads empty.
    EXPECT_EQ(prop(s, "uri_request"), "elk:1");
    EXPECT_EQ(prop(s, "uri_request"), "elk:2");
    EXPECT_EQ(prop(s, "uri_request"), "ams:other");
    EXPECT_EQ(prop(s, "uri_request"), "");
    EXPECT_EQ(prop(s, "is_installed"), "true");
    EXPECT_EQ(prop(s, "uninstalled_jad_uri"), "");
    EXPECT_EQ(prop(s, "initial_java_classname"), "MultipleUriMidlet");
    jams_IProperty *p = nullptr;
    jams_IAppSession_QueryInterface(s, jams_XRTIID_IProperty, &p);
    // The session ID is read-only.
    EXPECT_NE(jams_IProperty_Set(p, "app_session_id", "3"), XRT_SUCCESS);
    jams_IProperty_Release(p);
    jams_IApp *got_app = nullptr;
    ASSERT_EQ(jams_IAppSession_GetApp(s, &got_app), XRT_SUCCESS);
    int32_t same = 0;
    jams_IApp_Equals(app, got_app, &same);
    EXPECT_EQ(same, 1);
    jams_IApp_Release(got_app);
    // Unregistering stops the posts; a second unregister finds nothing.
    jams_DelegateRecord r{kListener, 0x7110};
    // A filter containing "unregister" removes the delegate whatever else it lists. The second
    // call finds none and fails.
    EXPECT_EQ(jams_IAppControl_SetDelegate(control_, "uri_request", "elk,unregister", &r), XRT_SUCCESS);
    EXPECT_EQ(jams_IAppControl_SetDelegate(control_, "uri_request", "unregister", &r), XRT_EFAILED);
    jams_IAppSession_Kill(s, nullptr);
    jams_IAppSession_Release(s);
    jams_IApp_Release(app);
}

// The script asks one permission. Any answer but interrupted goes on to "uri elk:passed";
// interrupted asks again and the script stops at that second question.
TEST_F(SessionTest, PermissionQueriesFollowTheAnswer) {
    const char *script =
        "started; ask javax.microedition.io.Connector.http group=7 resource=http://x.test/; "
        "if interrupted: ask javax.microedition.io.Connector.http; if granted,denied,aborted: uri elk:passed";
    jams_IApp *app = installWith("ConnectRequest", script);
    listen("permission_query", nullptr, 0x712D);
    listen("uri_request", "elk", 0x712E);
    struct Case {
        int32_t answer;
        int queries; // permission events seen
        bool passed; // "elk:passed" requested
    };
    const Case cases[] = {{JAMS_PERMISSION_GRANTED, 1, true},
                          {JAMS_PERMISSION_DENIED, 1, true},
                          {JAMS_PERMISSION_ABORTED, 1, true},
                          {JAMS_PERMISSION_INTERRUPTED, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // Clears the previous case's events, so received() counts only this launch.
        journal_->events.clear();
        ASSERT_EQ(jams_IAppControl_LaunchApp(control_, app, 1), XRT_SUCCESS);
        platform().runUntilIdle();
        // Before any answer, the only delegate event is the permission query.
        ASSERT_EQ(received().size(), 1u);
        jams_IAppSession *s = session(received()[0].second);
        EXPECT_EQ(prop(s, "perm_query_name"), "javax.microedition.io.Connector.http");
        EXPECT_EQ(prop(s, "perm_query_group_num"), "7");
        EXPECT_EQ(prop(s, "perm_query_resource"), "http://x.test/");
        // 9 is no valid answer. It is refused and the query stays pending, as the next line shows.
        EXPECT_EQ(jams_IAppSession_SetPermissionQuery(s, 9), XRT_EBADPARM);
        EXPECT_EQ(jams_IAppSession_SetPermissionQuery(s, c.answer), XRT_SUCCESS);
        EXPECT_EQ(jams_IAppSession_SetPermissionQuery(s, c.answer), XRT_EFAILED); // nothing pending any more
        // Answering clears the query's properties.
        EXPECT_EQ(prop(s, "perm_query_name"), "");
        platform().runUntilIdle();
        int queries = 0;
        bool passed = false;
        for (auto [code, id] : received()) {
            queries += code == 0x712D;
            passed = passed || code == 0x712E;
        }
        EXPECT_EQ(queries, c.queries);
        EXPECT_EQ(passed, c.passed);
        if (passed) {
            EXPECT_EQ(prop(s, "uri_request"), "elk:passed");
        }
        jams_IAppSession_Kill(s, nullptr);
        jams_IAppSession_Release(s);
    }
    jams_IApp_Release(app);
}

// Launches the same app twice to get two sessions with different IDs and class IDs. The first
// session takes its alert and is killed with a signal; the second is stopped by uninstalling the
// suite.
TEST_F(SessionTest, AlertsKillAndTwoSessions) {
    jams_IApp *app = installWith("Alert", "started; wait 10; alert ams://useralert; await alert; uri elk:after");
    listen("alert", "", 0x7134);
    listen("uri_request", "elk", 0x7135);
    listen("app_started", nullptr, 0x7133);
    ASSERT_EQ(jams_IAppControl_LaunchApp(control_, app, 1), XRT_SUCCESS);
    ASSERT_EQ(jams_IAppControl_LaunchApp(control_, app, 1), XRT_SUCCESS);
    platform().runUntilIdle();
    jams_IAppSession *first = nullptr, *second = nullptr, *none = nullptr;
    // Sessions are indexed in launch order; index 2 lies past the end.
    ASSERT_EQ(jams_IAppControl_GetAppSessionAt(control_, 0, &first), XRT_SUCCESS);
    ASSERT_EQ(jams_IAppControl_GetAppSessionAt(control_, 1, &second), XRT_SUCCESS);
    EXPECT_EQ(jams_IAppControl_GetAppSessionAt(control_, 2, &none), XRT_EFAILED);
    EXPECT_NE(prop(first, "app_session_id"), prop(second, "app_session_id"));
    EXPECT_NE(prop(first, "moss_class_id"), prop(second, "moss_class_id"));
    EXPECT_EQ(prop(first, "alert"), "ams://useralert");
    EXPECT_EQ(prop(first, "has_alert"), "true");
    // The request waits for the alert to be taken.
    for (auto [code, id] : received()) EXPECT_NE(code, 0x7135);
    // Taking the alert lets the script go on; a second take finds no alert.
    EXPECT_EQ(jams_IAppSession_HandleAlert(first), XRT_SUCCESS);
    EXPECT_EQ(jams_IAppSession_HandleAlert(first), XRT_EFAILED);
    EXPECT_EQ(prop(first, "has_alert"), "false");
    platform().runUntilIdle();
    // After the alert, the script's elk request is the last event received.
    EXPECT_EQ(received().back().first, 0x7135);
    EXPECT_EQ(prop(first, "uri_request"), "elk:after");
    // Kill with a signal: raised from the loop; the session is gone but its object still answers.
    CountingSignal killed;
    EXPECT_EQ(jams_IAppSession_Kill(first, &killed.face), XRT_SUCCESS);
    // Kill does not raise the signal itself; the raise comes once the loop runs.
    EXPECT_EQ(killed.raised, 0);
    platform().runUntilIdle();
    EXPECT_EQ(killed.raised, 1);
    EXPECT_EQ(killed.refs, 1);
    // A stopped session reads class ID 0, and its ID no longer finds a session.
    EXPECT_EQ(prop(first, "moss_class_id"), "0");
    jams_IAppSession *again = nullptr;
    EXPECT_EQ(jams_IAppControl_GetAppSession(control_, static_cast<uint16_t>(std::stoi(prop(first, "app_session_id"))),
                                             &again),
              XRT_EFAILED);
    // A second kill of the same session fails.
    EXPECT_EQ(jams_IAppSession_Kill(first, nullptr), XRT_EFAILED);
    jams_IAppSession *jsr82 = nullptr;
    // The JSR82 session interface is offered on a live session and must be released like any
    // other.
    EXPECT_EQ(jams_IAppSession_QueryInterface(second, jams_XRTIID_IAppSessionJSR82, &jsr82), XRT_SUCCESS);
    ASSERT_NE(jsr82, nullptr);
    jams_IAppSession_Release(jsr82);
    // Uninstalling the suite stops its remaining session.
    EXPECT_EQ(jams_IApp_Uninstall(app, 0, 0), XRT_SUCCESS);
    // The uninstall stopped the second session, which now reads class ID 0 as well.
    EXPECT_EQ(prop(second, "moss_class_id"), "0");
    jams_IAppSession_Release(first);
    jams_IAppSession_Release(second);
    jams_IApp_Release(app);
}

// LaunchUninstalledApp runs a MIDlet from a JAD/JAR pair without installing it. The session says
// it is not installed, names both URIs and has no app, and the JAR stays in place.
TEST_F(SessionTest, AMidletLaunchedWithoutInstallAndBadScripts) {
    SuiteDraft s;
    s.name = "UninstalledApp1";
    writeSuite(shared(), "UninstalledApp1", s);
    listen("app_started", nullptr, 0x7121);
    ASSERT_EQ(jams_IAppControl_LaunchUninstalledApp(control_, "fs:/shared/UninstalledApp1.jad",
                                                    "fs:/shared/UninstalledApp1.jar", "UninstalledApp1"),
              XRT_SUCCESS);
    platform().runUntilIdle();
    ASSERT_EQ(received().size(), 1u);
    jams_IAppSession *sess = session(received()[0].second);
    EXPECT_EQ(prop(sess, "is_installed"), "false");
    EXPECT_EQ(prop(sess, "uninstalled_jad_uri"), "fs:/shared/UninstalledApp1.jad");
    EXPECT_EQ(prop(sess, "uninstalled_jar_uri"), "fs:/shared/UninstalledApp1.jar");
    // Set to a non-null value beforehand, to show that GetApp writes null for a session without an
    // installed suite.
    jams_IApp *app = reinterpret_cast<jams_IApp *>(1);
    EXPECT_EQ(jams_IAppSession_GetApp(sess, &app), XRT_SUCCESS);
    EXPECT_EQ(app, nullptr);
    EXPECT_FALSE(installed("Unknown", "UninstalledApp1"));
    EXPECT_TRUE(fs::exists(shared() / "UninstalledApp1.jar")); // not consumed
    jams_IAppSession_Release(sess);
    // A suite whose script cannot be played does not launch; a broken pair neither.
    jams_IApp *broken = installWith("Broken", "started; jump 3");
    EXPECT_EQ(jams_IAppControl_LaunchApp(control_, broken, 1), XRT_EFAILED);
    jams_IApp_Release(broken);
    // A pair whose files do not exist fails at once.
    EXPECT_EQ(jams_IAppControl_LaunchUninstalledApp(control_, "fs:/shared/none.jad", "fs:/shared/none.jar", "x"),
              XRT_EFAILED);
    // Delegates refuse unknown event names and codes that would be platform events.
    jams_DelegateRecord r{kListener, 0x0100};
    // The event name is valid here, so the code below the private range is what gets refused, as a
    // bad parameter. An unknown event name fails even with a private code.
    EXPECT_EQ(jams_IAppControl_SetDelegate(control_, "app_started", nullptr, &r), XRT_EBADPARM);
    r.eventCode = 0x7100;
    EXPECT_EQ(jams_IAppControl_SetDelegate(control_, "app_exploded", nullptr, &r), XRT_EFAILED);
}

// kListener is not running before the launch, so the first post fails and raise() starts it. The
// journal shows its start event, with no arguments, before the delegate event.
TEST_F(SessionTest, ADelegateStartsItsApplicationWhenItIsNotRunning) {
    jams_IApp *app = installWith("Starter", "started");
    listen("app_started", nullptr, 0x7124);
    ASSERT_EQ(jams_IAppControl_LaunchApp(control_, app, 1), XRT_SUCCESS);
    platform().runUntilIdle();
    ASSERT_GE(journal_->events.size(), 2u);
    EXPECT_EQ(journal_->events[0].evt, EVT_APP_START);
    EXPECT_EQ(journal_->events[0].args, "<null>");
    EXPECT_EQ(journal_->events[1].evt, 0x7124);
    jams_IApp_Release(app);
}

} // namespace

namespace {

// A script that exits raises app_stopped. Then two suites register the same push connection, and
// the second is refused with its JAR put back.
TEST_F(SessionTest, StoppingIsAnnouncedAndPushConnectionsAreNotShared) {
    jams_IApp *app = installWith("Pusher", "started; wait 50; exit");
    listen("app_stopped", nullptr, 0x7004);
    ASSERT_EQ(jams_IAppControl_LaunchApp(control_, app, 1), XRT_SUCCESS);
    platform().runUntilIdle();
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].first, 0x7004);
    jams_IApp_Release(app);

    SuiteDraft first, second;
    first.name = "First";
    first.jad = {{"MIDlet-Push-1", "sms://:5000, FirstMidlet, *"}};
    second.name = "Second";
    second.jad = {{"MIDlet-Push-1", "sms://:5000, SecondMidlet, *"}};
    writeSuite(shared(), "First", first);
    writeSuite(shared(), "Second", second);
    EXPECT_EQ(install("First"), 900);
    Outcome o = run("fs:/shared/Second.jad", "fs:/shared/Second.jar");
    // The clash with the installed suite's push shows only at the create step, the third; the JAD
    // and JAR steps pass.
    EXPECT_EQ(o.status, 911);
    EXPECT_EQ(o.stepsDone, 3);
    EXPECT_FALSE(installed("Unknown", "Second"));
    EXPECT_TRUE(fs::exists(shared() / "Second.jar")); // put back
    o.release();
}

// A device booted with no free space refuses the JAD step with 901, in both midp_status_code and
// extended_error.
TEST(JamsFullDevice, NoRoomGivesInsufficientStorage) {
    mt::TempDir dir;
    fs::create_directories(dir.path() / "shared");
    writeSuite(dir.path() / "shared", "S", SuiteDraft{});
    auto options = mt::testOptions(dir.path());
    // With zero free space there is no room for any JAR size the JAD can name.
    options.freeSpace = 0;
    auto booted = mt::boot(options);
    void *out = nullptr;
    ASSERT_EQ(booted->platform->createInstance(jams_XRTCLSID_Install, nullptr, &out), XRT_SUCCESS);
    auto *install = static_cast<jams_IInstall *>(out);
    jams_IProperty *props = nullptr;
    jams_IInstall_QueryInterface(install, jams_XRTIID_IProperty, &props);
    CountingSignal signal;
    ASSERT_EQ(jams_IInstall_VerifyJad(install, "fs:/shared/S.jad", nullptr, 0, &signal.face), XRT_SUCCESS);
    // The step's result becomes readable only after the loop runs.
    booted->platform->runUntilIdle();
    EXPECT_EQ(get(props, "midp_status_code"), "901");
    EXPECT_EQ(get(props, "extended_error"), "901");
    jams_IProperty_Release(props);
    jams_IInstall_Release(install);
}

} // namespace
