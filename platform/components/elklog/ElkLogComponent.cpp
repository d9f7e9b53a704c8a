// The ELKLog component (class XRTCLSID_ELKLOG): the IELKLog function table over a ResultLog and the
// results screen. Each instance keeps one log; ELK's own instance serves options and the screen.
#include "LogFormat.h"
#include "ResultLog.h"
#include "ResultsScreen.h"
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <elk/IELKExt.h>
#include <elk/IELKLog.h>
#include <elk/IELKRunPlan.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

namespace moss::elklog {
namespace {

// Declared ahead so that PlanFace can point back to the object that embeds it.
struct ElkLogObject;

// The second face (IELKRunPlan) the log answers QueryInterface with: its table pointer first, as
// every face, then the object it belongs to.
struct PlanFace {
    // Must stay the first member: planOwner casts an IELKRunPlan pointer straight to PlanFace, so
    // the face's address has to be the struct's address.
    IELKRunPlan face;
    // Set by makeElkLog to the enclosing object; the plan face's reference counting,
    // QueryInterface and ExpectCase all reach the log through it.
    ElkLogObject *owner;
};

// One log instance; Counted provides the addRef, release, queryInterface and self used throughout,
// all keyed on the IELKLog face, and the plan face shares that same count.
struct ElkLogObject : Counted<ElkLogObject, IELKLog> {
    IELKLog face;
    uint32_t references = 1;
    PlanFace plan{};
    Platform *platform = nullptr;
    std::filesystem::path callerDirectory; // of the module that created the log
    ResultLog log;
    ResultsScreen screen;
};

ElkLogObject *obj(IELKLog *p) { return ElkLogObject::self(p); }

// Maps a null C string to an empty one, so every entry point accepts null text (the test's LogNote
// with nullptr).
std::string text(const char *s) { return s ? std::string(s) : std::string(); }

// Formats into a 256-byte stack buffer first; only when vsnprintf reports a longer result, such as
// the test's 600-character line, does it allocate and format a second time.
std::string vformat(const char *format, va_list args) {
    if (!format) return {};
    va_list copy;
    // The first pass works on a copy because using a va_list consumes it, and the second pass
    // needs `args` untouched.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // A negative count is an encoding error, and it yields empty text.
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    // One extra byte for the terminator vsnprintf writes; the resize drops it again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The directory of the module whose code is running (the ELK applet's, when it opens a log or the
// results screen), else that of the module that created the log.
std::filesystem::path workingDirectory(ElkLogObject *o) {
    // The running module is checked first, so the directory follows whoever is calling now, not
    // whoever created the log.
    if (Module *m = o->platform->currentModule()) return m->directory();
    if (!o->callerDirectory.empty()) return o->callerDirectory;
    return o->platform->files().root();
}

// Formats the device clock as UTC, in the YYYY-MM-DDTHH:MM:SS form that RUN records carry.
std::string deviceDate(Platform &platform) {
    std::time_t t = platform.deviceTime();
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// Builds the environment ResultLog writes through: the file system, the directory resolved at this
// call, loop time, device date and a publisher to the platform's LogEvents. Only a null name is
// refused here; other refusals (the test's "../../escape.elk") come back from ResultLog::init.
XRTResult Init(IELKLog *self, const char *logName, const char *moduleName, IELKExt *testModule,
               ELKLogProgressFn progress, void *context, XRTBool append) {
    ElkLogObject *o = obj(self);
    if (!logName) return XRT_EBADPARM;
    Platform *platform = o->platform;
    LogEnvironment env;
    env.files = &platform->files();
    env.directory = workingDirectory(o);
    env.nowMs = [platform] { return platform->loop().now(); };
    env.deviceDate = [platform] { return deviceDate(*platform); };
    env.events = [platform](const LogEvent &event) { LogEvents::of(*platform).publish(event); };

    // The test module is not held: it owns this log and releases it before it goes.
    ResultLog::CaseSource cases;
    if (testModule) {
        // Called when ResultLog asks for the current case, so the answer reflects the module's
        // state at that moment rather than at Init.
        cases = [testModule] {
            ELKCurrentTest current{};
            IELKEXT_GetCurrentTest(testModule, &current);
            // Forces termination in case the module filled the name buffer to the end.
            current.name[ELK_NAME_MAX - 1] = '\0';
            // The number comes from the module's generic fields, not from GetCurrentTest.
            return CaseIdentity{current.name, ELKEXT_OBJ(testModule)->caseNumber};
        };
    }
    ResultLog::ProgressSink sink;
    if (progress) {
        // Only the sub-case is passed, narrowed to 16 bits; the other two arguments are always 0.
        sink = [progress, context](int32_t subCase) { progress(context, 0, static_cast<uint16_t>(subCase), 0); };
    }
    return o->log.init(std::move(env), logName, text(moduleName), std::move(cases), std::move(sink), append != 0);
}

void SetOption(IELKLog *self, int32_t filter) { obj(self)->log.setFilter(filter); }
void SetSession(IELKLog *self, int32_t session) { obj(self)->log.setSession(session); }
void SetUserMode(IELKLog *self, XRTBool userMode) { obj(self)->log.setUserMode(userMode != 0); }
void Flush(IELKLog *self) { obj(self)->log.flush(); }
uint32_t QueryState(IELKLog *self) { return obj(self)->log.state(); }
// Only the value 1 selects user-mode cleanup; any other value counts as not.
void Cleanup(IELKLog *self, int32_t forUserMode) { obj(self)->log.cleanup(forUserMode == 1); }

// RESULTS opens the screen and APP_STOP closes it, whether or not it was open. Keys and resume are
// claimed only while the screen is open, so a closed screen leaves keys to ELK. Returns 1 for a
// consumed event.
XRTBool HandleEvent(IELKLog *self, uint16_t evt, uint16_t wParam, XRTDWord) {
    ElkLogObject *o = obj(self);
    Screen &screen = o->platform->screen();
    if (evt == ELKLOG_EVT_RESULTS) {
        o->screen.open(screen, workingDirectory(o), &o->platform->files());
        return 1;
    }
    if (evt == EVT_APP_STOP) {
        o->screen.close();
        return 1;
    }
    if (!o->screen.isOpen()) return 0;
    // The screen decides whether it uses the key.
    if (evt == EVT_KEY) return o->screen.handleKey(screen, wParam) ? 1 : 0;
    if (evt == EVT_APP_RESUME) {
        o->screen.redraw(screen);
        return 1;
    }
    return 0;
}

XRTBool IsFileSystemFull(IELKLog *self) { return obj(self)->log.fileSystemFull() ? 1 : 0; }

void WriteModVersion(IELKLog *self, const char *version) { obj(self)->log.writeModVersion(text(version)); }
// The first argument is ignored; only the sub-case and the title reach the log.
void Start(IELKLog *self, int32_t, int32_t subCase, const char *title) { obj(self)->log.start(subCase, text(title)); }
// Logged as a result for sub-case 0.
void LogStatus(IELKLog *self, int32_t status, const char *t) { obj(self)->log.result(status, 0, text(t)); }
void Log(IELKLog *self, const char *t) { obj(self)->log.line("LOG", text(t)); }

void LogF(IELKLog *self, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string t = vformat(format, args);
    va_end(args);
    obj(self)->log.line("LOG", t);
}

void LogNote(IELKLog *self, int32_t, const char *t) { obj(self)->log.line("NOTE", text(t)); }
void End(IELKLog *self) { obj(self)->log.end(); }
void Discard(IELKLog *self) { obj(self)->log.discard(); }
void LogValue(IELKLog *self, const char *key, const char *value) {
    obj(self)->log.line("VALUE", text(key) + " = " + text(value));
}

void LogInfo(IELKLog *self, const char *title, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string t = vformat(format, args);
    va_end(args);
    obj(self)->log.line("INFO", text(title) + ": " + t);
}

void SetResult(IELKLog *self, int32_t status, int32_t subCase, const char *t) {
    obj(self)->log.result(status, subCase, text(t));
}

void SetResultF(IELKLog *self, int32_t status, int32_t subCase, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string t = vformat(format, args);
    va_end(args);
    obj(self)->log.result(status, subCase, t);
}

// Valid only for the plan face embedded in an ElkLogObject, because PlanFace begins with the
// IELKRunPlan.
ElkLogObject *planOwner(IELKRunPlan *p) { return reinterpret_cast<PlanFace *>(p)->owner; }
// Both faces share one count: adding or releasing through the plan face acts on the owner's
// IELKLog face.
uint32_t PlanAddRef(IELKRunPlan *p) { return ElkLogObject::addRef(&planOwner(p)->face); }
uint32_t PlanRelease(IELKRunPlan *p) { return ElkLogObject::release(&planOwner(p)->face); }
// Delegates to the log's own QueryInterface, so both faces answer every interface ID alike.
XRTResult PlanQueryInterface(IELKRunPlan *p, XRTIid iid, void **out) {
    return planOwner(p)->face.pvt->QueryInterface(&planOwner(p)->face, iid, out);
}
void ExpectCase(IELKRunPlan *p, int32_t caseNumber, const char *name) {
    planOwner(p)->log.expectCase(caseNumber, text(name));
}

const IELKRunPlanVtbl kPlanVtbl = {PlanAddRef, PlanRelease, PlanQueryInterface, ExpectCase};

XRTResult QueryInterface(IELKLog *self, XRTIid iid, void **out) {
    // Hands out the plan face as one more reference to the same object; a null `out` falls through
    // to the generic path.
    if (out && iid == XRTIID_ELKRUNPLAN) {
        ElkLogObject *o = obj(self);
        ElkLogObject::addRef(self);
        *out = &o->plan.face;
        return XRT_SUCCESS;
    }
    return ElkLogObject::queryInterface(self, iid, out);
}

// Entries are assigned by position, so this order must match IELKLogVtbl's declaration.
const IELKLogVtbl kVtbl = {
    ElkLogObject::addRef,
    ElkLogObject::release,
    QueryInterface,
    Init,
    SetOption,
    SetSession,
    SetUserMode,
    Flush,
    QueryState,
    Cleanup,
    HandleEvent,
    IsFileSystemFull,
    WriteModVersion,
    Start,
    LogStatus,
    Log,
    LogF,
    LogNote,
    End,
    Discard,
    LogValue,
    LogInfo,
    SetResult,
    SetResultF,
};

// Creation hook registered below. It sets both tables and the back pointer before handing out the
// IELKLog face, and `*out` stays null on any failure.
XRTResult makeElkLog(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    // With nothrow, a failed allocation returns ENOMEMORY instead of throwing.
    auto *o = new (std::nothrow) ElkLogObject;
    if (!o) return XRT_ENOMEMORY;
    o->face.pvt = &kVtbl;
    o->plan.face.pvt = &kPlanVtbl;
    o->plan.owner = o;
    o->platform = &ctx.platform;
    // Without a calling module the directory stays empty, and workingDirectory falls back to the
    // file root.
    if (ctx.caller) o->callerDirectory = ctx.caller->directory();
    *out = &o->face;
    return XRT_SUCCESS;
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_ELKLOG, "elklog", makeElkLog);

} // namespace moss::elklog
