/*
 * Builds the C interface objects of the Java application manager. Each object is an interface
 * struct whose pvt points at one of the function tables here, a reference count starting at 1, and
 * shared pointers to the JavaManager, InstallJob or MidletSession it works on, so those live as
 * long as any handle does. App handles name a suite only by id and look its record up in the
 * manager's store on every call. Install steps start synchronously and their work is posted to the
 * platform loop, which then raises the caller's signal; property interfaces forward to any
 * PropertySource.
 */
#include "JamsObjects.h"

#include "InstallJob.h"

#include "core/ObjectBase.h"

#include <cstring>
#include <new>

namespace moss::jams {

namespace {

// Copies `value` and its terminator into (buffer, size): 0, or 38 when it had to be cut.
XRTResult copyOut(const std::string &value, char *buffer, uint32_t size) {
    // A size of 0 leaves no room even for the terminator. Example: "abcdef" into size 4 gives n =
    // min(6, 3) = 3, so the buffer holds "abc" and the result is the too-small code.
    if (!buffer || size == 0) return XRT_EFAILED;
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n < value.size() ? XRT_EBUFFERTOOSMALL : XRT_SUCCESS;
}

// The added reference keeps the signal alive until the posted task has set and released it, so the
// caller may drop its own reference at once.
void raiseLater(Platform &platform, ISignal *signal) {
    if (!signal) return;
    signal->pvt->AddRef(signal);
    platform.loop().post([signal] {
        ISignal_Set(signal);
        ISignal_Release(signal);
    });
}

// ---- jams_IProperty over any PropertySource ------------------------------------------------

struct PropertyObject : Counted<PropertyObject, jams_IProperty, jams_XRTIID_IProperty> {
    jams_IProperty face;
    uint32_t references = 1;
    // Holds the source for as long as this object lives, whether it is a job, a session or a
    // suite's properties.
    std::shared_ptr<PropertySource> source;
};

// A null name fails before the source is asked; the source's own errors come back unchanged. The
// last argument is not used.
XRTResult propertyGet(jams_IProperty *p, const char *name, char *buffer, uint32_t size, uint32_t) {
    if (!name) return XRT_EFAILED;
    std::string value;
    XRTResult r = PropertyObject::self(p)->source->getProperty(name, value);
    if (r != XRT_SUCCESS) return r;
    return copyOut(value, buffer, size);
}

XRTResult propertySet(jams_IProperty *p, const char *name, const char *text) {
    if (!name || !text) return XRT_EFAILED;
    return PropertyObject::self(p)->source->setProperty(name, text);
}

const jams_IPropertyVtbl kPropertyTable = {PropertyObject::addRef, PropertyObject::release,
                                           PropertyObject::queryInterface, propertyGet, propertySet};

// Null when memory runs out; each caller reports that as out of memory.
jams_IProperty *newPropertyObject(std::shared_ptr<PropertySource> source) {
    auto *o = new (std::nothrow) PropertyObject;
    if (!o) return nullptr;
    o->face.pvt = &kPropertyTable;
    o->source = std::move(source);
    return &o->face;
}

// ---- jams_ICertChain -------------------------------------------------------------------------

struct CertChainObject : Counted<CertChainObject, jams_ICertChain> {
    jams_ICertChain face;
    uint32_t references = 1;
    CertChain chain;
};

XRTResult chainCount(jams_ICertChain *p, uint32_t *count) {
    if (!count) return XRT_EBADPARM;
    *count = static_cast<uint32_t>(CertChainObject::self(p)->chain.size());
    return XRT_SUCCESS;
}

// *needed is set before the size check, so a caller can learn the length with a null or short
// buffer and retry; e.g. a 10-character subject sets 11 and refuses size 10. An index past the end
// leaves it untouched.
XRTResult chainSubject(jams_ICertChain *p, uint32_t index, char *buffer, uint32_t size, uint32_t *needed) {
    auto &chain = CertChainObject::self(p)->chain;
    if (!needed || index >= chain.size()) return XRT_EBADPARM;
    const std::string &subject = chain[index].subject;
    *needed = static_cast<uint32_t>(subject.size() + 1);
    if (!buffer || size < *needed) return XRT_EBUFFERTOOSMALL;
    return copyOut(subject, buffer, size);
}

const jams_ICertChainVtbl kChainTable = {CertChainObject::addRef, CertChainObject::release,
                                         CertChainObject::queryInterface, chainCount, chainSubject};

// ---- jams_IApp: an installed suite -------------------------------------------------------------

class SuiteProperties : public PropertySource {
public:
    // Each get looks the record up again by id, so the values follow the store and fail once the
    // suite is gone or the manager has no store; nothing can be set.
    SuiteProperties(std::shared_ptr<JavaManager> manager, int64_t id) : manager_(std::move(manager)), id_(id) {}
    XRTResult getProperty(const std::string &name, std::string &value) override {
        InstallStore *store = manager_->store();
        auto r = store ? store->findById(id_) : std::nullopt;
        if (!r) return XRT_EFAILED;
        if (name == "jar_filename")
            value = r->jarFilename;
        else if (name == "custom_content_dir")
            value = r->contentDir;
        else if (name == "is_delete_protected")
            value = r->deleteProtected;
        else if (name == "category")
            value = r->category;
        else if (name == "installation_url")
            value = r->installationUrl;
        else if (name == "protection_domain")
            value = r->domain;
        else if (name == "vendor")
            value = r->vendor;
        else if (name == "name")
            value = r->name;
        else if (name == "version")
            value = r->version;
        else
            return XRT_EFAILED;
        return XRT_SUCCESS;
    }
    XRTResult setProperty(const std::string &, const std::string &) override { return XRT_EFAILED; }

private:
    std::shared_ptr<JavaManager> manager_;
    int64_t id_;
};

struct AppObject : Counted<AppObject, jams_IApp, jams_XRTIID_IApp> {
    jams_IApp face;
    uint32_t references = 1;
    std::shared_ptr<JavaManager> manager;
    // The handle names the suite by id only; the record may vanish while the handle lives.
    int64_t suiteId = 0;
};

XRTResult appQuery(jams_IApp *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    AppObject *a = AppObject::self(p);
    // Each request builds a fresh property object over new SuiteProperties; other interfaces go to
    // the default lookup.
    if (iid == jams_XRTIID_IProperty) {
        auto source = std::make_shared<SuiteProperties>(a->manager, a->suiteId);
        *out = newPropertyObject(source);
        return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
    }
    return AppObject::queryInterface(p, iid, out);
}

XRTResult appEquals(jams_IApp *p, jams_IApp *other, int32_t *flag) {
    if (!other || !flag) return XRT_EBADPARM;
    // suiteOf gives nothing for an app object not built here, and && stops there, so self(other)
    // is only applied to this file's objects. Handles are equal only when both suite id and
    // manager match.
    auto otherId = suiteOf(other);
    *flag = otherId && *otherId == AppObject::self(p)->suiteId &&
            AppObject::self(other)->manager == AppObject::self(p)->manager;
    return XRT_SUCCESS;
}

XRTResult appUninstall(jams_IApp *p, int32_t flag, uint32_t) {
    AppObject *a = AppObject::self(p);
    // Only a flag of exactly 1 is passed on as true. The last argument is not used.
    return a->manager->uninstall(a->suiteId, flag == 1) ? XRT_SUCCESS : XRT_EFAILED;
}

XRTResult appGetAppProperty(jams_IApp *p, const char *attribute, char *buffer, uint32_t size, uint32_t) {
    AppObject *a = AppObject::self(p);
    if (!attribute) return XRT_EFAILED;
    InstallStore *store = a->manager->store();
    auto r = store ? store->findById(a->suiteId) : std::nullopt;
    if (!r) return XRT_EFAILED;
    // The stored attributes are "Name: value" lines, read back with the JAD parser.
    auto value = parseDescriptor(r->attributes, DescriptorKind::Jad).attributes.get(attribute);
    if (!value) return XRT_EFAILED;
    return copyOut(*value, buffer, size);
}

const jams_IAppVtbl kAppTable = {AppObject::addRef, AppObject::release, appQuery,
                                 appEquals,         appUninstall,       appGetAppProperty};

// ---- jams_IInstall -----------------------------------------------------------------------------

struct InstallObject : Counted<InstallObject, jams_IInstall, jams_XRTIID_IInstall> {
    jams_IInstall face;
    uint32_t references = 1;
    std::shared_ptr<InstallJob> job;
    // A posted step may still hold the job; abandoning it keeps that step from raising the signal
    // or handing out an app.
    ~InstallObject() { job->abandon(); }
};

XRTResult installQuery(jams_IInstall *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    if (iid == jams_XRTIID_IProperty) {
        *out = newPropertyObject(InstallObject::self(p)->job);
        return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
    }
    return InstallObject::queryInterface(p, iid, out);
}

// Runs a started step's work from the loop, then raises the signal (unless the install was given up).
template <class Work>
void finishLater(const std::shared_ptr<InstallJob> &job, ISignal *signal, Work work) {
    // The task holds both the job and the signal, so the work runs even after the install object
    // is gone; only raising the signal is skipped for an abandoned job. With a null signal the
    // work still runs.
    if (signal) signal->pvt->AddRef(signal);
    job->manager().platform().loop().post([job, signal, work] {
        work(*job);
        if (!signal) return;
        if (!job->abandoned()) ISignal_Set(signal);
        ISignal_Release(signal);
    });
}

XRTResult installVerifyJad(jams_IInstall *p, const char *jad, const void *, uint32_t, ISignal *signal) {
    auto &job = InstallObject::self(p)->job;
    XRTResult r = job->beginJad(jad);
    // A refused start posts nothing and raises no signal.
    if (r != XRT_SUCCESS) return r;
    finishLater(job, signal, [](InstallJob &j) { j.finishJad(); });
    return XRT_SUCCESS;
}

XRTResult installVerifyJar(jams_IInstall *p, const char *jar, ISignal *signal) {
    auto &job = InstallObject::self(p)->job;
    XRTResult r = job->beginJar(jar);
    if (r != XRT_SUCCESS) return r;
    finishLater(job, signal, [](InstallJob &j) { j.finishJar(); });
    return XRT_SUCCESS;
}

XRTResult installCreateApp(jams_IInstall *p, jams_IApp **outApp, ISignal *signal) {
    if (!outApp) return XRT_EBADPARM;
    auto &job = InstallObject::self(p)->job;
    XRTResult r = job->beginCreate();
    if (r != XRT_SUCCESS) return r;
    // *outApp is written from the loop, so the caller's pointer must stay valid until the signal
    // is raised; for an abandoned job or one that made no suite it is left as it was.
    finishLater(job, signal, [outApp](InstallJob &j) {
        j.finishCreate();
        if (!j.abandoned() && j.createdSuite())
            *outApp = newAppObject(j.manager().shared_from_this(), *j.createdSuite());
    });
    return XRT_SUCCESS;
}

XRTResult installGetAppProperty(jams_IInstall *p, const char *attribute, char *buffer, uint32_t size, uint32_t) {
    if (!attribute) return XRT_EFAILED;
    auto value = InstallObject::self(p)->job->attribute(attribute);
    if (!value) return XRT_EFAILED;
    return copyOut(*value, buffer, size);
}

XRTResult installGetPreviousApp(jams_IInstall *p, jams_IApp **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto &job = InstallObject::self(p)->job;
    int64_t id = 0;
    // previousSuite's codes pass through with *out still null: 1 when there is no such suite, 13
    // before a verification.
    XRTResult r = job->previousSuite(id);
    if (r != XRT_SUCCESS) return r;
    *out = newAppObject(job->manager().shared_from_this(), id);
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

XRTResult installGetCertChain(jams_IInstall *p, jams_ICertChain **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    const CertChain *chain = InstallObject::self(p)->job->chosenChain();
    // An unsigned suite has no chain, so there is nothing to hand out.
    if (!chain) return XRT_EFAILED;
    auto *o = new (std::nothrow) CertChainObject;
    if (!o) return XRT_ENOMEMORY;
    o->face.pvt = &kChainTable;
    o->chain = *chain;
    *out = &o->face;
    return XRT_SUCCESS;
}

const jams_IInstallVtbl kInstallTable = {InstallObject::addRef, InstallObject::release, installQuery,
                                         installVerifyJad,      installVerifyJar,       installCreateApp,
                                         installGetAppProperty, installGetPreviousApp,  installGetCertChain};

// ---- jams_IAppSession --------------------------------------------------------------------------

struct Jsr82Object : Counted<Jsr82Object, IBase> {
    IBase face;
    uint32_t references = 1;
    // Keeps the session alive; the object offers nothing beyond the base methods.
    std::shared_ptr<MidletSession> session;
};
const IBaseVtbl kJsr82Table = {Jsr82Object::addRef, Jsr82Object::release, Jsr82Object::queryInterface};

struct SessionObject : Counted<SessionObject, jams_IAppSession, jams_XRTIID_IAppSession> {
    jams_IAppSession face;
    uint32_t references = 1;
    std::shared_ptr<JavaManager> manager;
    std::shared_ptr<MidletSession> session;
};

XRTResult sessionQuery(jams_IAppSession *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    SessionObject *s = SessionObject::self(p);
    if (iid == jams_XRTIID_IProperty) {
        *out = newPropertyObject(s->session);
        return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
    }
    if (iid == jams_XRTIID_IAppSessionJSR82) {
        auto *o = new (std::nothrow) Jsr82Object;
        if (!o) return XRT_ENOMEMORY;
        o->face.pvt = &kJsr82Table;
        o->session = s->session;
        *out = &o->face;
        return XRT_SUCCESS;
    }
    return SessionObject::queryInterface(p, iid, out);
}

XRTResult sessionGetApp(jams_IAppSession *p, jams_IApp **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    SessionObject *s = SessionObject::self(p);
    // A session without a suite id, or whose suite has since been uninstalled, gives success with
    // *out null.
    auto id = s->session->origin().suiteId;
    if (!id) return XRT_SUCCESS;
    InstallStore *store = s->manager->store();
    if (!store || !store->findById(*id)) return XRT_SUCCESS; // uninstalled meanwhile
    *out = newAppObject(s->manager, *id);
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

XRTResult sessionKill(jams_IAppSession *p, ISignal *signal) {
    SessionObject *s = SessionObject::self(p);
    // The signal is raised later whether or not stopping worked; only the return value tells.
    bool stopped = s->session->stop();
    raiseLater(s->manager->platform(), signal);
    return stopped ? XRT_SUCCESS : XRT_EFAILED;
}

XRTResult sessionHandleAlert(jams_IAppSession *p) {
    return SessionObject::self(p)->session->handleAlert() ? XRT_SUCCESS : XRT_EFAILED;
}

XRTResult sessionSetPermissionQuery(jams_IAppSession *p, int32_t answer) {
    Answer a;
    // Unknown answers are refused before the session is touched.
    switch (answer) {
    case JAMS_PERMISSION_DENIED: a = Answer::Denied; break;
    case JAMS_PERMISSION_GRANTED: a = Answer::Granted; break;
    case JAMS_PERMISSION_ABORTED: a = Answer::Aborted; break;
    case JAMS_PERMISSION_INTERRUPTED: a = Answer::Interrupted; break;
    default: return XRT_EBADPARM;
    }
    return SessionObject::self(p)->session->answer(a) ? XRT_SUCCESS : XRT_EFAILED;
}

const jams_IAppSessionVtbl kSessionTable = {
    SessionObject::addRef, SessionObject::release,   sessionQuery, sessionGetApp, sessionKill,
    sessionHandleAlert,    sessionSetPermissionQuery};

jams_IAppSession *newSessionObject(std::shared_ptr<JavaManager> manager, std::shared_ptr<MidletSession> session) {
    auto *o = new (std::nothrow) SessionObject;
    if (!o) return nullptr;
    o->face.pvt = &kSessionTable;
    o->manager = std::move(manager);
    o->session = std::move(session);
    return &o->face;
}

// ---- jams_IAppControl --------------------------------------------------------------------------

struct AppControlObject : Counted<AppControlObject, jams_IAppControl, jams_XRTIID_IAppControl> {
    jams_IAppControl face;
    uint32_t references = 1;
    std::shared_ptr<JavaManager> manager;
    std::optional<std::filesystem::path> callerDirectory;
};

XRTResult controlSetDelegate(jams_IAppControl *p, const char *eventName, const char *filter,
                             const jams_DelegateRecord *record) {
    if (!eventName || !record) return XRT_EBADPARM;
    // filter may be null and is passed on as it is.
    return AppControlObject::self(p)->manager->setDelegate(eventName, filter, record->clsId, record->eventCode);
}

XRTResult controlFindApp(jams_IAppControl *p, const char *vendor, const char *name, jams_IApp **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    // *out is cleared before the checks, so it is null on every failure.
    if (!vendor || !name) return XRT_EBADPARM;
    auto &manager = AppControlObject::self(p)->manager;
    InstallStore *store = manager->store();
    auto r = store ? store->find(vendor, name) : std::nullopt;
    if (!r) return XRT_EFAILED;
    *out = newAppObject(manager, r->id);
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

// Entries are taken from the front. A null buffer drops the front entry unread; a short buffer
// leaves it queued, e.g. a 5-character entry needs size 6. The last three arguments are not used.
XRTResult controlDequeue(jams_IAppControl *p, char *buffer, uint32_t size, uint32_t, uint32_t, uint32_t) {
    auto &queue = AppControlObject::self(p)->manager->notifications();
    if (queue.empty()) return XRT_EFAILED;
    if (buffer) {
        if (queue.front().size() + 1 > size) return XRT_EBUFFERTOOSMALL;
        // The size was checked just above, so copyOut cannot cut here.
        copyOut(queue.front(), buffer, size);
    }
    queue.pop_front();
    return XRT_SUCCESS;
}

XRTResult controlLaunchApp(jams_IAppControl *p, jams_IApp *app, uint32_t) {
    if (!app) return XRT_EBADPARM;
    // suiteOf refuses app objects that were not built here.
    auto id = suiteOf(app);
    if (!id) return XRT_EBADPARM;
    auto &manager = AppControlObject::self(p)->manager;
    InstallStore *store = manager->store();
    auto r = store ? store->findById(*id) : std::nullopt;
    if (!r) return XRT_EFAILED;
    Attributes attributes = parseDescriptor(r->attributes, DescriptorKind::Jad).attributes;
    // Always launches the first MIDlet of the stored descriptor; a suite that lists none cannot be
    // launched. Launch errors are dropped and reported as failure.
    SuiteInfo info = readSuiteInfo(attributes, nullptr);
    if (info.midlets.empty()) return XRT_EFAILED;
    SessionOrigin origin;
    origin.suiteId = *id;
    origin.midlet = info.midlets.front();
    std::string error;
    return manager->launch(std::move(origin), attributes, error) ? XRT_SUCCESS : XRT_EFAILED;
}

XRTResult controlLaunchUninstalledApp(jams_IAppControl *p, const char *jad, const char *jar, const char *midletName) {
    if (!jar || !*jar) return XRT_EBADPARM;
    AppControlObject *c = AppControlObject::self(p);
    auto job = c->manager->runInstall(jad ? jad : "", jar, c->callerDirectory, false);
    // The run counts as good only while status is still 900, the value a job starts with; a job
    // still in its first state never started a step, which is read as a bad argument.
    if (job->status() != 900) return job->state() == InstallJob::State::Initiated ? XRT_EBADPARM : XRT_EFAILED;
    Attributes attributes = job->descriptor();
    SuiteInfo info = readSuiteInfo(attributes, nullptr);
    if (info.midlets.empty()) return XRT_EFAILED;
    SessionOrigin origin;
    origin.uninstalledJad = jad ? jad : "";
    origin.uninstalledJar = jar;
    // The first MIDlet is the default; a listed midletName replaces it, and when names repeat the
    // last match wins.
    origin.midlet = info.midlets.front();
    if (midletName)
        for (const MidletEntry &m : info.midlets)
            if (m.name == midletName) origin.midlet = m;
    std::string error;
    return c->manager->launch(std::move(origin), attributes, error) ? XRT_SUCCESS : XRT_EFAILED;
}

XRTResult controlGetAppSession(jams_IAppControl *p, uint16_t sessionId, jams_IAppSession **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto &manager = AppControlObject::self(p)->manager;
    // Each call makes a new session object that shares the manager's session.
    auto session = manager->session(sessionId);
    if (!session) return XRT_EFAILED;
    *out = newSessionObject(manager, session);
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

XRTResult controlGetAppSessionAt(jams_IAppControl *p, uint32_t index, jams_IAppSession **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto &manager = AppControlObject::self(p)->manager;
    auto session = manager->sessionAt(index);
    if (!session) return XRT_EFAILED;
    *out = newSessionObject(manager, session);
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

const jams_IAppControlVtbl kControlTable = {AppControlObject::addRef,
                                            AppControlObject::release,
                                            AppControlObject::queryInterface,
                                            controlSetDelegate,
                                            controlFindApp,
                                            controlDequeue,
                                            controlLaunchApp,
                                            controlLaunchUninstalledApp,
                                            controlGetAppSession,
                                            controlGetAppSessionAt};

} // namespace

std::optional<int64_t> suiteOf(jams_IApp *app) {
    // Compares the function table, so only objects made by newAppObject are recognised.
    if (!app || app->pvt != &kAppTable) return std::nullopt;
    return AppObject::self(app)->suiteId;
}

jams_IApp *newAppObject(std::shared_ptr<JavaManager> manager, int64_t suiteId) {
    auto *o = new (std::nothrow) AppObject;
    if (!o) return nullptr;
    o->face.pvt = &kAppTable;
    o->manager = std::move(manager);
    o->suiteId = suiteId;
    return &o->face;
}

jams_IInstall *newInstallObject(std::shared_ptr<JavaManager> manager,
                                std::optional<std::filesystem::path> callerDirectory) {
    auto *o = new (std::nothrow) InstallObject;
    if (!o) return nullptr;
    o->face.pvt = &kInstallTable;
    // The job is shared so that posted steps and property objects can hold it past this object.
    o->job = std::make_shared<InstallJob>(std::move(manager), std::move(callerDirectory));
    return &o->face;
}

jams_IAppControl *newAppControlObject(std::shared_ptr<JavaManager> manager,
                                      std::optional<std::filesystem::path> callerDirectory) {
    auto *o = new (std::nothrow) AppControlObject;
    if (!o) return nullptr;
    o->face.pvt = &kControlTable;
    o->manager = std::move(manager);
    o->callerDirectory = std::move(callerDirectory);
    return &o->face;
}

} // namespace moss::jams
