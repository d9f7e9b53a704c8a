/* The extension object every ELK test module is built on: its constructor, reference counting and
 * the services through which a running case talks to the ELK applet (messages, prompts, redraws,
 * the end of a case), plus the add-test helper of the modules' list functions. */
#include "ELKApp.h"

#include "xrt/IAppletList.h"

namespace {

// Text longer than kStatusLongest is cut to kStatusCut characters. For example, 80 characters
// become 63, while exactly 64 are kept whole.
const int kStatusCut = 63;
const int kStatusLongest = 64;

ELKExtObject *Obj(IELKExt *self)
{
    return ELKEXT_OBJ(self);
}

// Counts up from the 1 set in ELKExt_New.
uint32_t Ext_AddRef(IELKExt *self)
{
    return (uint32_t)++Obj(self)->refs;
}

// At zero, the object releases the display, log, shell and module it holds, then frees its tokens
// and its block. The function table shares that block, so it is freed too and must not be used
// afterwards.
uint32_t Ext_Release(IELKExt *self)
{
    if (!self) {
        return 0;
    }
    ELKExtObject *obj = Obj(self);
    if (--obj->refs > 0) {
        return (uint32_t)obj->refs;
    }
    ELK_H->diag_event(15, obj->clsId, 0);
    XRT_RELEASEIF(obj->display);
    XRT_RELEASEIF(obj->log);
    XRT_RELEASEIF(obj->shell);
    XRT_RELEASEIF(obj->module);
    XRT_FREE(obj->tokens);
    XRT_FREE(obj);
    return 0;
}

// A null out is ignored, and the name is cut to the size of out->name.
void Ext_GetCurrentTest(IELKExt *self, ELKCurrentTest *out)
{
    if (!out) {
        return;
    }
    ELK_H->strlcpy(out->name, Obj(self)->caseName, sizeof(out->name));
    out->kind = Obj(self)->caseKind;
}

void Ext_SetCurrentTestName(IELKExt *self, const char *name, int32_t kind)
{
    ELK_H->strlcpy(Obj(self)->caseName, name ? name : "", sizeof(Obj(self)->caseName));
    Obj(self)->caseKind = kind;
}

// The entry arrives by value, so terminating its name changes only this copy and keeps the copy
// into caseName bounded.
void Ext_SetCurrentTest(IELKExt *self, ELKTestEntry entry)
{
    entry.name[sizeof(entry.name) - 1] = 0;
    Ext_SetCurrentTestName(self, entry.name, entry.kind);
}

/* The ELK applet of this deliverable that is running, else its kernel-mode applet. */
XRTClsId RunningElkApplet(IShell *shell)
{
    const XRTClsId kernel = ELKMod_KernelAppletClsId();
    const XRTClsId user = ELKMod_UserAppletClsId();
    IAppletList *list = nullptr;
    XRTClsId found = kernel;
    if (ISHELL_CreateInstance(shell, XRTCLSID_APPLETLIST, &list) == XRT_SUCCESS && list) {
        const uint32_t count = IAPPLETLIST_Count(list);
        for (uint32_t i = 0; i < count; ++i) {
            XRTClsId cls = 0;
            if (IAPPLETLIST_GetAt(list, i, &cls) == XRT_SUCCESS && cls != 0 && (cls == kernel || cls == user)) {
                found = cls;
                break;
            }
        }
        IAPPLETLIST_Release(list);
    }
    return found;
}

// The case state is cleared before the done event goes out. The event is first posted to bring the
// ELK applet to the front; if that post fails, it is posted plainly as asynchronous.
void Ext_ResumeTest(IELKExt *self)
{
    ELKExtObject *obj = Obj(self);
    obj->caseNumber = -1;
    ELK_H->memset(obj->caseName, 0, sizeof(obj->caseName));
    obj->caseKind = 0;
    const XRTClsId elk = RunningElkApplet(obj->shell);
    if (!ISHELL_PostEvent(obj->shell, XRT_POST_TOFRONT, elk, EVT_ELK_CASE_DONE, 0, 0)) {
        ISHELL_PostEvent(obj->shell, XRT_POST_ASYNC, elk, EVT_ELK_CASE_DONE, 0, 0);
    }
}

// Goes asynchronously to whichever applet is active at the call, so the message is shown later,
// not during this call.
void Ext_ShowMessage(IELKExt *self, const char *text)
{
    IShell *shell = Obj(self)->shell;
    ISHELL_PostEvent(shell, XRT_POST_ASYNC, ISHELL_ActiveApplet(shell), EVT_ELK_MESSAGE, 0, text);
}

void Ext_ShowMessageW(IELKExt *self, const XRTWChar *text)
{
    IShell *shell = Obj(self)->shell;
    ISHELL_PostEvent(shell, XRT_POST_ASYNC, ISHELL_ActiveApplet(shell), EVT_ELK_MESSAGE_W, 0, text);
}

// Appends only to a debug file that already exists; this function never creates it. Each text is
// followed by a newline, so it gets its own line.
void Ext_WriteDebug(IELKExt *self, const char *text)
{
    if (!text) {
        return;
    }
    IFileMgr *files = nullptr;
    if (ISHELL_CreateInstance(Obj(self)->shell, XRTCLSID_FILEMGR, &files) != XRT_SUCCESS || !files) {
        return;
    }
    if (IFILEMGR_Test(files, ELK_FILE_DEBUG) == XRT_SUCCESS) {
        IFile *file = IFILEMGR_OpenFile(files, ELK_FILE_DEBUG, XRT_OFM_APPEND);
        if (file) {
            IFILE_Write(file, text, (uint32_t)ELK_H->strlen(text));
            IFILE_Write(file, "\n", 1);
            IFILE_Release(file);
        }
    }
    IFILEMGR_Release(files);
}

void Ext_Refresh(IELKExt *self)
{
    IShell *shell = Obj(self)->shell;
    ISHELL_PostEvent(shell, XRT_POST_ASYNC, ISHELL_ActiveApplet(shell), EVT_ELK_REFRESH, 0, 0);
}

// The record travels to the active applet with the event. If it cannot be allocated, or the post
// fails, the callback gets -1 at once, inside this call.
void Ext_Prompt(IELKExt *self, const char *title, const char *text, const char *buttons, ELKPromptFn callback)
{
    IShell *shell = Obj(self)->shell;
    ELKPromptRecord *record = (ELKPromptRecord *)XRT_MALLOC(sizeof(ELKPromptRecord));
    if (!record) {
        if (callback) {
            callback(self, -1);
        }
        return;
    }
    record->ext = self;
    record->title = title;
    record->text = text;
    record->buttons = buttons;
    record->callback = callback;
    if (!ISHELL_PostEvent(shell, XRT_POST_ASYNC, ISHELL_ActiveApplet(shell), EVT_ELK_PROMPT, 0, record)) {
        /* Nobody will free it or answer: do both here. */
        XRT_FREE(record);
        if (callback) {
            callback(self, -1);
        }
    }
}

XRTBool Ext_IsRetry(IELKExt *self)
{
    return Obj(self)->retry;
}

// Draws on the screen's bottom line, one normal font line high. The line is erased first, so
// shorter text leaves nothing of the last one behind.
void Ext_Status(IELKExt *self, const char *text)
{
    ELKExtObject *obj = Obj(self);
    if (!obj->display || !text) {
        return;
    }
    char cut[kStatusLongest + 1];
    if (ELK_H->strlen(text) > (size_t)kStatusLongest) {
        ELK_H->strlcpy(cut, text, kStatusCut + 1);
    } else {
        ELK_H->strlcpy(cut, text, sizeof(cut));
    }
    XRTWChar wide[kStatusLongest + 1];
    ELK_H->memset(wide, 0, sizeof(wide));
    ELK_H->widen(cut, wide, (int)sizeof(wide));
    XRTDeviceInfo device;
    ELK_H->memset(&device, 0, sizeof(device));
    ISHELL_GetDeviceInfo(obj->shell, &device);
    const int line = IDISPLAY_GetFontHeight(obj->display, XRT_FONT_NORMAL);
    XRTRect rect = {0, (int16_t)(device.cyScreen - line), (int16_t)device.cxScreen, (int16_t)line};
    IDISPLAY_EraseRect(obj->display, &rect);
    IDISPLAY_DrawText(obj->display, XRT_FONT_NORMAL, wide, -1, 0, rect.y, &rect, XRT_DT_LEFT);
    IDISPLAY_Update(obj->display);
}

// Posts to the applet recorded at construction, not to whichever is active now as the message,
// prompt and refresh calls do.
void Ext_Yield(IELKExt *self)
{
    ISHELL_PostEvent(Obj(self)->shell, XRT_POST_ASYNC, Obj(self)->activeApplet, EVT_ELK_YIELD, 0, 0);
}

XRTClsId Ext_GetAppletClassId(IELKExt *self)
{
    return Obj(self)->activeApplet;
}

// Sends the same diagnostic event that Release sends when an object ends; every failed
// construction path in ELKExt_New ends here.
void Fail(XRTClsId cls)
{
    ELK_H->diag_event(15, cls, 0);
}

} // namespace

extern "C" {

// Builds the object and its function table in one allocation. A size smaller than the object gets
// the object size added, e.g. 0 becomes sizeof(ELKExtObject). The table then starts at the next
// pointer-aligned offset, so a 100-byte body with 8-byte pointers puts it at 104. The log and
// display must both be created, or the block is freed and 0 returned. The shell and module are
// add-ref'd only on success, so the failure path has nothing else to undo.
XRTBool ELKExt_New(int16_t size, XRTClsId cls, IShell *shell, IModule *module, IELKExt **out,
                   ELKGetTestListFn getTestList, ELKAbortFn abort, ELKEventHookFn hook)
{
    ELK_H->diag_event(14, cls, 0);
    if (!out || !shell || size < 0) {
        Fail(cls);
        return 0;
    }
    *out = nullptr;
    size_t body = (size_t)size;
    if (body < sizeof(ELKExtObject)) {
        body += sizeof(ELKExtObject);
    }
    const size_t align = sizeof(void *);
    const size_t tableAt = (body + align - 1) / align * align;
    unsigned char *block = (unsigned char *)XRT_MALLOC(tableAt + sizeof(IELKExtVtbl));
    if (!block) {
        Fail(cls);
        return 0;
    }
    ELKExtObject *obj = (ELKExtObject *)(void *)block;
    IELKExtVtbl *table = (IELKExtVtbl *)(void *)(block + tableAt);
    obj->activeApplet = ISHELL_ActiveApplet(shell);

    table->AddRef = Ext_AddRef;
    table->Release = Ext_Release;
    table->GetTestList = getTestList;
    table->GetCurrentTest = Ext_GetCurrentTest;
    table->SetCurrentTest = Ext_SetCurrentTest;
    table->ResumeTest = Ext_ResumeTest;
    table->ShowMessage = Ext_ShowMessage;
    table->ShowMessageW = Ext_ShowMessageW;
    table->Abort = abort;
    table->WriteDebug = Ext_WriteDebug;
    table->Refresh = Ext_Refresh;
    table->Prompt = Ext_Prompt;
    table->IsRetry = Ext_IsRetry;
    table->Status = Ext_Status;
    table->Yield = Ext_Yield;
    table->SetCurrentTestName = Ext_SetCurrentTestName;
    table->GetAppletClassId = Ext_GetAppletClassId;
    obj->pvt = table;
    obj->refs = 1;
    obj->hook = hook;
    obj->clsId = cls;
    obj->caseNumber = -1;
    obj->retry = 0;

    void *log = nullptr;
    void *display = nullptr;
    if (ISHELL_CreateInstance(shell, XRTCLSID_ELKLOG, &log) != XRT_SUCCESS || !log ||
        ISHELL_CreateInstance(shell, XRTCLSID_DISPLAY, &display) != XRT_SUCCESS || !display) {
        if (log) {
            IBASE_Release(log);
        }
        if (display) {
            IBASE_Release(display);
        }
        XRT_FREE(block);
        Fail(cls);
        return 0;
    }
    obj->log = (IELKLog *)log;
    obj->display = (IDisplay *)display;
    obj->shell = shell;
    ISHELL_AddRef(shell);
    obj->module = module;
    if (module) {
        IMODULE_AddRef(module);
    }
    *out = (IELKExt *)(void *)obj;
    return 1;
}

// Only the deliverable's own test module class is built. *out is nulled first, so every failure
// after that check leaves it null.
XRTResult ELKExt_CreateTestModule(XRTClsId cls, int16_t size, IShell *shell, IModule *module, void **out,
                                  ELKGetTestListFn getTestList, ELKAbortFn abort, ELKEventHookFn hook)
{
    if (!out) {
        return XRT_EFAILED;
    }
    *out = nullptr;
    if (cls != ELKMod_TestModuleClsId()) {
        return XRT_EFAILED;
    }
    IELKExt *ext = nullptr;
    if (!ELKExt_New(size, cls, shell, module, &ext, getTestList, abort, hook)) {
        return XRT_EFAILED;
    }
    *out = ext;
    return XRT_SUCCESS;
}

// Rejects a kind outside 0..ELK_KIND_LAST and a list already holding 0xFFFF entries. On a failed
// realloc it returns null and leaves list->entries as it was. Each new entry is zeroed, has repeat
// set to 1, and keeps at most its field's size of the name.
ELKTestList *ELKExt_AddTest(ELKTestList *list, ELKTestFn run, ELKTestFn resume, int32_t kind, const char *name,
                            uint8_t holdVerdict, int32_t userValue)
{
    if (!list || kind < 0 || kind > ELK_KIND_LAST || list->count == 0xFFFF) {
        return nullptr;
    }
    ELKTestEntry *grown = (ELKTestEntry *)ELK_H->set_alloc_origin(
        ELK_H->realloc(list->entries, sizeof(ELKTestEntry) * ((size_t)list->count + 1)), "ELKExt", __LINE__);
    if (!grown) {
        return nullptr;
    }
    list->entries = grown;
    ELKTestEntry *entry = &grown[list->count];
    ELK_H->memset(entry, 0, sizeof(*entry));
    entry->run = run;
    entry->resume = resume;
    entry->kind = kind;
    entry->repeat = 1;
    ELK_H->strlcpy(entry->name, name ? name : "", sizeof(entry->name));
    entry->holdVerdict = holdVerdict;
    entry->userValue = userValue;
    ++list->count;
    return list;
}

// Frees the entries array and then the list itself; a null list is ignored.
void ELKExt_FreeTestList(ELKTestList *list)
{
    if (!list) {
        return;
    }
    XRT_FREE(list->entries);
    XRT_FREE(list);
}

} // extern "C"
