// One install: the JAD and JAR verifications and the creation of the application, with the
// install's properties. The steps' work is synchronous here; the component runs each from the
// event loop after the step's call has returned and then raises the caller's signal.
//
// States: initiated -> JAD verified -> JAR verified -> installed, or JAR verified straight from
// initiated (a JAR without a JAD). A failing step ends the install (failed): later steps answer 13.
#pragma once

#include "Descriptor.h"
#include "PropertySource.h"
#include "Suite.h"
#include "TrustStore.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace moss::jams {

class JavaManager;

class InstallJob : public PropertySource {
public:
    enum class State { Initiated, VerifyingJad, JadVerified, VerifyingJar, JarVerified, Creating, Installed, Failed };

    InstallJob(std::shared_ptr<JavaManager> manager, std::optional<std::filesystem::path> callerDirectory);

    State state() const { return state_; }
    JavaManager &manager() { return *manager_; }

    // Starting a step: 0, 14 for a missing path, 13 in the wrong state. A refused JAD start still
    // records status 906 ("invalid descriptor") when no path was given.
    XRTResult beginJad(const char *path);
    XRTResult beginJar(const char *path);
    XRTResult beginCreate();
    // The steps' work; each leaves "midp_status_code" set.
    void finishJad();
    void finishJar();
    void finishCreate();
    // Gives up a started step (its owner went away): nothing of it happens.
    void abandon();
    bool abandoned() const { return abandoned_; }
    // The suite's attributes known so far (the JAD's over the manifest's).
    Attributes descriptor() const { return merged(); }

    int status() const { return status_; }
    const std::string &reason() const { return reason_; }
    // What the status means for this install (see Verdict::headline).
    std::string headline() const;
    std::optional<int64_t> createdSuite() const { return created_; }

    // Descriptor attributes known so far (JAD over manifest).
    std::optional<std::string> attribute(const std::string &name) const;
    // The installed suite with this suite's vendor and name: 0 and its id; 1 none; 13 before a
    // verification.
    XRTResult previousSuite(int64_t &id);
    // The chosen certificate chain of a signed suite, null otherwise.
    const CertChain *chosenChain() const;

    XRTResult getProperty(const std::string &name, std::string &value) override;
    XRTResult setProperty(const std::string &name, const std::string &value) override;

private:
    void setStatus(int status, std::string reason = {}, std::string headline = {});
    void fail(const Verdict &v);
    std::string effectiveDomain() const;
    bool domainOverridden() const;
    Attributes merged() const;
    SuiteInfo suiteInfo() const;
    std::string updateType();
    std::string defaultInstallationUrl() const;

    std::shared_ptr<JavaManager> manager_;
    std::optional<std::filesystem::path> callerDirectory_;
    State state_ = State::Initiated;
    int status_ = 900;
    std::string reason_;
    std::string headline_;
    std::string jadPath_, jarPath_;
    std::optional<std::filesystem::path> jarFile_;
    bool haveJad_ = false, haveJar_ = false;
    Attributes jad_, manifest_;
    ChainVerdict chains_;
    uint64_t jarSize_ = 0;
    std::optional<int64_t> created_;
    bool abandoned_ = false;

    // Properties set by the client.
    std::optional<std::string> installationUrl_;
    std::optional<std::string> requestedDomain_;
    int chainIndexSet_ = -1; // -1: not set
    std::string contentDir_;
    std::string deleteProtected_ = "false";
    bool queueNotification_ = true;
    std::string category_ = "0";
};

} // namespace moss::jams
