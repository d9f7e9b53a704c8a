/*
 * Implements the framework object handed to a unit-test module. One UTFramework carries the main
 * IUTFramework table plus log and scheduler facets that reach it through an owner pointer, and all
 * three share one reference count. Steps and hooks go into a StepQueue. The first Resume starts
 * the run, and each item then runs from its own posted loop callback, so the device keeps working
 * between items; Wait parks the queue until Resume or a timeout. Records go to the platform's
 * journal, tagged with the innermost open group, and image comparisons check a captured screen
 * rectangle against a PNG reference.
 */
#include "UTFramework.h"

#include "ImageComparison.h"

#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <xrt/IDisplay.h>

#include <algorithm>
#include <cstdio>

#include <new>

namespace moss::ut {

namespace {

// A larger context request fails with XRT_ENOMEMORY before the current context is dropped.
constexpr uint32_t kMaxContextBytes = 64 * 1024;

UTFramework *from(IUTFramework *p) { return reinterpret_cast<UTFramework *>(p); }
// The log and scheduler facets each hold the owner pointer that create sets, which is how their
// entries reach the shared framework.
UTFramework *fromLog(IUTLog *p) { return reinterpret_cast<UTFramework::LogFacet *>(p)->owner; }
UTFramework *fromScheduler(IUTScheduler *p) { return reinterpret_cast<UTFramework::SchedulerFacet *>(p)->owner; }

// Null C strings become empty strings here, so stored names, fields and file names are never null.
std::string text(const char *s) { return s ? s : ""; }

// Formats a rectangle as "(x,y,w,h)" for the actual and expected columns of a record, e.g.
// (0,40,176,60).
std::string rectText(int x, int y, int w, int h) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d)", x, y, w, h);
    return buf;
}

// The count lives in face.references and is shared by all three facets, because their AddRef and
// Release entries forward here.
uint32_t addRef(IUTFramework *p) { return uint32_t(++from(p)->face.references); }
// The last release deletes the framework. Its destructor cancels the wait timer, runs the context
// cleanup and releases the display and the shell.
uint32_t release(IUTFramework *p) {
    UTFramework *f = from(p);
    if (--f->face.references > 0) return uint32_t(f->face.references);
    delete f;
    return 0;
}
// Only the base interface is answered, with the same pointer and one more reference; any other iid
// clears *out and fails.
XRTResult queryInterface(IUTFramework *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid != XRTIID_BASE) {
        *out = nullptr;
        return XRT_ECLASSNOTSUPPORT;
    }
    addRef(p);
    *out = p;
    return XRT_SUCCESS;
}

// The C function and its argument become one closure, and a null name is stored as empty. A step
// added while an item runs goes in front of earlier queued work once that item returns.
XRTResult addStep(IUTFramework *p, UTStepFn fn, void *arg, const char *name) {
    if (!fn) return XRT_EBADPARM;
    UTFramework *f = from(p);
    f->queue.addStep({[fn, arg] { fn(arg); }, text(name)});
    return XRT_SUCCESS;
}

// The third argument is ignored.
void setSuiteName(IUTFramework *p, const char *name, uint32_t) { from(p)->journal().suiteName = text(name); }

// Runs and frees the test context now and marks the journal finished; the queue itself keeps
// going.
void finish(IUTFramework *p) {
    UTFramework *f = from(p);
    f->dropContext();
    f->journal().finished = true;
}

// Groups form a stack and records take the name on top of it; endGroup on an empty stack does
// nothing.
void beginGroup(IUTFramework *p, const char *name) { from(p)->groups.push_back(text(name)); }
void endGroup(IUTFramework *p) {
    UTFramework *f = from(p);
    if (!f->groups.empty()) f->groups.pop_back();
}

// The checks run in order: a null out fails with XRT_ENOOUTPTR; otherwise *out is cleared, size 0
// fails and more than 64 KiB fails. Only then is the previous context cleaned up and replaced by a
// zero-filled block, which is also published in face.context.
XRTResult newTestContext(IUTFramework *p, UTContextCleanupFn cleanup, uint32_t size, void **out) {
    if (!out) return XRT_ENOOUTPTR;
    *out = nullptr;
    if (size == 0) return XRT_EBADPARM;
    if (size > kMaxContextBytes) return XRT_ENOMEMORY;
    UTFramework *f = from(p);
    f->dropContext();
    f->contextBlock.assign(size, 0);
    f->contextCleanup = cleanup;
    f->face.context = f->contextBlock.data();
    *out = f->face.context;
    return XRT_SUCCESS;
}

XRTResult compareImage(IUTFramework *p, const UTRect *rect, const char *reference, const char *name, const char *file,
                       int line) {
    return from(p)->compareImage(rect, reference, name, file, line);
}

const IUTFrameworkVtbl kTable = {addRef, release,    queryInterface, addStep,        setSuiteName,
                                 finish, beginGroup, endGroup,       newTestContext, compareImage};

// The record writer.
uint32_t logAddRef(IUTLog *p) { return addRef(&fromLog(p)->face); }
uint32_t logRelease(IUTLog *p) { return release(&fromLog(p)->face); }
XRTResult logQi(IUTLog *p, XRTIid iid, void **out) { return queryInterface(&fromLog(p)->face, iid, out); }

// Reads at most 16 fields, stopping earlier at UT_FIELD_END. Unknown tags are skipped, and a
// repeated tag keeps its last value. A record without a kind field is rejected and nothing is
// written; a missing description, actual or expected stays empty.
XRTResult writeRecord(IUTLog *p, uint32_t flags, const char *file, int line, const UTField *fields) {
    if (!fields) return XRT_EBADPARM;
    std::string kind, description, actual, expected;
    bool hasKind = false;
    for (size_t i = 0; i < 16 && fields[i].tag != UT_FIELD_END; ++i) {
        const std::string value = text(fields[i].text);
        switch (fields[i].tag) {
        case UT_FIELD_KIND:
            kind = value;
            hasKind = true;
            break;
        case UT_FIELD_DESCRIPTION: description = value; break;
        case UT_FIELD_ACTUAL: actual = value; break;
        case UT_FIELD_EXPECTED: expected = value; break;
        default: break;
        }
    }
    if (!hasKind) return XRT_EBADPARM;
    fromLog(p)->record(flags, kind, description, actual, expected, file, line);
    return XRT_SUCCESS;
}

const IUTLogVtbl kLogTable = {logAddRef, logRelease, logQi, writeRecord};

// The scheduler.
uint32_t schAddRef(IUTScheduler *p) { return addRef(&fromScheduler(p)->face); }
uint32_t schRelease(IUTScheduler *p) { return release(&fromScheduler(p)->face); }
XRTResult schQi(IUTScheduler *p, XRTIid iid, void **out) { return queryInterface(&fromScheduler(p)->face, iid, out); }
// Hooks run in the order added, and each one only when no step is waiting ahead of it; they carry
// no name.
XRTResult addHook(IUTScheduler *p, UTStepFn fn, void *arg) {
    if (!fn) return XRT_EBADPARM;
    fromScheduler(p)->queue.addHook({[fn, arg] { fn(arg); }, {}});
    return XRT_SUCCESS;
}
void schResume(IUTScheduler *p) { fromScheduler(p)->resume(); }
void schWait(IUTScheduler *p) { fromScheduler(p)->wait(); }

const IUTSchedulerVtbl kSchedulerTable = {schAddRef, schRelease, schQi, addHook, schResume, schWait};

} // namespace

IUTFramework *UTFramework::create(Platform &platform, Module *owner) {
    auto *f = new (std::nothrow) UTFramework;
    if (!f) return nullptr;
    f->face = IUTFramework{}; // every slot the steps may read starts null
    f->face.pvt = &kTable;
    f->face.references = 1;
    f->logFacet = {{&kLogTable}, f};
    f->schedulerFacet = {{&kSchedulerTable}, f};
    f->platform = &platform;
    f->owner = owner;
    // The token holds f. Posted pumps and wait timers keep only a weak reference to it and check
    // it before use, and the destructor clears it.
    f->alive = std::make_shared<UTFramework *>(f);
    f->face.log = &f->logFacet.face;
    f->face.scheduler = &f->schedulerFacet.face;
    IShell *shell = owner ? owner->shell() : nullptr;
    if (shell) {
        shell->pvt->AddRef(shell);
        f->face.shell = shell;
    }
    void *display = nullptr;
    // Each framework gets its own display, created on behalf of the owner module.
    if (platform.createInstance(XRTCLSID_DISPLAY, owner, &display) != XRT_SUCCESS || !display) {
        if (f->face.shell) f->face.shell->pvt->Release(f->face.shell);
        delete f;
        return nullptr;
    }
    f->face.display = static_cast<IDisplay *>(display);
    // The journal starts a run only once the framework is fully built.
    f->journal().beginRun();
    return &f->face;
}

// Clearing the token first makes any pump or timer callback that still fires return without
// touching this object.
UTFramework::~UTFramework() {
    *alive = nullptr;
    if (waitTimer) platform->loop().cancelTimer(waitTimer);
    dropContext();
    if (face.display) face.display->pvt->Release(face.display);
    if (face.shell) face.shell->pvt->Release(face.shell);
}

UtJournal &UTFramework::journal() { return UtJournal::of(*platform); }

// Image records have kind IMAGECMP; the label becomes the description and the detail travels last.
void UTFramework::recordImage(uint32_t flags, std::string label, std::string detail, std::string actual,
                              std::string expected, const char *file, int line, std::vector<UtPicture> pictures) {
    record(flags, "IMAGECMP", std::move(label), std::move(actual), std::move(expected), file, line, std::move(pictures),
           std::move(detail));
}

// The group is the innermost open one, or empty when none is open. The time comes from the
// platform loop's clock, and a null file becomes empty.
void UTFramework::record(uint32_t flags, std::string kind, std::string description, std::string actual,
                         std::string expected, const char *file, int line, std::vector<UtPicture> pictures,
                         std::string detail) {
    UtRecord r;
    r.detail = std::move(detail);
    r.flags = flags;
    r.kind = std::move(kind);
    r.group = groups.empty() ? std::string() : groups.back();
    r.description = std::move(description);
    r.actual = std::move(actual);
    r.expected = std::move(expected);
    r.file = text(file);
    r.line = line;
    r.timeMs = platform->loop().now();
    r.pictures = std::move(pictures);
    journal().add(std::move(r));
}

// Cleanup runs only when both a context and a cleanup exist, inside a CallScope for the owner
// module. It is cleared afterwards, so it runs at most once per context, and the block's memory is
// given back.
void UTFramework::dropContext() {
    if (face.context && contextCleanup) {
        CallScope scope(*platform, owner);
        contextCleanup(face.context);
    }
    contextCleanup = nullptr;
    face.context = nullptr;
    contextBlock.clear();
    contextBlock.shrink_to_fit();
}

// At most one pump is posted at a time, and none is posted while waiting or after the queue ran
// out.
void UTFramework::schedulePump() {
    if (pumpQueued || waiting || over) return;
    pumpQueued = true;
    std::weak_ptr<UTFramework *> weak = alive;
    platform->loop().post([weak] {
        auto token = weak.lock();
        if (!token || !*token) return;
        UTFramework *f = *token;
        // The flag is cleared before pump so that pump's own schedulePump can post the next item.
        f->pumpQueued = false;
        f->pump();
    });
}

// Runs one hook or step; the next one is queued behind whatever the item made ready (events,
// signals), so the device keeps running between steps.
void UTFramework::pump() {
    if (waiting || over) return;
    auto item = queue.next();
    // An empty queue ends the run for good: once over is set, no pump or Wait has any effect.
    if (!item) {
        over = true;
        return;
    }
    addRef(&face); // a step may release the last reference of its module's holder
    // Steps that the item adds between beginItem and endItem go in front of earlier work. So a
    // group's registration step has its own steps run before the next group registers.
    queue.beginItem();
    {
        CallScope scope(*platform, owner);
        item->run();
    }
    queue.endItem();
    // If the item called Wait, waiting is set and this posts nothing; the run continues after
    // Resume or the timeout.
    schedulePump();
    // The matching release comes after every use of a member, because it may be the one that
    // deletes this object.
    release(&face);
}

// Ignored before the run has started, after it has ended, or while already waiting. The timer
// fires after settings.waitTimeoutMs; if the run is still waiting then, a record notes the missing
// Resume and the run continues.
void UTFramework::wait() {
    if (!started || over || waiting) return;
    waiting = true;
    std::weak_ptr<UTFramework *> weak = alive;
    waitTimer = platform->loop().addTimer(journal().settings.waitTimeoutMs, [weak] {
        auto token = weak.lock();
        if (!token || !*token) return;
        UTFramework *f = *token;
        // The id is cleared first so that resume does not cancel the timer that is firing.
        f->waitTimer = 0;
        if (!f->waiting) return;
        f->record(0x01, "FRMWRK", "Wait: no Resume in time", "---", "---", "UTFramework", 0, {},
                  "within " + std::to_string(f->journal().settings.waitTimeoutMs) + " ms; the run goes on");
        f->resume();
    });
}

// The first Resume starts the run. Later ones only end a pending Wait, cancelling its timer, and
// do nothing otherwise.
void UTFramework::resume() {
    if (!started) {
        started = true;
        schedulePump();
        return;
    }
    if (!waiting) return;
    waiting = false;
    if (waitTimer) platform->loop().cancelTimer(waitTimer);
    waitTimer = 0;
    schedulePump();
}

XRTResult UTFramework::compareImage(const UTRect *rect, const char *reference, const char *name, const char *file,
                                    int line) {
    // The label is the name, or the reference name when no name is given.
    const std::string label = text(name).empty() ? text(reference) : text(name);
    if (!rect || !reference || !*reference) {
        recordImage(0x01, label, "no rectangle or reference name", "---", "---", file, line);
        return XRT_EBADPARM;
    }
    const std::string refName = reference;
    // Refusing slashes, backslashes and ".." keeps every file this call reads or writes directly
    // inside the reference and output directories.
    if (refName.find('/') != std::string::npos || refName.find('\\') != std::string::npos ||
        refName.find("..") != std::string::npos) {
        recordImage(0x01, label, "a reference name is a plain name", "---", "---", file, line);
        return XRT_EBADPARM;
    }
    const Screen &screen = platform->screen();
    // The rectangle is clipped to the screen. For example, x -10 with dx 50 on a 176-pixel screen
    // captures columns 0 to 39, while the record still shows the rectangle as given.
    const int x0 = std::max(0, int(rect->x)), y0 = std::max(0, int(rect->y));
    const int x1 = std::min(screen.width(), rect->x + rect->dx), y1 = std::min(screen.height(), rect->y + rect->dy);
    const std::string actualRect = rectText(rect->x, rect->y, rect->dx, rect->dy);
    if (x1 <= x0 || y1 <= y0) {
        recordImage(0x01, label, "the rectangle lies off the screen", actualRect, "---", file, line);
        return XRT_EBADPARM;
    }
    Picture actual;
    actual.width = x1 - x0;
    actual.height = y1 - y0;
    // Rows are taken top to bottom, matching Picture's row-after-row layout.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) actual.pixels.push_back(screen.pixel(x, y));

    UtJournal &j = journal();
    // The settings' directories win; otherwise the module's directory is used, or the file root
    // when there is no owner.
    const std::filesystem::path moduleDir = owner ? owner->directory() : platform->files().root();
    const auto refDir = j.settings.referenceDir.value_or(moduleDir / "references");
    const auto outDir = j.settings.outputDir.value_or(moduleDir / "utresults");
    const auto refPath = refDir / (refName + ".png");
    std::string error;
    // In update mode the capture becomes the reference without any comparison, and the record uses
    // flags 0x04.
    if (j.settings.updateReferences) {
        if (!writePng(refPath, actual, error)) {
            recordImage(0x01, label, error, actualRect, actualRect, file, line);
            return XRT_EFAILED;
        }
        j.picturesWritten.push_back(refPath);
        recordImage(0x04, label, "reference written to " + refPath.string(), actualRect, actualRect, file, line);
        return XRT_SUCCESS;
    }
    // When the reference is missing or unreadable, the actual picture is saved without checking
    // the write; it is listed only if the write succeeded.
    auto expected = readPng(refPath, error);
    if (!expected) {
        const auto actualPath = outDir / (refName + ".actual.png");
        std::string ignored;
        std::vector<UtPicture> pictures;
        if (writePng(actualPath, actual, ignored)) {
            j.picturesWritten.push_back(actualPath);
            pictures.push_back({"actual", actualPath});
        }
        recordImage(0x01, label, "no reference image (" + error + "); actual picture " + actualPath.string(),
                    actualRect, "---", file, line, std::move(pictures));
        return XRT_EFAILED;
    }
    // The expected rectangle uses the given origin with the reference's size.
    const std::string expectedRect = rectText(rect->x, rect->y, expected->width, expected->height);
    const Comparison c = compare(actual, *expected);
    if (c.matches()) {
        record(0, "IMAGECMP", label, actualRect, expectedRect, file, line);
        return XRT_SUCCESS;
    }
    const auto actualPath = outDir / (refName + ".actual.png");
    const auto diffPath = outDir / (refName + ".diff.png");
    std::string why;
    // The expected picture is always listed, while actual and difference are listed only when
    // written; their write errors go unreported.
    std::vector<UtPicture> pictures = {{"expected", refPath}};
    if (writePng(actualPath, actual, why)) {
        j.picturesWritten.push_back(actualPath);
        pictures.push_back({"actual", actualPath});
    }
    if (writePng(diffPath, c.difference, why)) {
        j.picturesWritten.push_back(diffPath);
        pictures.push_back({"difference", diffPath});
    }
    // For example, "12 of 1200 pixels differ"; when the sizes differ, no count is given.
    const std::string detail =
        c.sameSize ? std::to_string(c.differing) + " of " + std::to_string(actual.pixels.size()) + " pixels differ"
                   : std::string("the sizes differ");
    recordImage(0x01, label, detail + "; actual " + actualPath.string() + ", difference " + diffPath.string(),
                actualRect, expectedRect, file, line, std::move(pictures));
    return XRT_EFAILED;
}

} // namespace moss::ut
