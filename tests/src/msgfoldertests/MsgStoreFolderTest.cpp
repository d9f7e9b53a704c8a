// msgfoldertests' cases against the message store and its record-store view, the clean-up walk,
// the change signals and the suite's logging.
#include "MsgFolderTest.h"

#include <mod/ModImports.h>
#include <mod/ModString.h>
#include <xrt/ISignal.h>

#include <stdarg.h>

#define LOG_LINE   512
#define TRACE_LINE 256
#define WHERE_SIZE 48
#define ID_LIST    10

/* ---- logging ------------------------------------------------------------------------------- */

namespace {

// "MsgStoreFolderTest:<line>": the place a message names.
struct Where {
    char text[WHERE_SIZE];
    // The text is cut to fit `WHERE_SIZE` bytes, including the terminator.
    explicit Where(int line)
    {
        mod_snprintf(text, sizeof text, "%s:%d", MSGFOLDER_SOURCE, line);
    }
};

} // namespace

// The temporary `Where` lives until the end of the full expression, so its text stays valid for
// the call that receives it.
#define HERE (Where(__LINE__).text)

// Output is cut to `LOG_LINE` - 1 characters. Without a harness the message is dropped.
void MsgFolder_Log(MsgFolderTest *t, const char *format, ...)
{
    char line[LOG_LINE];
    va_list args;
    va_start(args, format);
    mod_vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (t->harness) IRdxHarness_LogLine(t->harness, line);
}

// Writes only to debug output and needs no module, so setup and teardown can use it whatever state
// the harness is in.
void MsgFolder_Trace(int line, const char *format, ...)
{
    char text[TRACE_LINE];
    va_list args;
    va_start(args, format);
    mod_vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dbg_Message(text, 2, MSGFOLDER_SOURCE, line);
}

// Marks the running case failed and sends the full text to the harness. The copy sent to debug
// output is cut to `TRACE_LINE` bytes.
void MsgFolder_Fail(MsgFolderTest *t, int line, const char *format, ...)
{
    char text[LOG_LINE];
    va_list args;
    va_start(args, format);
    mod_vsnprintf(text, sizeof text, format, args);
    va_end(args);
    t->failed = 1;
    if (t->harness) IRdxHarness_LogLine(t->harness, text);
    char trace[TRACE_LINE];
    mod_strlcpy(trace, text, sizeof trace);
    dbg_Message(trace, 2, MSGFOLDER_SOURCE, line);
}

// The harness line adds the source position; the shorter debug line leaves it out because
// `dbg_Message` is given the line anyway.
void MsgFolder_FailErr(MsgFolderTest *t, int line, const char *what, XRTResult err)
{
    t->failed = 1;
    char text[LOG_LINE];
    mod_snprintf(text, sizeof text, "%s failed; nErr=0x%X -- %s:%d", what, (unsigned)err, MSGFOLDER_SOURCE, line);
    if (t->harness) IRdxHarness_LogLine(t->harness, text);
    char trace[TRACE_LINE];
    mod_snprintf(trace, sizeof trace, "%s failed; nErr=0x%X", what, (unsigned)err);
    dbg_Message(trace, 2, MSGFOLDER_SOURCE, line);
}

// Both macros expect a local `t` in the calling scope.
#define FAIL(...)           MsgFolder_Fail(t, __LINE__, __VA_ARGS__)
#define FAIL_ERR(what, err) MsgFolder_FailErr(t, __LINE__, (what), (err))

namespace {

MsgFolderTest *self(IRdxTestModule *m)
{
    return (MsgFolderTest *)m;
}

void endCase(MsgFolderTest *t)
{
    // The harness is told 1 when the case failed and 0 otherwise.
    if (t->harness) IRdxHarness_EndCase(t->harness, t->failed ? 1 : 0);
}

/* ---- store helpers ------------------------------------------------------------------------- */

// The IDs of a folder's messages or subfolders, allocated through the environment.
XRTResult listFolder(MsgFolderTest *t, uint32_t folder, int wantFolders, uint32_t **ids, int32_t *count)
{
    *ids = 0;
    *count = 0;
    // The first call passes no buffers and only asks for a count; `wantFolders` chooses which
    // argument group of `ListFolder` receives it. A count of zero returns at once, leaving `*ids`
    // null and `*count` 0.
    int32_t n = 0;
    XRTResult err = wantFolders ? IMessageStore_ListFolder(t->store, folder, 0, 0, 0, 0, 0, &n)
                                : IMessageStore_ListFolder(t->store, folder, 0, 0, &n, 0, 0, 0);
    if (err || n == 0) return err;
    // One `uint32_t` per ID, so for example `n` = 3 asks for 12 bytes.
    if ((err = MOD_REALLOC(t->env, n * (int32_t)sizeof(uint32_t), ids))) return err;
    err = wantFolders ? IMessageStore_ListFolder(t->store, folder, 0, 0, 0, *ids, n, count)
                      : IMessageStore_ListFolder(t->store, folder, *ids, n, count, 0, 0, 0);
    if (err) MOD_FREE(t->env, *ids);
    return err;
}

// A folder's attribute text (environment block) and its subfolder and message counts.
XRTResult folderInfo(MsgFolderTest *t, uint32_t id, char **attributes, int32_t *subfolders, int32_t *messages)
{
    *attributes = 0;
    // The first call passes no buffer, so it may answer `XRT_EBUFFERTOOSMALL` or success. Either
    // way `needed` must be positive, otherwise the result is `XRT_EFAILED`.
    int32_t needed = 0, subs = 0, msgs = 0;
    XRTResult err = IMessageStore_GetFolderInfo(t->store, id, 0, 0, &subs, &msgs, 0, 0, &needed);
    if (err != XRT_EBUFFERTOOSMALL && err) return err;
    if (needed <= 0) return XRT_EFAILED;
    if ((err = MOD_REALLOC(t->env, needed, attributes))) return err;
    err = IMessageStore_GetFolderInfo(t->store, id, 0, 0, &subs, &msgs, *attributes, needed, &needed);
    if (err) MOD_FREE(t->env, *attributes);
    // The counts come from the second call and are written only to outputs the caller asked for.
    if (subfolders) *subfolders = subs;
    if (messages) *messages = msgs;
    return err;
}

// A record's text through the record-store view (environment block).
XRTResult getRecord(MsgFolderTest *t, uint32_t id, char **text)
{
    *text = 0;
    int32_t needed = 0;
    XRTResult err = IRecordStore_GetRecord(t->records, id, 0, 0, 0, &needed);
    // Here the first call has to answer `XRT_EBUFFERTOOSMALL`. Success without a buffer counts as
    // `XRT_EFAILED`, so a deleted record can never look readable.
    if (err != XRT_EBUFFERTOOSMALL) return err ? err : XRT_EFAILED;
    if ((err = MOD_REALLOC(t->env, needed, text))) return err;
    err = IRecordStore_GetRecord(t->records, id, 0, *text, needed, &needed);
    if (err) MOD_FREE(t->env, *text);
    return err;
}

// Whether `stored`, unprotected, holds the fields of `expected`. 0 when it does.
XRTResult verify(MsgFolderTest *t, const char *stored, const char *expected)
{
    char *plain = 0;
    // Stored text is unprotected before it is compared, and the plain copy is freed whatever the
    // comparison says.
    XRTResult err = MsgFolder_Unprotect(t->env, t->webutil, stored, &plain);
    if (err) return err;
    err = MsgFolder_Compare(t->env, t->webutil, plain, expected);
    MOD_FREE(t->env, plain);
    return err;
}

XRTResult verifyFolder(MsgFolderTest *t, uint32_t id, const char *expected)
{
    char *attributes = 0;
    // Returns 0 only when the folder can be read and its fields match.
    XRTResult err = folderInfo(t, id, &attributes, 0, 0);
    if (err) return err;
    err = verify(t, attributes, expected);
    MOD_FREE(t->env, attributes);
    return err;
}

XRTResult verifyRecord(MsgFolderTest *t, uint32_t id, const char *expected)
{
    char *text = 0;
    // Returns 0 only when the record can be read through the record-store view and its fields
    // match.
    XRTResult err = getRecord(t, id, &text);
    if (err) return err;
    err = verify(t, text, expected);
    MOD_FREE(t->env, text);
    return err;
}

/* ---- the clean-up walk --------------------------------------------------------------------- */

XRTResult removeMessages(MsgFolderTest *t, uint32_t folder)
{
    uint32_t *ids = 0;
    int32_t count = 0;
    // Each message is read, unprotected, written back unprotected and only then deleted. The loop
    // stops at the first error, and that error is returned.
    XRTResult err = listFolder(t, folder, 0, &ids, &count);
    for (int32_t i = 0; !err && i < count; ++i) {
        int32_t needed = 0;
        char *attributes = 0;
        err = IMessageStore_GetMessageAttributes(t->store, ids[i], 0, 0, &needed);
        // Sizes the buffer from the first call. A zero or negative size becomes `XRT_EFAILED`.
        if (err == XRT_EBUFFERTOOSMALL) err = needed > 0 ? MOD_REALLOC(t->env, needed, &attributes) : XRT_EFAILED;
        if (!err) err = IMessageStore_GetMessageAttributes(t->store, ids[i], attributes, needed, &needed);
        char *plain = 0;
        if (!err) {
            err = MsgFolder_Unprotect(t->env, t->webutil, attributes, &plain);
            if (err)
                MsgFolder_Trace(__LINE__, "Reconstructed unprotected Message %d Failed with Err : %d -- %s",
                                (int)ids[i], (int)err, attributes);
        }
        if (!err) {
            err = IMessageStore_UpdateMessage(t->store, ids[i], plain);
            if (err) MsgFolder_Trace(__LINE__, "Update Message %d unsuccessful with Err : %d ", (int)ids[i], (int)err);
        }
        if (!err) {
            err = IMessageStore_DeleteMessage(t->store, ids[i]);
            if (err) MsgFolder_Trace(__LINE__, "Delete Message %d Failed with Error %d ", (int)ids[i], (int)err);
        }
        // Both blocks are freed on every pass, so a failure part way through leaks nothing for
        // that message.
        if (plain) MOD_FREE(t->env, plain);
        if (attributes) MOD_FREE(t->env, attributes);
    }
    if (ids) MOD_FREE(t->env, ids);
    return err;
}

// One folder of the walk: its subfolders and the next one to empty.
struct WalkFrame {
    // The folder this frame empties.
    uint32_t folder;
    // Subfolder IDs listed after the folder's messages were removed, in an environment block.
    uint32_t *children;
    // The number of entries in `children`.
    int32_t count;
    // Index of the next child to enter; once it reaches `count`, the frame is finished.
    int32_t next;
};

// Empties `folder`'s messages and lists its subfolders onto the walk's stack.
XRTResult enterFolder(MsgFolderTest *t, uint32_t folder, WalkFrame **stack, int32_t *depth, int32_t *capacity)
{
    // Grows the stack by doubling from 16 frames: 16, 32, 64 and so on. Because the block may
    // move, callers must not keep frame pointers across a call.
    if (*depth == *capacity) {
        int32_t grown = *capacity ? *capacity * 2 : 16;
        XRTResult err = MOD_REALLOC(t->env, grown * (int32_t)sizeof(WalkFrame), stack);
        if (err) return err;
        *capacity = grown;
    }
    WalkFrame *frame = *stack + *depth;
    frame->folder = folder;
    frame->children = 0;
    frame->count = 0;
    frame->next = 0;
    // Messages go first, so `children` records the subfolders as they stand after this folder was
    // emptied.
    XRTResult err = removeMessages(t, folder);
    if (!err) err = listFolder(t, folder, 1, &frame->children, &frame->count);
    // On failure the frame is not counted, so `depth` covers only complete frames.
    if (err) {
        if (frame->children) MOD_FREE(t->env, frame->children);
        return err;
    }
    ++*depth;
    return XRT_SUCCESS;
}

// Empties `folder` and removes every folder below it, however deep the folders nest: the walk
// keeps its own stack of folders instead of recursing.
XRTResult removeFolderContents(MsgFolderTest *t, uint32_t folder)
{
    // Works depth first, for example on folder 1 with child 9 and grandchild 12: enter 1, enter 9,
    // enter 12, pop 12 and delete it, pop 9 and delete it, then pop 1.
    WalkFrame *stack = 0;
    int32_t depth = 0, capacity = 0;
    XRTResult err = enterFolder(t, folder, &stack, &depth, &capacity);
    while (!err && depth > 0) {
        // `top` is worked out again on each pass because `enterFolder` may have moved the stack.
        WalkFrame *top = stack + depth - 1;
        if (top->next < top->count) {
            uint32_t child = top->children[top->next];
            err = enterFolder(t, child, &stack, &depth, &capacity);
            if (err) MsgFolder_Trace(__LINE__, "Recursion with Folder %d ", (int)child);
            continue;
        }
        // Everything below `top` is gone: the folder itself goes next (the default folders stay).
        uint32_t done = top->folder;
        if (top->children) MOD_FREE(t->env, top->children);
        --depth;
        // Popping the starting frame ends the walk, so the starting folder itself is never
        // deleted, only emptied.
        if (depth == 0) break;
        // The parent moves past this child before the delete, so a failed delete does not revisit
        // it.
        ++stack[depth - 1].next;
        // Default folders are emptied like any other folder but are skipped here only through this
        // numeric bound.
        if (done <= PIM_FOLDER_DRAFTS) continue;
        err = IMessageStore_DeleteFolder(t->store, done);
        if (err)
            MsgFolder_Trace(__LINE__, "Delete folder failed for Folder %d with Error %d", (int)done, (int)err);
        else
            MsgFolder_Trace(__LINE__, " Folder %d Deleted", (int)done);
    }
    // After an error, the children lists of frames still on the stack are freed here.
    while (depth > 0) {
        --depth;
        if (stack[depth].children) MOD_FREE(t->env, stack[depth].children);
    }
    if (stack) MOD_FREE(t->env, stack);
    return err;
}

} // namespace

XRTResult MsgFolderTest_RemoveAll(MsgFolderTest *t)
{
    // `webutil` is needed because each message is unprotected before it is deleted.
    if (!t->store || !t->webutil) return XRT_EFAILED;
    return removeFolderContents(t, PIM_FOLDER_ROOT);
}

namespace {

// Every case but OnChange starts from an empty store.
int cleanUp(MsgFolderTest *t)
{
    // Returns 1 only when the store was emptied; a failure is already recorded against the case.
    XRTResult err = MsgFolderTest_RemoveAll(t);
    if (err) FAIL_ERR("Remove All Records", err);
    return err == XRT_SUCCESS;
}

/* ---- change signals ------------------------------------------------------------------------ */

const char *const kSignalTexts[MSGFOLDER_KINDS] = {"OnAddedCB Hit",     "OnDeletedCB Hit",  "OnUpdatedCB Hit",
                                                   "OnCommittedCB Hit", "OnWritableCB Hit", "OnReadablCB Hit"};

void onSignal(MsgFolderTest *t, int kind)
{
    // `kind` runs from 0 to `MSGFOLDER_KINDS` - 1 and indexes both `kSignalTexts` and
    // `signalCtls`. The control is enabled again each time its signal fires.
    MsgFolder_Trace(__LINE__, "%s", kSignalTexts[kind]);
    if (!t->signalCtls[kind]) return;
    XRTResult err = ISignalCtl_Enable(t->signalCtls[kind]);
    if (err) MsgFolder_Trace(__LINE__, "Failed to reenable signal with nErr : %d", (int)err);
}

void onAdded(void *c)
{
    // Each handler passes a fixed kind that matches its position in `kSignalHandlers`.
    onSignal((MsgFolderTest *)c, 0);
}
void onDeleted(void *c)
{
    onSignal((MsgFolderTest *)c, 1);
}
void onUpdated(void *c)
{
    onSignal((MsgFolderTest *)c, 2);
}
void onCommitted(void *c)
{
    onSignal((MsgFolderTest *)c, 3);
}
void onWritable(void *c)
{
    onSignal((MsgFolderTest *)c, 4);
}
void onReadable(void *c)
{
    onSignal((MsgFolderTest *)c, 5);
}
const XRTSignalFn kSignalHandlers[MSGFOLDER_KINDS] = {onAdded,     onDeleted,  onUpdated,
                                                      onCommitted, onWritable, onReadable};

// Only creates and registers one signal per kind and leaves the store untouched. The controls and
// registrations stay in `t` until teardown or the next run, and the local signal reference is
// dropped once it is registered.
void caseOnChange(IRdxTestModule *m)
{
    MsgFolderTest *t = self(m);
    t->failed = 0;
    ISignalCBFactory *factory = 0;
    XRTResult err = HostEnvironment_CreateInstance(t->env, XRTCLSID_SIGNALCBFACTORY, &factory);
    if (err) FAIL("Failed to Create SignalCtl with %d", (int)err);
    for (int k = 0; !err && k < MSGFOLDER_KINDS; ++k) {
        ISignal *signal = 0;
        ISignalCtl *ctl = 0;
        err = ISignalCBFactory_CreateSignal(factory, kSignalHandlers[k], t, &signal, &ctl);
        if (err) {
            FAIL("Failed to Create SignalCtl with %d", (int)err);
            break;
        }
        // Any registration and control from an earlier run are released first, and the old control
        // is detached, so each slot holds one live pair.
        XRT_RELEASEIF(t->registrations[k]);
        if (t->signalCtls[k]) {
            ISignalCtl_Detach(t->signalCtls[k]);
            XRT_RELEASEIF(t->signalCtls[k]);
        }
        t->signalCtls[k] = ctl;
        // The store numbers the kinds from 1, so slot `k` registers kind `k` + 1.
        XRTResult reg = IRecordStore_RegisterSignal(t->records, signal, k + 1, &t->registrations[k]);
        if (reg) FAIL("Failed to Register Signal %d with nErr : %d", k + 1, (int)reg);
        ISignal_Release(signal);
    }
    XRT_RELEASEIF(factory);
    endCase(t);
}

/* ---- AddDeleteFolder and UpdateFolder ------------------------------------------------------ */

struct FolderRow {
    // The attribute string passed to AddFolder.
    const char *added;
    // The fields expected after reading back and unprotecting. In these rows a `PROTECTED` or bare
    // `flags` becomes `flags=;` and the last field gets a trailing `;`.
    const char *expected;
};

const FolderRow kAddDeleteValid[] = {
    {"flags=PROTECTED;name=FolderADF11;parentID=1;", "flags=;name=FolderADF11;parentID=1;"},
    {"name=FolderADF21;flags=PROTECTED;parentID=2;", "name=FolderADF21;flags=;parentID=2;"},
    {"name=FolderADF31;parentID=3;flags=PROTECTED;", "name=FolderADF31;parentID=3;flags=;"},
    {"name=FolderADF41;parentID=4;flags=", "name=FolderADF41;parentID=4;flags=;"},
    {"flags=;name=FolderADF12;parentID=1;", "flags=;name=FolderADF12;parentID=1;"},
    {"flags=;parentID=2;name=FolderADF22;", "flags=;parentID=2;name=FolderADF22;"},
    {"name=FolderADF32;parentID=3;flags;", "name=FolderADF32;parentID=3;flags=;"},
    {"name=FolderADF42;flags;parentID=4;", "name=FolderADF42;flags=;parentID=4;"},
    {"flags;name=FolderADF13;parentID=1;", "flags=;name=FolderADF13;parentID=1;"},
};

// Each string must be refused: an unknown or empty parent, an empty name, malformed or repeated
// pairs, the default folder names, or too little text to parse.
const char *const kAddDeleteInvalid[] = {
    "name=FolderADF1001;parentID=100;flags=PROTECTED",
    "name=FolderADF1;parentID=;flags=PROTECTED",
    "name=;parentID=1;flags=PROTECTED",
    "name=FolderADF12;parentI;flags=PROTECTE",
    "name=FolderADF23;parentID=2;PROTECTED=flags",
    "name=FolderADF33;parentID=3;flagsPROTECTED",
    "name=FolderADF43;parentID=4;flags=PROTECTED;flags=PROTECTED;parentID=1",
    "name=FolderADF01;parentID=0;",
    "name=INBOX;parentID=1;flags=PROTECTED;",
    "name=DRAFTS;parentID=1;flags=PROTECTED;",
    "name=SENT;parentID=1;flags=PROTECTED;",
    "name=ROOT;parentID=1;flags=PROTECTED;",
    "name=INBOX;parentID=1;flags=;",
    "name=DRAFTS;parentID=1;flags=;",
    "name=SENT;parentID=1;flags=;",
    "name=ROOT;parentID=1;flags=;",
    "name=FolderADF14;parentID=1;",
    "name=FolderADF15;;;",
    ";;;",
    "name",
    "=",
    ";=;",
    "parentID",
    "flags",
    "flag",
    "name=",
    "parentID=",
    "name=;parentID=",
    "name=;parentID=;",
};

// Works only on real arrays, not on pointers.
#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))

// Adds and checks each valid row, deletes what was added and confirms each is gone, then expects
// every invalid string to be refused. An unsupported AddFolder skips the invalid strings and does
// not fail the case.
void caseAddDeleteFolder(IRdxTestModule *m)
{
    MsgFolderTest *t = self(m);
    t->failed = 0;
    uint32_t ids[COUNT_OF(kAddDeleteValid)] = {0};
    int added = 0;
    int unsupported = 0;
    if (!cleanUp(t)) {
        endCase(t);
        return;
    }
    for (int i = 0; i < COUNT_OF(kAddDeleteValid); ++i) {
        XRTResult err = pim_IMessageStore_AddFolder(t->store, kAddDeleteValid[i].added, &ids[i]);
        if (err == XRT_EUNSUPPORTED) {
            MsgFolder_Log(t, "pim_IMessageStore_AddFolder is UNSUPPORTED");
            unsupported = 1;
            break;
        }
        if (err) {
            FAIL("Adding Folder %d with Attr %s failed -- %s ", i, kAddDeleteValid[i].added, HERE);
            ids[i] = 0;
            continue;
        }
        // `added` ends one past the last row that succeeded. Rows that failed keep ID 0 and the
        // delete loop skips them.
        added = i + 1;
        if (verifyFolder(t, ids[i], kAddDeleteValid[i].expected))
            FAIL("Verifying Folder %d with Attr %s failed -- %s ", (int)ids[i], kAddDeleteValid[i].added, HERE);
    }
    for (int i = 0; i < added; ++i) {
        if (!ids[i]) continue;
        if (IMessageStore_DeleteFolder(t->store, ids[i])) {
            FAIL("Deleteing Folder with ID %d failed -- %s ", (int)ids[i], HERE);
            continue;
        }
        char *attributes = 0;
        // A successful read after the delete means the folder is still present.
        if (folderInfo(t, ids[i], &attributes, 0, 0) == XRT_SUCCESS) {
            FAIL("Deleted Folder %d with attr %s still Present -- %s ", (int)ids[i], attributes, HERE);
            MOD_FREE(t->env, attributes);
        }
    }
    for (int i = 0; !unsupported && i < COUNT_OF(kAddDeleteInvalid); ++i) {
        uint32_t id = 0;
        if (pim_IMessageStore_AddFolder(t->store, kAddDeleteInvalid[i], &id) == XRT_SUCCESS) {
            FAIL("Adding Folder %d InValid Attr String %s was successful -- %s ", (int)id, kAddDeleteInvalid[i], HERE);
            // A folder added by mistake is deleted again so that later cases start from an empty
            // store.
            IMessageStore_DeleteFolder(t->store, id);
        }
    }
    endCase(t);
}

struct UpdateRow {
    // The attribute string the folder is created with.
    const char *added;
    // The attribute string passed to UpdateFolder.
    const char *update;
    // The fields expected after reading back and unprotecting.
    const char *expected;
};

const UpdateRow kUpdateValid[] = {
    {"flags=PROTECTED;name=FolderUF11;parentID=1;", "name=FolderUF21;flags=PROTECTED;parentID=2;",
     "name=FolderUF21;flags=;parentID=2;"},
    {"flags=PROTECTED;name=FolderUF31;parentID=3;", "name=FolderUF11;flags=PROTECTED;parentID=1;",
     "name=FolderUF11;flags=;parentID=1;"},
    {"name=FolderUF41;parentID=4;flags=PROTECTED;",
     "name=FolderUF12;parentID=1;flags=", "name=FolderUF12;parentID=1;flags=;"},
    {"flags=;name=FolderUF22;parentID=2;", "flags=;parentID=2;name=FolderUF22;", "flags=;parentID=2;name=FolderUF22;"},
    {"name=FolderUF32;parentID=3;flags=PROTECTED", "name=FolderUF42;parentID=4;flags;",
     "name=FolderUF42;parentID=4;flags=;"},
    {"name=FolderUF13;flags;parentID=1;", "flags;name=FolderUF23;parentID=2;", "flags=;name=FolderUF23;parentID=2;"},
};

// An invalid update: on default folder `folder` (1 to 4), or on a folder made from `added`.
struct InvalidUpdateRow {
    // A default folder ID, used when `added` is null; otherwise it is replaced by the ID of the
    // new folder.
    uint32_t folder;
    // The attribute string for a folder made only for this row, or null to use a default folder.
    const char *added;
    // The update string that UpdateFolder must refuse.
    const char *update;
};

const InvalidUpdateRow kUpdateInvalid[] = {
    {1, 0, "name=ROOT1;parentID=1;"},
    {2, 0, "name=INBOX1;parentID=1;"},
    {3, 0, "name=SENT2;parentID=1;"},
    {4, 0, "parentID=2;flags=PROTECTED;name=DRAFTS"},
    {0, "flags=PROTECTED;name=FolderUF24;parentID=2;", "name=FolderUF24;parentID=100;flags=PROTECTED"},
    {0, "name=FolderUF33;parentID=3;flags=PROTECTED;", "name=FolderUF33;parentID=;flags=PROTECTED"},
    {0, "flags=;name=FolderUF43;parentID=4;", "name=FolderUF43;parentI;flags=PROTECTE"},
    {0, "name=FolderUF14;parentID=1;flags=PROTECTED;", "namely=FolderUF2;parentID=2;flags;"},
    {0, "flags=PROTECTED;name=FolderUF44;parentID=4;", ""},
};

// Each valid row goes through add, update, verify, delete and a check that the folder is gone. An
// unsupported AddFolder ends the whole case at once without marking it failed.
void caseUpdateFolder(IRdxTestModule *m)
{
    MsgFolderTest *t = self(m);
    t->failed = 0;
    if (!cleanUp(t)) {
        endCase(t);
        return;
    }
    for (int i = 0; i < COUNT_OF(kUpdateValid); ++i) {
        uint32_t id = 0;
        XRTResult err = pim_IMessageStore_AddFolder(t->store, kUpdateValid[i].added, &id);
        if (err == XRT_EUNSUPPORTED) {
            MsgFolder_Log(t, "pim_IMessageStore_AddFolder is UNSUPPORTED");
            endCase(t);
            return;
        }
        if (err) {
            FAIL("Adding folder with valid Attr String %s failed -- %s ", kUpdateValid[i].added, HERE);
            continue;
        }
        if (IMessageStore_UpdateFolder(t->store, id, kUpdateValid[i].update))
            FAIL("Updating folder with valid Attr String %s failed -- %s ", kUpdateValid[i].update, HERE);
        else if (verifyFolder(t, id, kUpdateValid[i].expected))
            FAIL("Verifying folder after update with valid Attr String %s failed -- %s ", kUpdateValid[i].update, HERE);
        if (IMessageStore_DeleteFolder(t->store, id)) {
            FAIL("Deleting Folder with ID %d failed -- %s ", (int)id, HERE);
            continue;
        }
        char *attributes = 0;
        if (folderInfo(t, id, &attributes, 0, 0) == XRT_SUCCESS) {
            FAIL("Deleted Folder %d with attr %s still Present -- %s ", (int)id, attributes, HERE);
            MOD_FREE(t->env, attributes);
        }
    }
    for (int i = 0; i < COUNT_OF(kUpdateInvalid); ++i) {
        // Default folders are updated in place and never deleted; only folders this loop adds are
        // removed again.
        uint32_t id = kUpdateInvalid[i].folder;
        if (kUpdateInvalid[i].added) {
            if (pim_IMessageStore_AddFolder(t->store, kUpdateInvalid[i].added, &id)) {
                FAIL("Adding folder with valid Attr String %s failed -- %s ", kUpdateInvalid[i].added, HERE);
                continue;
            }
        }
        if (IMessageStore_UpdateFolder(t->store, id, kUpdateInvalid[i].update) == XRT_SUCCESS)
            FAIL("Updating folder with invalid Attr String %s passed -- %s ", kUpdateInvalid[i].update, HERE);
        if (kUpdateInvalid[i].added && IMessageStore_DeleteFolder(t->store, id))
            FAIL("Deleting Folder with ID %d failed -- %s ", (int)id, HERE);
    }
    endCase(t);
}

/* ---- AddGetRecord and GetRecordfromFolder -------------------------------------------------- */

// The parameter record for a folder entry (environment block, freed by the caller).
XRTResult constructParam(MsgFolderTest *t, const char *text, PimRecordParam **param)
{
    *param = 0;
    // `text` is stored as a pointer, so the string must outlive the parameter block. Both callers
    // free the block right after their single store call.
    XRTResult err = MOD_REALLOC(t->env, (int32_t)sizeof(PimRecordParam), param);
    if (err) return err;
    (*param)->kind = PIM_RECORD_FOLDER;
    (*param)->text = text;
    return XRT_SUCCESS;
}

XRTResult addRecord(MsgFolderTest *t, const char *text, uint32_t *id)
{
    PimRecordParam *param = 0;
    XRTResult err = constructParam(t, text, &param);
    if (err) {
        FAIL_ERR("Construct Param", err);
        return err;
    }
    // The block is freed whatever the result.
    err = pim_IRecordStore_AddRecord(t->records, param, id);
    MOD_FREE(t->env, param);
    return err;
}

XRTResult updateRecord(MsgFolderTest *t, uint32_t id, const char *text)
{
    PimRecordParam *param = 0;
    XRTResult err = constructParam(t, text, &param);
    if (err) {
        FAIL_ERR("Construct Param", err);
        return err;
    }
    // The block is freed whatever the result.
    err = IRecordStore_UpdateRecord(t->records, id, param);
    MOD_FREE(t->env, param);
    return err;
}

// Adds folders through the record-store view, reads them back, then removes them there and expects
// reads of the removed IDs to fail. An unsupported AddRecord ends the case without marking it
// failed.
void caseAddGetRecord(IRdxTestModule *m)
{
    MsgFolderTest *t = self(m);
    static const char *const texts[] = {"flags=;name=FolderRec21;parentID=2;", "flags=;name=FolderRec31;parentID=3;"};
    uint32_t ids[2] = {0, 0};
    t->failed = 0;
    if (!cleanUp(t)) {
        endCase(t);
        return;
    }
    for (int i = 0; i < 2; ++i) {
        XRTResult err = addRecord(t, texts[i], &ids[i]);
        if (err == XRT_EUNSUPPORTED) {
            MsgFolder_Log(t, "pim_IRecordStore_AddRecord for Folders is UNSUPPORTED");
            endCase(t);
            return;
        }
        if (err) {
            FAIL("Add Record %s Failed with Err : %d ", texts[i], (int)err);
            ids[i] = 0;
            continue;
        }
        err = verifyRecord(t, ids[i], texts[i]);
        if (err) {
            FAIL_ERR("Verifying Folder Record", err);
            FAIL("Verifying Folder %d with Attr %s after GetRecord failed -- %s ", (int)ids[i], texts[i], HERE);
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (!ids[i]) continue;
        XRTResult err = IRecordStore_RemoveRecord(t->records, ids[i]);
        if (err) {
            FAIL("Delete Record %d  failed with err %d-- %s ", (int)ids[i], (int)err, HERE);
            continue;
        }
        char *text = 0;
        err = getRecord(t, ids[i], &text);
        if (err == XRT_SUCCESS) {
            FAIL("FAIL:Deleted Record %d  found with with err %d-- %s ", (int)ids[i], (int)err, HERE);
            MOD_FREE(t->env, text);
        }
    }
    endCase(t);
}

// A folder added through the message store must read back with the same fields through both the
// folder view and the record view.
void caseGetRecordfromFolder(IRdxTestModule *m)
{
    MsgFolderTest *t = self(m);
    static const char *const texts[] = {"flags=;name=FolderFoldRec21;parentID=2;",
                                        "flags=;name=FolderFoldRecF31;parentID=3;"};
    uint32_t ids[2] = {0, 0};
    t->failed = 0;
    if (!cleanUp(t)) {
        endCase(t);
        return;
    }
    for (int i = 0; i < 2; ++i) {
        XRTResult err = pim_IMessageStore_AddFolder(t->store, texts[i], &ids[i]);
        if (err == XRT_EUNSUPPORTED) {
            MsgFolder_Log(t, "pim_IMessageStore_AddFolder is UNSUPPORTED");
            endCase(t);
            return;
        }
        if (err) {
            FAIL("Adding Folder %d with Attr %s failed -- %s ", i, texts[i], HERE);
            ids[i] = 0;
            continue;
        }
        if (verifyFolder(t, ids[i], texts[i]))
            FAIL("Verifying Folder %d with Attr %s  -- %s ", (int)ids[i], texts[i], HERE);
        err = verifyRecord(t, ids[i], texts[i]);
        if (err) FAIL_ERR("Verifying Folder Record", err);
    }
    for (int i = 0; i < 2; ++i)
        if (ids[i] && IMessageStore_DeleteFolder(t->store, ids[i]))
            FAIL("Deleting Folder with ID %d failed -- %s ", (int)ids[i], HERE);
    endCase(t);
}

/* ---- GetChangesSince ----------------------------------------------------------------------- */

const char *const kChangeEntries[] = {"flags=;name=FolderCSRec21;parentID=2;", "flags=;name=FolderCSRec31;parentID=3;",
                                      "flags=;name=FolderCSRec41;parentID=1;", "flags=;name=FolderCSRec51;parentID=4;"};

struct ChangeLists {
    // Fixed buffers for the four ID lists. The whole block comes from the environment, not from
    // the stack.
    uint32_t added[25], updated[25], deleted[256], unchanged[25];
    // Each list points into its buffer; its third field, `lengthReq`, is how many IDs the store
    // reports.
    PimIdList a, u, d, n;
    // The store's current sequence number, which the next call passes as `since`.
    int64_t sequence;
};

// One get-changes call; with `addedOnly` only the added list is asked for.
XRTResult getChanges(MsgFolderTest *t, ChangeLists *c, int64_t since, int addedOnly)
{
    // Every list is reset before each call, so no length from an earlier call survives.
    c->a = {c->added, 25, 0};
    c->u = {c->updated, 25, 0};
    c->d = {c->deleted, 256, 0};
    c->n = {c->unchanged, 25, 0};
    c->sequence = 0;
    // In added-only mode null is passed for the other three lists.
    if (addedOnly) return IRecordStore_GetChangesSince(t->records, since, &c->a, 0, 0, 0, &c->sequence);
    return IRecordStore_GetChangesSince(t->records, since, &c->a, &c->u, &c->d, &c->n, &c->sequence);
}

int contains(const PimIdList *list, uint32_t id)
{
    // Scans the smaller of the reported length and the buffer size. For example, a `lengthReq` of
    // 30 with a capacity of 25 checks 25 entries.
    for (int32_t i = 0; i < list->lengthReq && i < list->capacity; ++i)
        if (list->ids[i] == id) return 1;
    return 0;
}

// Expected list lengths; -1 is not checked.
struct Counts {
    int32_t added, updated, deleted, unchanged;
};

// Checks the fields in a fixed order and stops at the first mismatch. `early` only changes the
// message wording, for the two baseline calls.
int checkCounts(MsgFolderTest *t, const ChangeLists *c, Counts want, int early)
{
    if (want.added >= 0 && c->a.lengthReq != want.added) {
        FAIL("Unexpected nAddedIDsLenReq: %d (%s)", (int)c->a.lengthReq, HERE);
        return 0;
    }
    if (want.updated >= 0 && c->u.lengthReq != want.updated) {
        FAIL("Unexpected nUpdatedIDsLenReq: %d (%s)", (int)c->u.lengthReq, HERE);
        return 0;
    }
    if (want.deleted >= 0 && c->d.lengthReq != want.deleted) {
        FAIL(early ? "Unexpected nIDsLenReq: %d (%s)" : "Unexpected nDeletedIDsLenReq: %d (%s)", (int)c->d.lengthReq,
             HERE);
        return 0;
    }
    if (want.unchanged >= 0 && c->n.lengthReq != want.unchanged) {
        FAIL(early ? "Unexpected nIDsLenReq: %d (%s)" : "Unexpected nUnChangedIDsLenReq: %d (%s)", (int)c->n.lengthReq,
             HERE);
        return 0;
    }
    return 1;
}

int checkSequence(MsgFolderTest *t, const ChangeLists *c, int64_t want)
{
    // Callers pass the expected number, which is `since` plus the changes made since the last
    // call.
    if (c->sequence != want) {
        FAIL("Unexpected sequence number: %d (%s)", (int)c->sequence, HERE);
        return 0;
    }
    return 1;
}

int checkHas(MsgFolderTest *t, const PimIdList *list, uint32_t id, const char *which)
{
    if (contains(list, id)) return 1;
    FAIL("Returned %sIDs array did not contain expected ID: %d (%s)", which, (int)id, HERE);
    return 0;
}

// Reads a record back and compares it with the entry it was made from.
int checkContent(MsgFolderTest *t, uint32_t id, const char *entry)
{
    if (verifyRecord(t, id, entry) == XRT_SUCCESS) return 1;
    FAIL("Retrieved Record has incorrect content %d (%s)", (int)id, HERE);
    return 0;
}

int checkGone(MsgFolderTest *t, uint32_t id)
{
    char *text = 0;
    if (getRecord(t, id, &text) != XRT_SUCCESS) return 1;
    MOD_FREE(t->env, text);
    FAIL("Retrieved Deleted Record: %d (%s)", (int)id, HERE);
    return 0;
}

int addChangeRecord(MsgFolderTest *t, int entry, uint32_t *id)
{
    // An unsupported AddRecord marks the case failed here, because a change series without records
    // cannot go on.
    XRTResult err = addRecord(t, kChangeEntries[entry], id);
    if (err == XRT_EUNSUPPORTED) {
        MsgFolder_Log(t, "pim_IRecordStore_AddRecord for Folders is UNSUPPORTED");
        t->failed = 1;
        return 0;
    }
    if (err) {
        FAIL("Add Record %s Failed with Err : %d ", kChangeEntries[entry], (int)err);
        return 0;
    }
    return checkContent(t, *id, kChangeEntries[entry]);
}

// The steps of the case; each returns 0 at the first failure. `since` follows the checked calls.
int changeSteps(MsgFolderTest *t, ChangeLists *c)
{
    // Slots are used from index 1 upward, and each step reads the IDs that earlier steps stored.
    uint32_t ids[ID_LIST] = {0};
    int64_t since = 0;
    XRTResult err;

    MsgFolder_Log(t, "  GetChangesSince: Get changes in an empty store to form a baseline");
    err = getChanges(t, c, since, 0);
    // If the lists are too small, the call is retried asking only for the added list.
    if (err == PIM_E_LISTTOOSMALL) err = getChanges(t, c, since, 1);
    if (err) {
        FAIL_ERR("GetChangesSince", err);
        return 0;
    }
    // An empty store reports the four default folders, IDs 1 to 4, as added. `getChanges` always
    // gives `u` a capacity of 25, so `updated` is checked as 0.
    if (!checkCounts(t, c, {4, c->u.capacity ? 0 : -1, 0, 0}, 1)) return 0;
    for (uint32_t id = 1; id <= 4; ++id)
        if (!checkHas(t, &c->a, id, "added ")) return 0;
    since = c->sequence;

    MsgFolder_Log(t, "   GetChangesSince: Get changes again");
    err = getChanges(t, c, since, 0);
    if (err == PIM_E_LISTTOOSMALL) err = getChanges(t, c, since, 1);
    if (err) {
        FAIL_ERR("GetChangesSince", err);
        return 0;
    }
    // Nothing changed since the baseline, so the four default folders must be unchanged and none
    // added or updated.
    if (!checkCounts(t, c, {0, 0, -1, 4}, 1)) return 0;
    for (uint32_t id = 1; id <= 4; ++id)
        if (!checkHas(t, &c->n, id, "unchanged ")) return 0;
    since = c->sequence;

    MsgFolder_Log(t, " GetChangesSince: Add record 1");
    if (!addChangeRecord(t, 0, &ids[1])) return 0;
    if ((err = getChanges(t, c, since, 0))) return FAIL_ERR("GetChangesSince", err), 0;
    // One add moves the sequence by 1, and the four default folders are unchanged.
    if (!checkSequence(t, c, since + 1) || !checkCounts(t, c, {1, 0, 0, 4}, 0) || !checkHas(t, &c->a, ids[1], "added "))
        return 0;
    since = c->sequence;

    MsgFolder_Log(t, "   GetChangesSince: Add records 1-2");
    if (!addChangeRecord(t, 1, &ids[2]) || !addChangeRecord(t, 2, &ids[3])) return 0;
    if ((err = getChanges(t, c, since, 0))) return FAIL_ERR("GetChangesSince", err), 0;
    // Two adds move the sequence by 2. Unchanged is 5: the four default folders plus record 1.
    if (!checkSequence(t, c, since + 2) || !checkCounts(t, c, {2, -1, -1, 5}, 0) ||
        !checkHas(t, &c->a, ids[2], "added ") || !checkHas(t, &c->a, ids[3], "added "))
        return 0;
    since = c->sequence;

    MsgFolder_Log(t, "   GetChangesSince: Remove record 1");
    if ((err = IRecordStore_RemoveRecord(t->records, ids[1]))) return FAIL_ERR("RemoveRecord", err), 0;
    if (!checkGone(t, ids[1])) return 0;
    if ((err = getChanges(t, c, since, 0))) return FAIL_ERR("GetChangesSince", err), 0;
    // Unchanged is 6: the four default folders plus the two records added in the previous step.
    if (!checkCounts(t, c, {0, 0, 1, 6}, 0) || !checkHas(t, &c->d, ids[1], "deleted ")) return 0;
    since = c->sequence;

    MsgFolder_Log(t, "   GetChangesSince: Remove record 0 again");
    if (IRecordStore_RemoveRecord(t->records, ids[1]) == XRT_SUCCESS) {
        FAIL("Removed already Deleted Record: %d (%s)", (int)ids[1], HERE);
        return 0;
    }
    if ((err = getChanges(t, c, since, 0))) return FAIL_ERR("GetChangesSince", err), 0;
    // A remove that fails must leave the sequence where it was.
    if (c->sequence != since) {
        FAIL("Current sequence number changed: %d ", (int)c->sequence);
        return 0;
    }

    MsgFolder_Log(t, " GetChangesSince: Attempt to remove non-existing record");
    // An update of an ID that does not exist must report `PIM_E_NOTFOUND` and leave the sequence
    // alone.
    err = updateRecord(t, 5000, kChangeEntries[0]);
    if (err != PIM_E_NOTFOUND) {
        FAIL("Non-existent item not detected: %d (%s)", (int)err, HERE);
        return 0;
    }
    if ((err = getChanges(t, c, since, 0))) return FAIL_ERR("GetChangesSince", err), 0;
    if (c->sequence != since) {
        FAIL("The Current Sequence Number %11d not equal to baseline %11d", (int)c->sequence, (int)since);
        return 0;
    }

    MsgFolder_Log(t, "GetChangesSince: Update record 2 with entry 0; verify");
    if ((err = updateRecord(t, ids[2], kChangeEntries[0]))) return FAIL_ERR("UpdateRecord", err), 0;
    if (verifyRecord(t, ids[2], kChangeEntries[0])) {
        FAIL("Unxpected entry retrieved: \"%s\" (%s)", kChangeEntries[0], HERE);
        return 0;
    }
    if ((err = getChanges(t, c, since, 0))) return FAIL_ERR("GetChangesSince", err), 0;
    // Unchanged is 5: the four default folders plus the record in `ids[3]`.
    if (!checkSequence(t, c, since + 1) || !checkCounts(t, c, {0, 1, 0, 5}, 0) ||
        !checkHas(t, &c->u, ids[2], "updated "))
        return 0;
    since = c->sequence;

    MsgFolder_Log(t, "GetChangesSince:remove record 3. Add record 4, , update record 2 with entry 3; verify");
    if ((err = IRecordStore_RemoveRecord(t->records, ids[3]))) return FAIL_ERR("RemoveRecord", err), 0;
    if (!checkGone(t, ids[3]) || !addChangeRecord(t, 3, &ids[4])) return 0;
    if ((err = getChanges(t, c, since, 0))) return FAIL_ERR("GetChangesSince", err), 0;
    // One remove and one add move the sequence by 2. Unchanged is 5: the four default folders plus
    // the record in `ids[2]`.
    if (!checkSequence(t, c, since + 2) || !checkCounts(t, c, {1, 0, 1, 5}, 0) ||
        !checkHas(t, &c->a, ids[4], "added ") || !checkHas(t, &c->d, ids[3], "removed "))
        return 0;
    since = c->sequence;

    MsgFolder_Log(t, "GetChangesSince: Remove all records");
    if ((err = MsgFolderTest_RemoveAll(t))) return FAIL_ERR("Remove All Records", err), 0;
    if ((err = getChanges(t, c, since, 0))) return FAIL_ERR("GetChangesSince", err), 0;
    // The two records left, `ids[2]` and `ids[4]`, are deleted, so the sequence moves by 2.
    if (!checkSequence(t, c, since + 2) || !checkCounts(t, c, {-1, -1, 2, -1}, 0) ||
        !checkHas(t, &c->d, ids[2], "deleted ") || !checkHas(t, &c->d, ids[4], "deleted "))
        return 0;
    if (!checkGone(t, ids[2]) || !checkGone(t, ids[4])) return 0;
    since = c->sequence;

    MsgFolder_Log(t, "   GetChangesSince: Add records 1-3");
    for (int e = 0; e < 3; ++e)
        if (!addChangeRecord(t, e, &ids[5 + e])) return 0;
    if ((err = getChanges(t, c, since, 0))) return FAIL_ERR("GetChangesSince", err), 0;
    // Three adds move the sequence by 3; the other lists are not checked.
    if (!checkSequence(t, c, since + 3) || !checkCounts(t, c, {3, -1, -1, -1}, 0)) return 0;
    for (int e = 0; e < 3; ++e)
        if (!checkHas(t, &c->a, ids[5 + e], "added ")) return 0;
    return 1;
}

// The store is emptied afterwards even when a step failed, so later cases are not affected.
void caseGetChangesSince(IRdxTestModule *m)
{
    MsgFolderTest *t = self(m);
    t->failed = 0;
    ChangeLists *lists = 0;
    if (cleanUp(t)) {
        XRTResult err = MOD_REALLOC(t->env, (int32_t)sizeof(ChangeLists), &lists);
        if (err)
            FAIL_ERR("Allocating the ID lists", err);
        else
            changeSteps(t, lists);
    }
    if (lists) MOD_FREE(t->env, lists);
    // Leave the store as it was found.
    XRTResult err = MsgFolderTest_RemoveAll(t);
    if (err) FAIL_ERR("Remove All Records", err);
    endCase(t);
}

/* ---- FolderHierarchy ----------------------------------------------------------------------- */

const char *const kMessageFormats[] = {"category=SMS_CDMA;type=DELIVERY;folderID=%d;flags=READ;",
                                       "category=SMS_CDMA;type=SUBMIT;folderID=%d;flags=SENT;",
                                       "category=SMS_CDMA;type=SUBMIT;folderID=%d;flags=;"};

// Two new folders under each of the folders 1 to 4.
#define HF_FOLDERS             8
// So `messages` holds 8 × 2 = 16 IDs.
#define HF_MESSAGES_PER_FOLDER 2

void hierarchySteps(MsgFolderTest *t)
{
    // Uses the scratch block from setup to build each attribute string; every string is rebuilt
    // before use.
    char *text = t->scratch;
    uint32_t folders[HF_FOLDERS] = {0};
    uint32_t messages[HF_FOLDERS * HF_MESSAGES_PER_FOLDER] = {0};
    MsgTable *sms = &t->data[MSG_KIND_SMS];
    XRTResult err;

    for (int n = 1; n <= 4; ++n) {
        for (int k = 0; k < 2; ++k) {
            mod_snprintf(text, MSGFOLDER_SCRATCH_SIZE,
                         k ? "name=FolderHF%d2;parentID=%d;flags=;" : "name=FolderHF%d1;parentID=%d;flags=;", n, n);
            // Folders are kept in pairs per parent: for example `n` = 3 and `k` = 1 go to index 5.
            uint32_t *id = &folders[(n - 1) * 2 + k];
            if ((err = pim_IMessageStore_AddFolder(t->store, text, id))) {
                FAIL("Adding Folder %d with Attr %s failed -- %s ", n, text, HERE);
                return;
            }
        }
    }
    int m = 0;
    for (int f = 0; f < HF_FOLDERS; ++f) {
        for (int k = 0; k < HF_MESSAGES_PER_FOLDER; ++k, ++m) {
            // The formats cycle with `m % 3` and the bodies with `m % sms->count`. For example `m`
            // = 7 uses format 1 and body 7 modulo the count.
            mod_snprintf(text, MSGFOLDER_SCRATCH_SIZE, kMessageFormats[m % 3], (int)folders[f]);
            const MsgBody *body = &sms->bodies[m % sms->count];
            err = IMessageStore_AddMessage(t->store, text, body->data, body->length, &messages[m]);
            if (err) {
                FAIL("Add Message %d Failed for valid Attr %s with Err : %d -- %s", m, text, (int)err, HERE);
                return;
            }
            char *stored = 0;
            int32_t needed = 0;
            err = IMessageStore_GetMessageAttributes(t->store, messages[m], 0, 0, &needed);
            if (err == XRT_EBUFFERTOOSMALL) err = MOD_REALLOC(t->env, needed, &stored);
            if (!err) err = IMessageStore_GetMessageAttributes(t->store, messages[m], stored, needed, &needed);
            // The stored text is compared as returned, without unprotecting it first.
            if (err || MsgFolder_Compare(t->env, t->webutil, stored, text))
                FAIL("Verifying Message %d with Attr %s failed -- %s ", (int)messages[m], text, HERE);
            if (stored) MOD_FREE(t->env, stored);
        }
    }
    for (uint32_t n = 1; n <= 4; ++n) {
        int32_t subs = 0;
        char *attributes = 0;
        if ((err = folderInfo(t, n, &attributes, &subs, 0))) {
            FAIL_ERR("Get Folder Info", err);
            return;
        }
        MOD_FREE(t->env, attributes);
        // The root must report 5 subfolders and each of folders 2 to 4 must report 2.
        int32_t want = n == PIM_FOLDER_ROOT ? 5 : 2;
        if (subs != want)
            FAIL(want == 5 ? "No. of SubFolders under Folder %d  is not 5 but %d"
                           : "No. of SubFolders under Folder %d  is not 2 but %d",
                 (int)n, (int)subs);
    }
    for (int f = 0; f < HF_FOLDERS; ++f) {
        int32_t msgs = 0;
        char *attributes = 0;
        if ((err = folderInfo(t, folders[f], &attributes, 0, &msgs))) {
            FAIL_ERR("Get Folder Info", err);
            return;
        }
        MOD_FREE(t->env, attributes);
        // Each new folder must hold exactly the two messages added to it.
        if (msgs != HF_MESSAGES_PER_FOLDER)
            FAIL("No. of Messages under Folder %d  is not 2 but %d", (int)folders[f], (int)msgs);
    }

    // What the store must refuse.
    uint32_t id = 0;
    // Tries to make `folders[0]` its own parent.
    mod_snprintf(text, MSGFOLDER_SCRATCH_SIZE, "name=FolderHF11;parentID=%d;flags=;", (int)folders[0]);
    if (IMessageStore_UpdateFolder(t->store, folders[0], text) == XRT_SUCCESS)
        FAIL("Folder %d was made its own parent -- %s", (int)folders[0], HERE);
    // Tries to use a message ID as a parent.
    mod_snprintf(text, MSGFOLDER_SCRATCH_SIZE, "name=FolderHFM;parentID=%d;flags=;", (int)messages[0]);
    if (pim_IMessageStore_AddFolder(t->store, text, &id) == XRT_SUCCESS)
        FAIL("Folder %d was added under message %d -- %s", (int)id, (int)messages[0], HERE);
    // Repeats a name that already exists under the same parent.
    if (pim_IMessageStore_AddFolder(t->store, "name=FolderHF11;parentID=1;flags=;", &id) == XRT_SUCCESS)
        FAIL("Second folder %d named FolderHF11 under folder 1 was added -- %s", (int)id, HERE);
    if (pim_IMessageStore_AddFolder(t->store, "name=DRAFTS;parentID=1;flags=PROTECTED;", &id) == XRT_SUCCESS)
        FAIL("Folder %d named DRAFTS under folder 1 was added -- %s", (int)id, HERE);
    // `folders[0]` still holds two messages, so deleting it must fail. A new empty folder, by
    // contrast, must be deletable.
    if (IMessageStore_DeleteFolder(t->store, folders[0]) == XRT_SUCCESS)
        FAIL("FAIL :Non Empty Folder  %d was deleted", (int)folders[0]);
    if ((err = pim_IMessageStore_AddFolder(t->store, "name=FolderHFEmpty;parentID=2;flags=;", &id))) {
        FAIL("Adding Folder %d with Attr %s failed -- %s ", 2, "name=FolderHFEmpty;parentID=2;flags=;", HERE);
        return;
    }
    if ((err = IMessageStore_DeleteFolder(t->store, id)))
        FAIL("FAIL : Empty Folder  %d could not be deleted Error %d", (int)id, (int)err);
}

void caseFolderHierarchy(IRdxTestModule *m)
{
    MsgFolderTest *t = self(m);
    t->failed = 0;
    // `dataReady` has to be set, since the messages use the SMS bodies read in setup. A failed
    // clean-up before the steps is only logged.
    if (!t->dataReady) {
        FAIL(" Insufficient Data Files for the Test");
        endCase(t);
        return;
    }
    if (MsgFolderTest_RemoveAll(t)) MsgFolder_Log(t, "Could not Cleanup Database .. Hierarchy Tests may Fail");
    hierarchySteps(t);
    XRTResult err = MsgFolderTest_RemoveAll(t);
    if (err) FAIL_ERR("Remove All Records", err);
    endCase(t);
}

} // namespace

// Setup registers this table with the harness; the `{0, 0}` row ends it.
const RdxCase g_msgFolderCases[] = {
    {"GetChangesSince", caseGetChangesSince}, {"OnChange", caseOnChange},
    {"AddDeleteFolder", caseAddDeleteFolder}, {"UpdateFolder", caseUpdateFolder},
    {"AddGetRecord", caseAddGetRecord},       {"GetRecordfromFolder", caseGetRecordfromFolder},
    {"FolderHierarchy", caseFolderHierarchy}, {0, 0},
};
