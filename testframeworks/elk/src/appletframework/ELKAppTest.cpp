/* ELK run control: takes the chosen modules one after the other, loads each by class ID, asks it
 * for its cases, orders the chosen ones, and drives them from a one-shot timer: runs a case, waits
 * where its kind says so, takes the tester's verdict, moves on. At the end it hands the run to the
 * user-mode applet or tells the test agent, and closes ELK. */
#include "ELKApp.h"
#include "elk/IELKRunPlan.h"

namespace {

const uint16_t kCfgFilter = 100;
const uint16_t kCfgRunType = 101;
const uint16_t kCfgMode = 102;
const int32_t kCfgSelectionChars = 10000; /* a configuration line, converted in full */
const int kCaseTitleChars = 132;
const int kUserOptionChars = 15;

enum { RUNTYPE_ALL = 3, RUNTYPE_AUTOMATED = 4, RUNTYPE_INTERACTIVE = 5 };

XRTBool InFirstGroup(int32_t kind)
{
    switch (kind) {
    case 1: case 2: case 4: case 5: case 6: case 9: case 10: case 11: case 12:
        return 1;
    default:
        return 0;
    }
}

XRTBool HasContinueVerdict(int32_t kind)
{
    return kind == 10 || kind == 11 || kind == 12;
}

XRTBool CaseIsCurrent(const ELKApp *app)
{
    return app->testList && app->testList->entries && app->current >= 0 && app->current < app->testList->count;
}

ELKTestEntry *CurrentEntry(ELKApp *app)
{
    return CaseIsCurrent(app) ? &app->testList->entries[app->current] : nullptr;
}

IELKLog *ModuleLog(ELKApp *app)
{
    return app->testModule ? ELKEXT_OBJ(app->testModule)->log : nullptr;
}

XRTBool IsKernelApplet(const ELKApp *app)
{
    return !ELKApp_IsUserApplet(app);
}

/* Run flags for a run that is not driven by tokens: the stored options. */
int32_t FlagsFromOptions(const ELKApp *app)
{
    if (app->cfg.configured == 1) {
        return ELK_RUN_CONFIGURED;
    }
    switch (app->cfg.runOption) {
    case 1: return ELK_RUN_INTERACTIVE;
    case 2: return ELK_RUN_AUTOMATED;
    case 3: case 4: case 5: return ELK_RUN_CONFIGURED;
    default: return ELK_RUN_INTERACTIVE | ELK_RUN_AUTOMATED;
    }
}

/* The next run-list entry from `from` on that this applet runs (the user-mode applet passes over
 * modules without the user-mode flag). */
int32_t RunnableFrom(const ELKApp *app, int32_t from)
{
    const XRTBool user = ELKApp_IsUserApplet(app);
    int32_t guard = app->modules ? app->modules->count : 0;
    while (from >= 0 && app->modules && from < app->modules->count && guard-- >= 0) {
        if (!user || app->modules->entries[from].userMode) {
            return from;
        }
        from = app->modules->entries[from].nextRun;
    }
    return ELK_NO_ENTRY;
}

const char *ModuleEntryName(ELKApp *app)
{
    if (app->modules && app->runningEntry >= 0 && app->runningEntry < app->modules->count) {
        return app->modules->entries[app->runningEntry].name;
    }
    return app->modName;
}

XRTBool ChosenBySelection(const ELKModuleEntry *module, const ELKTestEntry *entry)
{
    if (!module || !module->selected) {
        return 1;
    }
    for (char **name = module->selected; *name; ++name) {
        if (ELK_H->strcmp(*name, "*") == 0 || ELK_H->strcmp(*name, entry->name) == 0) {
            return 1;
        }
    }
    return 0;
}

XRTBool IsChosen(ELKApp *app, const ELKModuleEntry *module, const ELKTestEntry *entry, int32_t flags,
                 const char *cfg)
{
    const int32_t kind = entry->kind;
    XRTBool chosen = 0;
    if ((flags & ELK_RUN_CONFIGURED) && cfg) {
        if (kind == 5 || kind == 7 || kind == 8) {
            chosen = 1;
        } else if (ELKCfg_NamesCase(cfg, entry->name)) {
            switch (app->effRunType) {
            case RUNTYPE_AUTOMATED: chosen = ELKTest_KindChosen(kind, ELK_RUN_AUTOMATED); break;
            case RUNTYPE_INTERACTIVE: chosen = ELKTest_KindChosen(kind, ELK_RUN_INTERACTIVE); break;
            default: chosen = 1; break;
            }
        }
    }
    if ((flags & ELK_RUN_INTERACTIVE) && ELKTest_KindChosen(kind, ELK_RUN_INTERACTIVE)) {
        chosen = 1;
    }
    if ((flags & ELK_RUN_AUTOMATED) && ELKTest_KindChosen(kind, ELK_RUN_AUTOMATED)) {
        chosen = 1;
    }
    if ((flags & ELK_RUN_SELECTED) && !chosen) {
        chosen = ChosenBySelection(module, entry);
    }
    return chosen || kind == 5;
}

void ShowMenu(ELKApp *app)
{
    if (app->menu) {
        IMENUCTL_SetActive(app->menu, 1);
        IMENUCTL_Redraw(app->menu);
    }
}

void HideVerdictMenu(ELKApp *app)
{
    if (app->menu) {
        XRTRect rect;
        IMENUCTL_GetRect(app->menu, &rect);
        IMENUCTL_SetActive(app->menu, 0);
        ELKUI_ClearRect(app, &rect);
    }
}

void Update(ELKApp *app)
{
    if (ELK_DISPLAY(app)) {
        IDISPLAY_Update(ELK_DISPLAY(app));
    }
}

void SetTextBox(ELKApp *app, ITextCtl *box, const char *title, const char *text)
{
    if (!box) {
        return;
    }
    XRTWChar wide[kCaseTitleChars + 1];
    if (title) {
        ELK_H->memset(wide, 0, sizeof(wide));
        ELK_H->widen(title, wide, (int)sizeof(wide));
        ITEXTCTL_SetTitle(box, wide);
    }
    ELK_H->memset(wide, 0, sizeof(wide));
    ELK_H->widen(text ? text : "", wide, (int)sizeof(wide));
    ITEXTCTL_SetText(box, wide, -1);
    ITEXTCTL_SetActive(box, 1);
    ITEXTCTL_Redraw(box);
    (void)app;
}

void PostToAgent(ELKApp *app, uint16_t evt)
{
    ISHELL_PostEvent(ELK_SHELL(app), XRT_POST_TOFRONT, ELKApp_TestAgent(app), evt, 0, 0);
}

/* Verdict command while the menu shows; true when taken. */
XRTBool OnVerdict(ELKApp *app, uint16_t cmd)
{
    ELKExtObject *ext = ELKEXT_OBJ(app->testModule);
    switch (cmd) {
    case ELK_CMD_CONTINUE:
        if (ext->hook) {
            ext->hook(app->testModule, EVT_ELK_VERDICT, 0, 0);
        }
        ext->retry = 0;
        return 1;
    case ELK_CMD_PASS:
    case ELK_CMD_FAIL: {
        const uint16_t verdict = cmd == ELK_CMD_PASS ? 1 : 2;
        if (!ext->hook || !ext->hook(app->testModule, EVT_ELK_VERDICT, verdict, 0)) {
            if (ext->log) {
                IELKLOG_LogStatus(ext->log, verdict == 1 ? ELKLOG_SUCCESS : ELKLOG_FAILED, nullptr);
            }
        }
        ext->retry = 0;
        ELKPref_Delete(app); /* a resumed case that wrote the record has ended */
        ELKTest_Advance(app);
        ELKTest_ArmTimer(app, ELK_TIMER_VERDICT_MS);
        app->runState = ELK_RS_TIMER;
        ELKUI_ResetBox(app->msgBox);
        HideVerdictMenu(app);
        return 1;
    }
    case ELK_CMD_RETRY:
        if (!ext->hook || !ext->hook(app->testModule, EVT_ELK_VERDICT, 7, 0)) {
            if (ext->log) {
                IELKLOG_Discard(ext->log);
            }
        }
        ELKTest_ArmTimer(app, ELK_TIMER_VERDICT_MS);
        app->runState = ELK_RS_TIMER;
        ext->retry = 1;
        ELKUI_ResetBox(app->msgBox);
        HideVerdictMenu(app);
        return 1;
    default:
        return 0;
    }
}

/* Names the chosen cases to the module's log, when the log can keep them: whoever reads the log
 * back then knows which cases the run meant to run, including those it never reached. */
void TellLogTheOrder(ELKApp *app, ELKTestList *list)
{
    IELKLog *log = ModuleLog(app);
    IELKRunPlan *plan = nullptr;
    if (!log || IELKLOG_QueryInterface(log, XRTIID_ELKRUNPLAN, (void **)&plan) != XRT_SUCCESS || !plan) {
        return;
    }
    for (ELKTestEntry *entry = list->first; entry; entry = entry->next) {
        IELKRUNPLAN_ExpectCase(plan, (int32_t)(entry - list->entries) + 1, entry->name);
    }
    IELKRUNPLAN_Release(plan);
}

void FreeTestList(ELKApp *app)
{
    ELKExt_FreeTestList(app->testList);
    app->testList = nullptr;
}

} // namespace

extern "C" {

XRTBool ELKTest_KindChosen(int32_t kind, int32_t runFlag)
{
    if (runFlag == ELK_RUN_INTERACTIVE) {
        switch (kind) {
        case 1: case 2: case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 12:
            return 1;
        default:
            return 0;
        }
    }
    if (runFlag == ELK_RUN_AUTOMATED) {
        return kind == 0 || kind == 3 || kind == 5 || kind == 7 || kind == 13;
    }
    return 0;
}

const char *ELKTest_KindLabel(int32_t kind)
{
    switch (kind) {
    case 0: case 3: return "Automated";
    case 5: case 7: return "Processing";
    default: return "Interactive";
    }
}

int32_t ELKTest_Percent(int32_t done, int32_t total)
{
    if (total <= 0) {
        return 0; /* nothing to run: no division */
    }
    if (done < 0) {
        done = 0;
    }
    if (done > total) {
        done = total;
    }
    return (int32_t)((int64_t)done * 100 / total);
}

/* Joins two selected-test lists into one block; null when memory ran out (both stay as they are). */
char **JoinSelections(char **first, char **second)
{
    size_t a = 0, b = 0;
    while (first[a]) {
        ++a;
    }
    while (second[b]) {
        ++b;
    }
    char **joined = (char **)XRT_MALLOC(sizeof(char *) * (a + b + 1));
    if (!joined) {
        return nullptr;
    }
    ELK_H->memmove(joined, first, sizeof(char *) * a);
    ELK_H->memmove(joined + a, second, sizeof(char *) * (b + 1));
    return joined;
}

XRTBool ELKTest_SelectModule(ELKApp *app, const char *name, int32_t runFlag, char **selected)
{
    const int32_t idx = ELKCfg_FindModule(app, name);
    if (idx == ELK_NO_ENTRY) {
        XRT_FREE(selected);
        return 1;
    }
    ELKModuleEntry *entry = &app->modules->entries[idx];
    if (runFlag == ELK_RUN_SELECTED) {
        /* A module named by several "-rs" items runs the cases of all of them; a null list (the
         * whole module) wins over any list of names. */
        if (!(entry->runFlags & ELK_RUN_SELECTED)) {
            entry->selected = selected;
        } else if (!entry->selected || !selected) {
            XRT_FREE(entry->selected);
            XRT_FREE(selected);
            entry->selected = nullptr;
        } else {
            char **joined = JoinSelections(entry->selected, selected);
            XRT_FREE(selected);
            if (!joined) {
                return 0;
            }
            XRT_FREE(entry->selected);
            entry->selected = joined;
        }
    } else {
        XRT_FREE(selected);
    }
    entry->runFlags |= runFlag;
    if (!entry->queued) {
        entry->queued = 1;
        entry->nextRun = ELK_NO_ENTRY;
        if (app->runTail != ELK_NO_ENTRY) {
            app->modules->entries[app->runTail].nextRun = idx;
        } else {
            app->runHead = idx;
        }
        app->runTail = idx;
    }
    return 1;
}

void ELKTest_EffectiveOptions(ELKApp *app, int32_t flags)
{
    if (!(flags & ELK_RUN_CONFIGURED)) {
        app->effFilter = app->cfg.logFilter;
        app->effRunType = app->cfg.runOption;
        app->effMode = app->cfg.mode;
        return;
    }
    int32_t value = 0;
    app->effFilter = (ELKCfg_Value(app, kCfgFilter, &value) && value != 0) ? 0 : 1;
    value = 0;
    ELKCfg_Value(app, kCfgRunType, &value);
    app->effRunType = value == 1 ? RUNTYPE_AUTOMATED : value == 2 ? RUNTYPE_INTERACTIVE : RUNTYPE_ALL;
    /* A missing mode string means both modes, without a complaint. */
    XRTWChar wide[16];
    ELK_H->memset(wide, 0, sizeof(wide));
    value = 0;
    if (ISHELL_LoadResString(ELK_SHELL(app), ELK_FILE_TESTCONFIG, kCfgMode, wide, (int)sizeof(wide)) > 0) {
        char text[17];
        wide[15] = 0;
        ELK_H->narrow(wide, text, (int)sizeof(text));
        text[16] = 0;
        value = ELK_H->atoi(text);
    }
    app->effMode = value == 1 ? ELK_MODE_KERNEL : value == 2 ? ELK_MODE_USER : ELK_MODE_BOTH;
}

void ELKTest_StartRun(ELKApp *app, uint16_t itemId, XRTDWord itemData)
{
    ELKApp_Status(app, "Initializing Tests ...");
    if (app->prefAbsent && !app->appendLog) {
        ELKCfg_SetLogSession(app, app->cfg.logSession, app->cfg.session + 1);
        app->prefAbsent = 0;
    }
    int32_t entry = ELK_NO_ENTRY;
    int32_t flags = 0;
    const int32_t count = app->modules ? app->modules->count : 0;
    if (app->tokenCount == 0 || itemData) {
        if (itemData) {
            app->continueNext = 0;
            /* Items below the first module's ID name no module. */
            const int32_t picked = (int32_t)itemId - ELK_ITEM_MODULE0;
            entry = (picked >= 0 && picked < count) ? picked : ELK_NO_ENTRY;
        } else {
            app->continueNext = 1;
            entry = count > 0 ? 0 : ELK_NO_ENTRY;
        }
        flags = FlagsFromOptions(app);
    } else {
        entry = RunnableFrom(app, app->runHead);
        if (entry != ELK_NO_ENTRY) {
            flags = app->modules->entries[entry].runFlags;
        }
    }
    if (entry != ELK_NO_ENTRY) {
        ELKTest_StartModule(app, entry, flags);
        ELKTest_BuildVerdictMenu(app);
        return;
    }
    ELKApp_Status(app, "No module found to run ");
    ELKApp_PauseIfNewPlatform();
    if (ELKApp_IsUserApplet(app)) {
        ISHELL_PostEvent(ELK_SHELL(app), XRT_POST_TOFRONT, XRTCLSID_TESTAGENT, EVT_ELK_USER_DONE, 0, 0);
    }
    ISHELL_CloseApplet(ELK_SHELL(app), 0);
}

void ELKTest_StartModule(ELKApp *app, int32_t entryIdx, int32_t flags)
{
    ELKModuleEntry *entry = &app->modules->entries[entryIdx];
    app->runningEntry = entryIdx;
    ELKTest_EffectiveOptions(app, flags);
    const XRTBool kernel = IsKernelApplet(app);
    XRTBool started = 0;
    const XRTBool skip = (app->effMode == ELK_MODE_USER && kernel) ||
                         (app->effMode == ELK_MODE_KERNEL && !kernel) ||
                         (flags == ELK_RUN_CONFIGURED && entry->cfgStringId == 0);
    if (!skip) {
        started = ELKTest_LoadModule(app, entry->clsId, flags);
        entry = &app->modules->entries[entryIdx];
    }
    if (kernel && app->effMode != ELK_MODE_KERNEL && entry->userMode) {
        app->startUserApplet = 1;
    }
    if (!started) {
        app->moduleDoneCb.pfnCancel = nullptr;
        app->moduleDoneCb.pCancelData = nullptr;
        app->moduleDoneCb.pfnNotify = ELKTest_ModuleFinished;
        app->moduleDoneCb.pNotifyData = app;
        ISHELL_ScheduleCallback(ELK_SHELL(app), &app->moduleDoneCb);
    }
}

XRTBool ELKTest_LoadModule(ELKApp *app, XRTClsId cls, int32_t flags)
{
    app->runningClsId = cls;
    app->runFlags = (uint8_t)flags;
    IELKExt *module = nullptr;
    XRTResult result = ISHELL_CreateInstance(ELK_SHELL(app), cls, &module);
    if (!module) {
        ELK_H->diag_event(9, cls, (uint32_t)result);
        ELK_STATUSF(app, "Load failed %s (0x%08x)", ModuleEntryName(app), (unsigned)result);
        ELKApp_PauseIfNewPlatform();
        return 0;
    }
    app->testModule = module;
    if (!ELKPref_OpenModuleLog(app, module, ModuleEntryName(app))) {
        XRT_RELEASEIF(app->testModule);
        return 0;
    }
    if (!ELKTest_BuildOrder(app, app->runningEntry)) {
        return 0;
    }
    IELKLOG_SetOption(ModuleLog(app), app->effFilter);
    ELKTest_ArmTimer(app, ELK_TIMER_STEP_MS);
    app->runState = ELK_RS_TIMER;
    app->progress = 0;
    return 1;
}

XRTBool ELKTest_BuildOrder(ELKApp *app, int32_t entryIdx)
{
    ELKModuleEntry *module =
        (app->modules && entryIdx >= 0 && entryIdx < app->modules->count) ? &app->modules->entries[entryIdx] : nullptr;
    ELK_H->memset(app->modName, 0, sizeof(app->modName));
    FreeTestList(app);
    ELKTestList *list = IELKEXT_GetTestList(app->testModule, app->modName);
    app->modName[sizeof(app->modName) - 1] = 0;
    if (!list) {
        ELK_STATUSF(app, "%s StartTest failed", ModuleEntryName(app));
        if (ModuleLog(app)) {
            IELKLOG_Cleanup(ModuleLog(app), 0);
        }
        IELKEXT_Abort(app->testModule);
        XRT_RELEASEIF(app->testModule);
        return 0;
    }
    if (!list->entries) {
        list->count = 0; /* a count without entries describes nothing */
    }
    app->testList = list;
    if (list->repeat == 0) {
        list->repeat = 1;
    }
    app->casesToRun = (int32_t)list->count * (int32_t)list->repeat;

    char *cfg = nullptr;
    const int32_t flags = app->runFlags;
    if ((flags & ELK_RUN_CONFIGURED) && module && module->cfgStringId) {
        cfg = ELKCfg_LoadString(app, module->cfgStringId, kCfgSelectionChars);
    }
    ELKTestEntry *firstHead = nullptr, *firstTail = nullptr;
    ELKTestEntry *secondHead = nullptr, *secondTail = nullptr;
    for (uint16_t i = 0; i < list->count; ++i) {
        ELKTestEntry *entry = &list->entries[i];
        entry->next = nullptr;
        if (!IsChosen(app, module, entry, flags, cfg)) {
            continue;
        }
        ELKTestEntry **head = InFirstGroup(entry->kind) ? &firstHead : &secondHead;
        ELKTestEntry **tail = InFirstGroup(entry->kind) ? &firstTail : &secondTail;
        if (*tail) {
            (*tail)->next = entry;
        } else {
            *head = entry;
        }
        *tail = entry;
    }
    XRT_FREE(cfg);
    if (firstTail) {
        firstTail->next = secondHead;
    } else {
        firstHead = secondHead;
    }
    list->first = firstHead;
    TellLogTheOrder(app, list);
    if (firstHead) {
        app->current = (int32_t)(firstHead - list->entries);
        app->repetition = 0;
        app->pass = 0;
        app->casesRun = 1;
    } else {
        app->current = ELK_NO_CASE;
    }
    return 1;
}

void ELKTest_ArmTimer(ELKApp *app, int32_t ms)
{
    ISHELL_SetTimer(ELK_SHELL(app), ms, ELKTest_RunTimer, app);
}

void ELKTest_CancelTimer(ELKApp *app)
{
    ISHELL_CancelTimer(ELK_SHELL(app), ELKTest_RunTimer, app);
}

void ELKTest_RunTimer(void *context)
{
    ELKApp *app = (ELKApp *)context;
    if (!app->testModule) {
        return;
    }
    IELKLog *log = ModuleLog(app);
    if (log && IELKLOG_IsFileSystemFull(log)) {
        ELKApp_FatalError(app, "MOSS File System Full");
        return;
    }
    ELKTestList *list = app->testList;
    if (!list) {
        return;
    }
    if (app->current < 0 || app->current >= list->count) {
        ++app->pass;
        if (app->pass < list->repeat && list->first) {
            app->current = (int32_t)(list->first - list->entries);
            app->repetition = 0;
            ++app->casesRun;
        }
    }
    if (app->current < 0 || app->current >= list->count) {
        ELKTest_ModuleFinished(app);
        return;
    }
    const int32_t index = app->current;
    ELKTestEntry *entry = &list->entries[index];
    const int32_t kind = entry->kind;
    switch (kind) {
    case 1: case 12:
        app->runState = ELK_RS_INTERACTIVE;
        break;
    case 2: case 11:
        app->runState = ELK_RS_WAIT_VERDICT;
        break;
    case 4: case 8: case 9: case 10: case 13:
        if (log) {
            IELKLOG_Flush(log);
        }
        ELKPref_Save(app);
        break;
    default:
        break;
    }
    ELKEXT_OBJ(app->testModule)->caseNumber = index + 1;
    if (entry->run) {
        IELKEXT_SetCurrentTest(app->testModule, *entry);
        if (!entry->noHeader) {
            app->progress = 1;
            ELKTest_DrawProgress(app);
        }
        if (log) {
            IELKLOG_Flush(log);
        }
        if (kind == 9) {
            app->exitRequested = 1;
        }
        entry->run(app->testModule);
        if (app->testList != list || !app->testModule) {
            return; /* the case ended the module run while it ran */
        }
    }
    switch (kind) {
    case 0:
        ELKTest_Advance(app);
        ELKTest_ArmTimer(app, ELK_TIMER_STEP_MS);
        app->runState = ELK_RS_TIMER;
        break;
    case 1: case 12:
        ELKTest_BuildVerdictMenu(app);
        if (entry->holdVerdict || !app->menu) {
            app->runState = ELK_RS_VERDICT_HELD;
        } else {
            ShowMenu(app);
            app->runState = ELK_RS_VERDICT;
        }
        break;
    case 2: case 11:
        ELKTest_BuildVerdictMenu(app);
        break;
    case 4: case 8: case 10: case 13:
        app->runState = ELK_RS_WAIT_SAVED;
        ELKUI_ClearRect(app, &app->menuRect);
        Update(app);
        break;
    case 3: case 5: case 6: case 7: case 9:
        app->runState = ELK_RS_WAIT;
        break;
    default:
        ELKTest_ModuleFinished(app);
        break;
    }
}

void ELKTest_Advance(ELKApp *app)
{
    ELKTestList *list = app->testList;
    if (!list || app->current < 0 || app->current >= list->count) {
        return;
    }
    ELKTestEntry *entry = &list->entries[app->current];
    ++app->repetition;
    if (app->repetition < entry->repeat) {
        return;
    }
    app->repetition = 0;
    if (entry->next) {
        app->current = (int32_t)(entry->next - list->entries);
        ++app->casesRun;
    } else {
        app->current = ELK_NO_CASE;
    }
}

void ELKTest_CaseFinished(ELKApp *app)
{
    if (!app->testModule || !app->testList) {
        return; /* a late report from a module that is gone */
    }
    switch (app->runState) {
    case ELK_RS_WAIT_VERDICT:
        if (app->menu) {
            ShowMenu(app);
            app->runState = ELK_RS_VERDICT;
        }
        return;
    case ELK_RS_IDLE:
    case ELK_RS_TIMER:
        return;
    case ELK_RS_VERDICT:
        HideVerdictMenu(app);
        Update(app);
        break;
    default:
        break;
    }
    ELKPref_Delete(app);
    ELKTest_Advance(app);
    ELKTest_ArmTimer(app, ELK_TIMER_STEP_MS);
    app->runState = ELK_RS_TIMER;
}

XRTBool ELKTest_HandleEvent(ELKApp *app, uint16_t evt, uint16_t wParam, XRTDWord dwParam)
{
    if (!app->testModule) {
        /* Between modules (or after an abort) there is nothing to steer; CLR still leaves. */
        if (evt == EVT_KEY && wParam == ELK_KEY_CLR) {
            PostToAgent(app, EVT_ELK_RUN_OVER);
            ISHELL_CloseApplet(ELK_SHELL(app), 0);
            return 1;
        }
        return evt == EVT_APP_SUSPEND || evt == EVT_APP_RESUME;
    }
    if (evt == EVT_APP_RESUME) {
        Update(app);
    }
    const XRTBool menuShowing = app->menu && IMENUCTL_IsActive(app->menu);
    const XRTBool isKey = evt == EVT_KEY || (evt >= EVT_KEY_PRESS && evt <= EVT_KEY_HELD);
    if (evt == EVT_KEY && (wParam == ELK_KEY_UP || wParam == ELK_KEY_DOWN)) {
        if (app->msgBox && ITEXTCTL_HandleEvent(app->msgBox, evt, wParam, dwParam)) {
            return 1;
        }
    } else if (evt == EVT_KEY && wParam >= ELK_KEY_LEFT && wParam <= ELK_KEY_SELECT &&
               app->runState == ELK_RS_VERDICT) {
        if (menuShowing && IMENUCTL_HandleEvent(app->menu, evt, wParam, dwParam)) {
            return 1;
        }
    } else if (evt == EVT_COMMAND && app->runState == ELK_RS_VERDICT) {
        if (OnVerdict(app, wParam)) {
            return 1;
        }
    } else if ((evt >= EVT_KEY_PRESS && evt <= EVT_KEY_HELD) || (evt >= EVT_POINTER_DOWN && evt <= EVT_POINTER_UP)) {
        if (app->msgBox && ITEXTCTL_HandleEvent(app->msgBox, evt, wParam, dwParam)) {
            return 1;
        }
        if (app->runState == ELK_RS_VERDICT && menuShowing && IMENUCTL_HandleEvent(app->menu, evt, wParam, dwParam)) {
            return 1;
        }
    }
    if (evt == EVT_KEY && wParam == ELK_KEY_SELECT && app->runState == ELK_RS_VERDICT_HELD) {
        ShowMenu(app);
        app->runState = ELK_RS_VERDICT;
        return 1;
    }

    ELKExtObject *ext = ELKEXT_OBJ(app->testModule);
    const XRTBool hookHandled = ext->hook ? ext->hook(app->testModule, evt, wParam, dwParam) : 0;
    if (!app->testModule) {
        return 1; /* the hook ended the run */
    }

    if (evt == EVT_APP_SUSPEND) {
        ITextCtl *boxes[3] = {app->msgBox, app->titleBox, app->modeBox};
        for (ITextCtl *box : boxes) {
            if (box) {
                ITEXTCTL_HandleEvent(box, EVT_KEY, ELK_KEY_UP, 0);
            }
        }
        if (app->runState == ELK_RS_VERDICT && app->menu) {
            IMENUCTL_SetActive(app->menu, 0);
        }
        ELKTest_CancelTimer(app);
        return 1;
    }
    if (evt == EVT_APP_RESUME) {
        if (app->runState == ELK_RS_WAIT) {
            if (!hookHandled) {
                ELKPref_Delete(app); /* the case that stepped aside has ended */
                ELKTest_Advance(app);
                ELKTest_ArmTimer(app, ELK_TIMER_STEP_MS);
                app->runState = ELK_RS_TIMER;
            }
        } else if (app->runState == ELK_RS_VERDICT) {
            ITextCtl *boxes[3] = {app->msgBox, app->titleBox, app->modeBox};
            for (ITextCtl *box : boxes) {
                if (box) {
                    ITEXTCTL_Redraw(box);
                }
            }
            ShowMenu(app);
        } else if (app->runState == ELK_RS_TIMER) {
            ELKTest_ArmTimer(app, ELK_TIMER_STEP_MS);
        }
        return 1;
    }
    const XRTBool clr = (evt == EVT_KEY && wParam == ELK_KEY_CLR) ||
                        ((isKey || evt == EVT_POINTER_UP) && app->clrComplete);
    if (clr && !hookHandled) {
        const XRTBool waitingSaved = app->runState == ELK_RS_WAIT_SAVED;
        ELKTest_ClearContext(app, 0);
        if (waitingSaved) {
            PostToAgent(app, EVT_ELK_RUN_ABORTED);
        }
        ELKUI_ResetBox(app->msgBox);
        HideVerdictMenu(app);
        app->runState = ELK_RS_IDLE;
        PostToAgent(app, EVT_ELK_RUN_OVER);
        ISHELL_CloseApplet(ELK_SHELL(app), 0);
        return 1;
    }
    return hookHandled;
}

void ELKTest_ModuleFinished(void *context)
{
    ELKApp *app = (ELKApp *)context;
    ELK_H->memset(&app->moduleDoneCb, 0, sizeof(app->moduleDoneCb));
    ELKPref_Delete(app);
    const ELKModuleEntry *running = (app->modules && app->runningEntry >= 0 && app->runningEntry < app->modules->count)
                                        ? &app->modules->entries[app->runningEntry]
                                        : nullptr;
    /* The log is told whether this module runs again in the user-mode applet. */
    const XRTBool againInUserMode =
        IsKernelApplet(app) && running && running->userMode && app->effMode != ELK_MODE_KERNEL;
    ELKTest_ClearContext(app, againInUserMode ? 1 : 0);

    if (app->continueNext && running) {
        int32_t next = ELK_NO_ENTRY;
        int32_t flags = 0;
        if (app->tokenCount > 0) {
            next = RunnableFrom(app, running->nextRun);
            if (next != ELK_NO_ENTRY) {
                flags = app->modules->entries[next].runFlags;
            }
        } else {
            next = app->runningEntry + 1 < app->modules->count ? app->runningEntry + 1 : ELK_NO_ENTRY;
            flags = FlagsFromOptions(app);
        }
        if (next != ELK_NO_ENTRY) {
            app->runningClsId = app->modules->entries[next].clsId;
            ELKTest_StartModule(app, next, flags);
            return;
        }
    }

    app->runState = ELK_RS_IDLE;
    XRTBool userStarted = 0;
    XRTBool fatal = 0;
    if (IsKernelApplet(app) && app->startUserApplet && ELKMod_UserAppletClsId() != 0) {
        char *args = ELKTest_UserModeArgs(app);
        if (args && ISHELL_StartApplet(ELK_SHELL(app), ELKMod_UserAppletClsId(), args) == XRT_SUCCESS) {
            app->menuState = ELK_MS_USERMODE;
            userStarted = 1;
        } else {
            ELKApp_FatalError(app, "Unable to start ELK in user mode.");
            fatal = 1;
        }
        XRT_FREE(args);
    }
    if (userStarted) {
        return; /* the kernel-mode applet waits in the background until the user-mode run is over */
    }
    PostToAgent(app, EVT_ELK_RUN_OVER);
    if (fatal) {
        return; /* the error stays on the screen; its "Exit" closes the applet */
    }
    ISHELL_CloseApplet(ELK_SHELL(app), 0);
}

char *ELKTest_UserModeArgs(ELKApp *app)
{
    char options[64];
    ELK_H->memset(options, 0, sizeof(options));
    if (app->argsKept) {
        const size_t len = ELK_H->strlen(app->argsKept) + 5;
        char *args = (char *)XRT_MALLOC(len);
        if (args) {
            ELK_H->snprintf(args, len, "%s -al", app->argsKept);
        }
        return args;
    }
    if (app->cfg.configured == 1) {
        ELK_H->strlcat(options, "-rc ", sizeof(options));
    } else {
        if (app->cfg.logSession == ELK_LOGSESSION_SINGLE) {
            ELK_H->strlcat(options, "-ss ", sizeof(options));
        } else if (app->cfg.logSession == ELK_LOGSESSION_MULTI) {
            ELK_H->strlcat(options, "-sm ", sizeof(options));
        }
        ELK_H->strlcat(options, app->cfg.logFilter == 1 ? "-lf " : "-la ", sizeof(options));
        if (app->cfg.mode == ELK_MODE_KERNEL) {
            ELK_H->strlcat(options, "-dk ", sizeof(options));
        } else if (app->cfg.mode == ELK_MODE_USER) {
            ELK_H->strlcat(options, "-du ", sizeof(options));
        }
        ELK_H->strlcat(options, app->cfg.runOption == 1 ? "-ri " : app->cfg.runOption == 2 ? "-ru " : "-ra ",
                       sizeof(options));
    }
    options[kUserOptionChars] = 0;
    const char *module = "";
    if (!app->continueNext && app->modules && app->runningEntry >= 0 && app->runningEntry < app->modules->count) {
        module = app->modules->entries[app->runningEntry].name;
    }
    const size_t len = ELK_H->strlen(options) + ELK_H->strlen(module) + 5;
    char *args = (char *)XRT_MALLOC(len);
    if (args) {
        ELK_H->snprintf(args, len, "%s%s -al", options, module);
    }
    return args;
}

/* Kinds before which ELK writes a resume record: a record naming a case of another kind was not
 * written by this run. */
static XRTBool KindWritesRecord(int32_t kind)
{
    return kind == 4 || kind == 8 || kind == 9 || kind == 10 || kind == 13;
}

/* Whether a resume record can be acted on: it names a module of the list and, in the test list
 * that module gives now, a case that writes such a record. The module is created only to be
 * asked, before any log is opened, so that a record that cannot be used leaves no trace in the
 * results of the interrupted session. */
static XRTBool ResumeRecordUsable(ELKApp *app, const ELKPref *pref)
{
    if (ELKCfg_FindModuleByClass(app, pref->moduleClsId) == ELK_NO_ENTRY || pref->current < 0) {
        return 0;
    }
    IELKExt *probe = nullptr;
    ISHELL_CreateInstance(ELK_SHELL(app), pref->moduleClsId, &probe);
    if (!probe) {
        return 0;
    }
    char name[ELK_MODNAME_MAX];
    ELK_H->memset(name, 0, sizeof(name));
    ELKTestList *list = IELKEXT_GetTestList(probe, name);
    const XRTBool usable = list && list->entries && pref->current < list->count &&
                           KindWritesRecord(list->entries[pref->current].kind);
    ELKExt_FreeTestList(list);
    IELKEXT_Release(probe);
    return usable;
}

void ELKTest_ResumeRun(ELKApp *app, ELKPref *pref)
{
    if (!ResumeRecordUsable(app, pref)) {
        ELKApp_DiscardResumeRecord(app);
        ELKApp_StartFresh(app);
        return;
    }
    /* The run list is rebuilt against a fresh module list: re-read the start's own arguments. */
    char *startArgs = app->tokenCount > 0 ? app->argsKept : nullptr;
    if (startArgs) {
        app->argsKept = nullptr;
    }
    ELKApp_FreeArgs(app, 0);
    if (!ELKCfg_NewModuleList(app) || !ELKCfg_AddOwnModule(app)) {
        ELKApp_Status(app, "Load modules failed");
        XRT_FREE(startArgs);
        return;
    }
    if (startArgs) {
        ELKApp_ParseArgs(app, startArgs);
        if (pref->args) {
            XRT_FREE(app->argsKept);
            app->argsKept = pref->args;
            pref->args = nullptr;
        }
    } else if (pref->args) {
        app->argsKept = pref->args;
        pref->args = nullptr;
        ELKApp_ParseArgs(app, app->argsKept);
    }
    XRT_FREE(startArgs);

    app->continueNext = pref->continueNext;
    app->startUserApplet = pref->startUserApplet;
    app->runHead = ELKCfg_FindModuleByClass(app, pref->moduleClsId);
    ELKTest_EffectiveOptions(app, pref->runFlags);
    app->runningEntry = app->runHead;
    if (app->runHead != ELK_NO_ENTRY && ELKTest_LoadModule(app, pref->moduleClsId, pref->runFlags)) {
        ELKTestList *list = app->testList;
        /* The index comes from a file: it must name an entry of the list the module gave. */
        if (pref->current >= 0 && pref->current < list->count) {
            ELKApp_Status(app, "Resuming ELK");
            ELKTest_CancelTimer(app);
            app->current = pref->current;
            app->pass = pref->pass;
            app->repetition = pref->repetition;
            app->casesRun = pref->casesRun < 0 ? 0 : pref->casesRun;
            ELKEXT_OBJ(app->testModule)->caseNumber = app->current + 1;
            app->menuState = ELK_MS_RUNNING;
            ELKTest_BuildVerdictMenu(app);
            ELKTestEntry *entry = &list->entries[app->current];
            const int32_t kind = entry->kind;
            IELKEXT_SetCurrentTest(app->testModule, *entry);
            if (entry->run) {
                entry->run(app->testModule);
            }
            if (app->testList != list || !app->testModule) {
                return;
            }
            if (kind == 13) {
                app->runState = ELK_RS_WAIT;
            } else {
                ShowMenu(app);
                app->runState = ELK_RS_VERDICT;
            }
            return;
        }
        ELKTest_ClearContext(app, 0);
    }
    ELK_STATUSF(app, "Resume Failed %d", (int)pref->moduleClsId);
    ELKApp_PauseIfNewPlatform();
}

void ELKTest_ClearContext(ELKApp *app, int32_t flag)
{
    XRT_TRACE("!!! TEST_ClearContext !!!");
    app->current = -1;
    FreeTestList(app);
    ELKTest_CancelTimer(app);
    ELKUI_ResetBox(app->msgBox);
    ELKUI_ResetBox(app->titleBox);
    ELKUI_ResetBox(app->modeBox);
    if (app->testModule) {
        IELKExt *module = app->testModule;
        app->testModule = nullptr;
        IELKEXT_Abort(module);
        if (ELKEXT_OBJ(module)->log) {
            IELKLOG_Cleanup(ELKEXT_OBJ(module)->log, flag);
        }
        IELKEXT_Release(module);
    }
}

void ELKTest_BuildVerdictMenu(ELKApp *app)
{
    XRT_RELEASEIF(app->menu);
    if (ISHELL_CreateInstance(ELK_SHELL(app), XRTCLSID_SOFTKEYCTL, &app->menu) != XRT_SUCCESS || !app->menu) {
        app->menu = nullptr;
        ELKApp_Status(app, "Memory Alloc Failed");
        return;
    }
    IMENUCTL_SetRect(app->menu, &app->menuRect);
    const ELKTestEntry *entry = CurrentEntry(app);
    if (!entry) {
        return;
    }
    XRTWChar label[16];
    struct Item {
        uint16_t id;
        const char *text;
    };
    static const Item kContinue[] = {{ELK_CMD_CONTINUE, "Continue"}, {ELK_CMD_RETRY, "Retry"}};
    static const Item kPassFail[] = {{ELK_CMD_PASS, "Pass"}, {ELK_CMD_FAIL, "Fail"}, {ELK_CMD_RETRY, "Retry"}};
    const Item *items = HasContinueVerdict(entry->kind) ? kContinue : kPassFail;
    const int n = HasContinueVerdict(entry->kind) ? 2 : 3;
    for (int i = 0; i < n; ++i) {
        ELK_H->memset(label, 0, sizeof(label));
        ELK_H->widen(items[i].text, label, (int)sizeof(label));
        IMENUCTL_AddItem(app->menu, items[i].id, label, 0);
    }
}

void ELKTest_DrawProgress(ELKApp *app)
{
    IDisplay *display = ELK_DISPLAY(app);
    const ELKTestEntry *entry = CurrentEntry(app);
    if (!display || !entry) {
        return;
    }
    IDISPLAY_ClearScreen(display);
    char caseTitle[kCaseTitleChars + 1];
    if (app->progress != 0) {
        ELK_H->snprintf(caseTitle, sizeof(caseTitle), "%s.%d", entry->name, (int)app->progress);
    } else {
        ELK_H->snprintf(caseTitle, sizeof(caseTitle), "%s", entry->name);
    }
    SetTextBox(app, app->titleBox, app->modName, caseTitle);
    SetTextBox(app, app->modeBox, nullptr, ELKApp_IsUserApplet(app) ? "User Mode" : "Kernel Mode");

    const int line = ELKUI_LineHeight(app);
    const int width = (int)app->device.cxScreen - 10;
    XRTRect gauge = {5, (int16_t)(line * 7 / 2), (int16_t)(width > 0 ? width : 0), (int16_t)(line / 2 > 0 ? line / 2 : 1)};
    IDISPLAY_DrawFrame(display, &gauge, 0x000000);
    XRTRect fill = gauge;
    fill.dx = (int16_t)(gauge.dx * ELKTest_Percent(app->casesRun, app->casesToRun) / 100);
    if (fill.dx > 0) {
        IDISPLAY_FillRect(display, &fill, 0x2060C0);
    }
    XRTWChar label[32];
    ELK_H->memset(label, 0, sizeof(label));
    ELK_H->widen(ELKTest_KindLabel(entry->kind), label, (int)sizeof(label));
    IDISPLAY_DrawText(display, XRT_FONT_NORMAL, label, -1, 5, gauge.y + gauge.dy + 2, nullptr, XRT_DT_LEFT);
    IDISPLAY_Update(display);
}

void ELKTest_Refresh(ELKApp *app)
{
    if (app->casesToRun > 0 && CaseIsCurrent(app)) {
        ELKTest_DrawProgress(app);
    }
    if (app->msgBox) {
        ITEXTCTL_Redraw(app->msgBox);
    }
    if (app->menu && IMENUCTL_IsActive(app->menu)) {
        IMENUCTL_Redraw(app->menu);
    }
}

void ELKTest_Progress(void *context, uint16_t, uint16_t progress, XRTDWord)
{
    ELKApp *app = (ELKApp *)context;
    app->progress = progress;
    const ELKTestEntry *entry = CurrentEntry(app);
    if (!entry) {
        return;
    }
    if (!entry->noHeader) {
        ELKTest_DrawProgress(app);
    }
    if (entry->noTitle) {
        ELKUI_ResetBox(app->titleBox);
        ELKUI_ResetBox(app->modeBox);
    }
}

void ELKTest_ShowMessage(ELKApp *app, const XRTWChar *text)
{
    if (!app->msgBox) {
        return;
    }
    static const XRTWChar kEmpty[1] = {0};
    ITEXTCTL_SetText(app->msgBox, text ? text : kEmpty, -1);
    ITEXTCTL_SetFont(app->msgBox, XRT_FONT_NORMAL);
    ITEXTCTL_Redraw(app->msgBox);
    ITEXTCTL_SetActive(app->msgBox, 1);
}

} // extern "C"
