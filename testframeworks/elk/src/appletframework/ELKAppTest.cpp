/* ELK run control: takes the chosen modules one after the other, loads each by class ID, asks it
 * for its cases, orders the chosen ones, and drives them from a one-shot timer: runs a case, waits
 * where its kind says so, takes the tester's verdict, moves on. At the end it hands the run to the
 * user-mode applet or tells the test agent, and closes ELK. What a kind means and which cases a
 * run chooses come from ELKAppOrder; the screen is drawn by ELKAppDraw. */
#include "ELKApp.h"
#include "elk/IELKRunPlan.h"

namespace {

// IDs of configuration values (log filter, run type, mode) that ELKTest_EffectiveOptions reads,
// only for configured runs.
const uint16_t kCfgFilter = 100;
const uint16_t kCfgRunType = 101;
const uint16_t kCfgMode = 102;
const int32_t kCfgSelectionChars = 10000; /* a configuration line, converted in full */
// Longest option prefix ELKTest_UserModeArgs keeps; characters beyond it are cut off.
const int kUserOptionChars = 15;

IELKLog *ModuleLog(ELKApp *app)
{
    // Null while no module is loaded, so every caller checks before logging.
    return app->testModule ? ELKEXT_OBJ(app->testModule)->log : nullptr;
}

XRTBool IsKernelApplet(const ELKApp *app)
{
    return !ELKApp_IsUserApplet(app);
}

/* Run flags for a run that is not driven by tokens: the stored options. */
int32_t FlagsFromOptions(const ELKApp *app)
{
    // A configured setup overrides the stored run option. For example, runOption 1 gives
    // interactive only, 4 gives configured, and 0 or 6 give interactive and automated together.
    if (app->cfg.configured == 1) {
        return ELK_RUN_CONFIGURED;
    }
    switch (app->cfg.runOption) {
    case 1:
        return ELK_RUN_INTERACTIVE;
    case 2:
        return ELK_RUN_AUTOMATED;
    case 3:
    case 4:
    case 5:
        return ELK_RUN_CONFIGURED;
    default:
        return ELK_RUN_INTERACTIVE | ELK_RUN_AUTOMATED;
    }
}

/* The next run-list entry from `from` on that this applet runs (the user-mode applet passes over
 * modules without the user-mode flag). */
int32_t RunnableFrom(const ELKApp *app, int32_t from)
{
    // Walks the nextRun chain. guard starts at the entry count and the test guard-- >= 0 allows at
    // most count + 1 steps, so a chain that loops back still ends in ELK_NO_ENTRY. An out-of-range
    // index or a missing module list also gives ELK_NO_ENTRY.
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
    // Falls back to modName, the name the loaded module reported, when no list entry is running.
    if (app->modules && app->runningEntry >= 0 && app->runningEntry < app->modules->count) {
        return app->modules->entries[app->runningEntry].name;
    }
    return app->modName;
}

void PostToAgent(ELKApp *app, uint16_t evt)
{
    ISHELL_PostEvent(ELK_SHELL(app), XRT_POST_TOFRONT, ELKApp_TestAgent(app), evt, 0, 0);
}

/* Verdict command while the menu shows; true when taken. */
XRTBool OnVerdict(ELKApp *app, uint16_t cmd)
{
    // ELKTest_HandleEvent only calls this with a module loaded, so ext is not null.
    ELKExtObject *ext = ELKEXT_OBJ(app->testModule);
    switch (cmd) {
    // Continue passes verdict 0 to the hook and clears retry, but leaves the run state and menu as
    // they are.
    case ELK_CMD_CONTINUE:
        if (ext->hook) {
            ext->hook(app->testModule, EVT_ELK_VERDICT, 0, 0);
        }
        ext->retry = 0;
        return 1;
    case ELK_CMD_PASS:
    case ELK_CMD_FAIL: {
        // The hook gets 1 for pass and 2 for fail. If it returns nonzero it has handled the
        // verdict itself; otherwise ELK logs success or failure.
        const uint16_t verdict = cmd == ELK_CMD_PASS ? 1 : 2;
        if (!ext->hook || !ext->hook(app->testModule, EVT_ELK_VERDICT, verdict, 0)) {
            if (ext->log) {
                IELKLOG_LogStatus(ext->log, verdict == 1 ? ELKLOG_SUCCESS : ELKLOG_FAILED, nullptr);
            }
        }
        ext->retry = 0;
        ELKPref_Delete(app); /* a resumed case that wrote the record has ended */
        ELKTest_Advance(app);
        // The next case starts from the timer, not from inside the command handler.
        ELKTest_ArmTimer(app, ELK_TIMER_VERDICT_MS);
        app->runState = ELK_RS_TIMER;
        ELKUI_ResetBox(app->msgBox);
        ELKDraw_HideVerdictMenu(app);
        return 1;
    }
    // Retry passes 7 to the hook, and if the hook does not claim it the log is told to discard.
    // The case is not advanced, so the timer runs the same case again with retry set.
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
        ELKDraw_HideVerdictMenu(app);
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
        // The number is the entry's position in the module's array plus one, not its place in the
        // run order. An entry at entries[2] is case 3 wherever the chain puts it, which matches
        // the caseNumber ELKTest_RunTimer sets.
        IELKRUNPLAN_ExpectCase(plan, (int32_t)(entry - list->entries) + 1, entry->name);
    }
    // Only the plan interface obtained here is released; the log stays with the module.
    IELKRUNPLAN_Release(plan);
}

void FreeTestList(ELKApp *app)
{
    ELKExt_FreeTestList(app->testList);
    // Nulled so RunTimer, CaseFinished and Advance see that no list is loaded.
    app->testList = nullptr;
}

} // namespace

extern "C" {

/* Joins two selected-test lists into one block; null when memory ran out (both stay as they are). */
char **JoinSelections(char **first, char **second)
{
    // Both lists end with a null pointer. Only the pointers are copied, so the strings now belong
    // to the joined block and the caller frees just the two old arrays. Example: {"x"} and
    // {"y","z"} give a=1 and b=2, so the block has four slots, the last being the terminator
    // copied from second.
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
    // An unknown module name is skipped, not treated as an error: the list is freed and 1 is
    // returned. The function takes ownership of selected on every path and returns 0 only when
    // joining two lists runs out of memory.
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
    // Repeated selections of one module add their flags but queue it only once, at the tail of the
    // run list that starts at runHead.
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
    // Without the configured flag the stored options apply unchanged.
    if (!(flags & ELK_RUN_CONFIGURED)) {
        app->effFilter = app->cfg.logFilter;
        app->effRunType = app->cfg.runOption;
        app->effMode = app->cfg.mode;
        return;
    }
    int32_t value = 0;
    // The filter is 0 only when the value exists and is nonzero; a missing or zero value gives 1.
    app->effFilter = (ELKCfg_Value(app, kCfgFilter, &value) && value != 0) ? 0 : 1;
    value = 0;
    ELKCfg_Value(app, kCfgRunType, &value);
    // Value 1 gives automated and 2 interactive; any other or missing value gives all cases.
    app->effRunType = value == 1 ? ELK_RUNTYPE_AUTOMATED : value == 2 ? ELK_RUNTYPE_INTERACTIVE : ELK_RUNTYPE_ALL;
    /* A missing mode string means both modes, without a complaint. */
    XRTWChar wide[16];
    ELK_H->memset(wide, 0, sizeof(wide));
    value = 0;
    if (ISHELL_LoadResString(ELK_SHELL(app), ELK_FILE_TESTCONFIG, kCfgMode, wide, (int)sizeof(wide)) > 0) {
        char text[17];
        // The last wide character and text[16] are forced to zero, so the conversion and atoi
        // always get a terminated string.
        wide[15] = 0;
        ELK_H->narrow(wide, text, (int)sizeof(text));
        text[16] = 0;
        value = ELK_H->atoi(text);
    }
    // Mode 1 is kernel and 2 is user; any other or unparsable value means both.
    app->effMode = value == 1 ? ELK_MODE_KERNEL : value == 2 ? ELK_MODE_USER : ELK_MODE_BOTH;
}

void ELKTest_StartRun(ELKApp *app, uint16_t itemId, XRTDWord itemData)
{
    ELKApp_Status(app, "Initializing Tests ...");
    // The session counter goes up only on a fresh run, when no resume record was found and the log
    // is not being appended to. Clearing prefAbsent stops a second start in the same applet from
    // raising it again.
    if (app->prefAbsent && !app->appendLog) {
        ELKCfg_SetLogSession(app, app->cfg.logSession, app->cfg.session + 1);
        app->prefAbsent = 0;
    }
    int32_t entry = ELK_NO_ENTRY;
    int32_t flags = 0;
    const int32_t count = app->modules ? app->modules->count : 0;
    // A nonzero itemData means one module was picked from the menu, so only that module runs. With
    // no tokens and no pick, the module list runs from index 0 onward. In both cases the flags
    // come from the stored options.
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
        // With tokens, the run list from runHead is used, and each module keeps the flags its own
        // selection gave it.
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
    // The user-mode applet reports to the test agent that its part is done before closing.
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
    // A module is skipped when the mode excludes this applet, or when the run is configured-only
    // and the module has no configuration string. A skipped module can still ask for the user-mode
    // applet below.
    const XRTBool skip = (app->effMode == ELK_MODE_USER && kernel) || (app->effMode == ELK_MODE_KERNEL && !kernel) ||
                         (flags == ELK_RUN_CONFIGURED && entry->cfgStringId == 0);
    if (!skip) {
        started = ELKTest_LoadModule(app, entry->clsId, flags);
        // The entry pointer is taken again after the load instead of kept from before it.
        entry = &app->modules->entries[entryIdx];
    }
    // In the kernel-mode applet, a module flagged for user mode marks the user-mode applet to
    // start at the end, unless the mode is kernel only.
    if (kernel && app->effMode != ELK_MODE_KERNEL && entry->userMode) {
        app->startUserApplet = 1;
    }
    // On a skip or a failed load, ModuleFinished is scheduled rather than called directly. It may
    // start the next module, so a direct call would nest one StartModule inside another for each
    // module that fails.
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
    // Stored before loading because BuildOrder reads runFlags; only the low byte of flags is kept.
    app->runningClsId = cls;
    app->runFlags = (uint8_t)flags;
    IELKExt *module = nullptr;
    XRTResult result = ISHELL_CreateInstance(ELK_SHELL(app), cls, &module);
    // Failure is judged by the null pointer; the result code is only reported.
    if (!module) {
        ELK_H->diag_event(9, cls, (uint32_t)result);
        ELK_STATUSF(app, "Load failed %s (0x%08x)", ModuleEntryName(app), (unsigned)result);
        ELKApp_PauseIfNewPlatform();
        return 0;
    }
    app->testModule = module;
    if (!ELKPref_OpenModuleLog(app, module, ModuleEntryName(app))) {
        // On a log failure the module is released here; when BuildOrder fails, it has already
        // released the module itself.
        XRT_RELEASEIF(app->testModule);
        return 0;
    }
    if (!ELKTest_BuildOrder(app, app->runningEntry)) {
        return 0;
    }
    IELKLOG_SetOption(ModuleLog(app), app->effFilter);
    // The first case runs from this timer, not inside the load.
    ELKTest_ArmTimer(app, ELK_TIMER_STEP_MS);
    app->runState = ELK_RS_TIMER;
    app->progress = 0;
    return 1;
}

XRTBool ELKTest_BuildOrder(ELKApp *app, int32_t entryIdx)
{
    // A bad index leaves module null, so neither a configured selection nor a named list applies.
    ELKModuleEntry *module =
        (app->modules && entryIdx >= 0 && entryIdx < app->modules->count) ? &app->modules->entries[entryIdx] : nullptr;
    ELK_H->memset(app->modName, 0, sizeof(app->modName));
    FreeTestList(app);
    ELKTestList *list = IELKEXT_GetTestList(app->testModule, app->modName);
    // Forces a terminator on whatever name the module wrote into the buffer.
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
    // A repeat of 0 means one pass.
    if (list->repeat == 0) {
        list->repeat = 1;
    }
    // Counts every entry for every pass, chosen or not: 4 entries with repeat 3 give 12.
    app->casesToRun = (int32_t)list->count * (int32_t)list->repeat;

    char *cfg = nullptr;
    const int32_t flags = app->runFlags;
    // The selection string is read only for configured runs of a module that has a configuration
    // string ID.
    if ((flags & ELK_RUN_CONFIGURED) && module && module->cfgStringId) {
        cfg = ELKCfg_LoadString(app, module->cfgStringId, kCfgSelectionChars);
    }
    // ELKOrder_Link chains the chosen entries through first and next; cfg is freed right after and
    // not kept.
    ELKOrder_Link(list, flags, app->effRunType, cfg, module ? module->selected : nullptr);
    XRT_FREE(cfg);
    TellLogTheOrder(app, list);
    if (list->first) {
        app->current = (int32_t)(list->first - list->entries);
        app->repetition = 0;
        app->pass = 0;
        // casesRun counts the case about to run, so it starts at 1.
        app->casesRun = 1;
    } else {
        // With no chosen case, the first timer tick finishes the module.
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
    // A tick that arrives after the module was released does nothing.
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
    // current goes out of range at the end of the chain. With repeat 2, the first end raises pass
    // to 1, which is below 2, so the chain starts again at first. The second end raises pass to 2
    // and the module finishes.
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
    const ELKKindProps *props = ELKKind_Props(entry->kind);
    // The state is set before the case runs, so events that arrive while it runs are routed as for
    // a verdict or a wait. A record-writing kind first flushes the log and saves the resume
    // record, so a restart during the case can resume it.
    if (props->end == ELK_END_VERDICT) {
        app->runState = ELK_RS_INTERACTIVE;
    } else if (props->end == ELK_END_RESUME_VERDICT) {
        app->runState = ELK_RS_WAIT_VERDICT;
    } else if (props->writesRecord) {
        if (log) {
            IELKLOG_Flush(log);
        }
        ELKPref_Save(app);
    }
    // caseNumber is 1-based: entries[0] is case 1.
    ELKEXT_OBJ(app->testModule)->caseNumber = index + 1;
    if (entry->run) {
        IELKEXT_SetCurrentTest(app->testModule, *entry);
        if (!entry->noHeader) {
            app->progress = 1;
            ELKTest_DrawProgress(app);
        }
        // Flushed again so the output so far is written before the case body runs.
        if (log) {
            IELKLOG_Flush(log);
        }
        if (props->exitRequested) {
            app->exitRequested = 1;
        }
        entry->run(app->testModule);
        if (app->testList != list || !app->testModule) {
            return; /* the case ended the module run while it ran */
        }
    }
    switch (props->end) {
    // A case that simply returns moves on to the next step at once.
    case ELK_END_RETURN:
        ELKTest_Advance(app);
        ELKTest_ArmTimer(app, ELK_TIMER_STEP_MS);
        app->runState = ELK_RS_TIMER;
        break;
    case ELK_END_VERDICT:
        ELKTest_BuildVerdictMenu(app);
        // With holdVerdict or no menu, the verdict waits until SELECT is pressed, which
        // ELKTest_HandleEvent turns into the menu.
        if (entry->holdVerdict || !app->menu) {
            app->runState = ELK_RS_VERDICT_HELD;
        } else {
            ELKDraw_ShowMenu(app);
            app->runState = ELK_RS_VERDICT;
        }
        break;
    // The menu is built now but shown only when the module reports the case finished.
    case ELK_END_RESUME_VERDICT:
        ELKTest_BuildVerdictMenu(app);
        break;
    // The case waits for the module in ELK_RS_WAIT_SAVED, with the menu area cleared.
    case ELK_END_RESUME_SAVED:
        app->runState = ELK_RS_WAIT_SAVED;
        ELKUI_ClearRect(app, &app->menuRect);
        ELKDraw_Update(app);
        break;
    case ELK_END_RESUME:
        app->runState = ELK_RS_WAIT;
        break;
    // An unknown end kind ends the module.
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
    // Each entry runs entry->repeat times before the chain moves on. With repeat 2, the first call
    // leaves repetition at 1 and the same case runs again. The second call reaches 2, resets it to
    // 0 and moves to next. At the end of the chain current becomes ELK_NO_CASE, which RunTimer
    // turns into another pass or the module's end.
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
    // A case ending in ELK_END_RESUME_VERDICT gets its menu now; without a menu it stays waiting.
    case ELK_RS_WAIT_VERDICT:
        if (app->menu) {
            ELKDraw_ShowMenu(app);
            app->runState = ELK_RS_VERDICT;
        }
        return;
    // No case is waiting in these states, so the report is ignored.
    case ELK_RS_IDLE:
    case ELK_RS_TIMER:
        return;
    // The module's own report ends a case whose menu is showing: the menu is hidden and the run
    // moves on without a tester verdict.
    case ELK_RS_VERDICT:
        ELKDraw_HideVerdictMenu(app);
        ELKDraw_Update(app);
        break;
    default:
        break;
    }
    // Every other waiting state ends the case: the resume record is removed and the next case runs
    // from the timer.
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
        // Suspend and resume are claimed; every other event is returned unhandled.
        return evt == EVT_APP_SUSPEND || evt == EVT_APP_RESUME;
    }
    if (evt == EVT_APP_RESUME) {
        ELKDraw_Update(app);
    }
    const XRTBool menuShowing = app->menu && IMENUCTL_IsActive(app->menu);
    // isKey covers EVT_KEY and the press-to-held range; it is used below for CLR handling.
    const XRTBool isKey = evt == EVT_KEY || (evt >= EVT_KEY_PRESS && evt <= EVT_KEY_HELD);
    // Up and down keys go to the message box before anything else sees them.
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
        // Commands count as verdicts only while the menu shows; other commands fall through to the
        // hook.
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
    // A held verdict is shown when SELECT is pressed.
    if (evt == EVT_KEY && wParam == ELK_KEY_SELECT && app->runState == ELK_RS_VERDICT_HELD) {
        ELKDraw_ShowMenu(app);
        app->runState = ELK_RS_VERDICT;
        return 1;
    }

    ELKExtObject *ext = ELKEXT_OBJ(app->testModule);
    // Every event not claimed above reaches the module's hook. Its result decides the resume and
    // CLR handling below.
    const XRTBool hookHandled = ext->hook ? ext->hook(app->testModule, evt, wParam, dwParam) : 0;
    if (!app->testModule) {
        return 1; /* the hook ended the run */
    }

    // On suspend each text box gets an up key, the menu is deactivated and the timer stopped; on
    // resume the timer is re-armed only in ELK_RS_TIMER.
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
        // Unless the hook claims the resume, a case waiting in ELK_RS_WAIT ends when the applet
        // comes back.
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
            ELKDraw_ShowMenu(app);
        } else if (app->runState == ELK_RS_TIMER) {
            ELKTest_ArmTimer(app, ELK_TIMER_STEP_MS);
        }
        return 1;
    }
    // CLR quits; once clrComplete is set, any key or pointer release quits too. A hook that
    // handled the event prevents quitting.
    const XRTBool clr =
        (evt == EVT_KEY && wParam == ELK_KEY_CLR) || ((isKey || evt == EVT_POINTER_UP) && app->clrComplete);
    if (clr && !hookHandled) {
        // Read before the context is cleared. Quitting while a case waits for the module also
        // tells the agent the run was aborted, before the usual run-over event.
        const XRTBool waitingSaved = app->runState == ELK_RS_WAIT_SAVED;
        ELKTest_ClearContext(app, 0);
        if (waitingSaved) {
            PostToAgent(app, EVT_ELK_RUN_ABORTED);
        }
        ELKUI_ResetBox(app->msgBox);
        ELKDraw_HideVerdictMenu(app);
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
    // Zeroed so the callback block can be scheduled again for the next module.
    ELK_H->memset(&app->moduleDoneCb, 0, sizeof(app->moduleDoneCb));
    ELKPref_Delete(app);
    const ELKModuleEntry *running = (app->modules && app->runningEntry >= 0 && app->runningEntry < app->modules->count)
                                        ? &app->modules->entries[app->runningEntry]
                                        : nullptr;
    /* The log is told whether this module runs again in the user-mode applet. */
    const XRTBool againInUserMode =
        IsKernelApplet(app) && running && running->userMode && app->effMode != ELK_MODE_KERNEL;
    // Flag 1 tells the log cleanup that the module runs again in user mode.
    ELKTest_ClearContext(app, againInUserMode ? 1 : 0);

    // Only a start that runs all modules moves on; a module picked from the menu runs alone.
    if (app->continueNext && running) {
        int32_t next = ELK_NO_ENTRY;
        int32_t flags = 0;
        // With tokens, the next runnable entry of the run list follows. Without them, the next
        // index of the module list follows, with the stored options.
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
    // Only the kernel-mode applet starts the user-mode one, and only if a module asked for it and
    // a user applet class exists.
    if (IsKernelApplet(app) && app->startUserApplet && ELKMod_UserAppletClsId() != 0) {
        char *args = ELKTest_UserModeArgs(app);
        if (args && ISHELL_StartApplet(ELK_SHELL(app), ELKMod_UserAppletClsId(), args) == XRT_SUCCESS) {
            app->menuState = ELK_MS_USERMODE;
            userStarted = 1;
        } else {
            // Null arguments count as a failure to start.
            ELKApp_FatalError(app, "Unable to start ELK in user mode.");
            fatal = 1;
        }
        XRT_FREE(args);
    }
    if (userStarted) {
        return; /* the kernel-mode applet waits in the background until the user-mode run is over */
    }
    // Reached after a fatal error too, so the agent learns the run is over; only a successful
    // user-mode start skips this.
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
    // A start with arguments passes them on with " -al" appended. len adds four for " -al" and one
    // for the terminator, so "-ra -lf" (7 characters) needs 12 bytes.
    if (app->argsKept) {
        const size_t len = ELK_H->strlen(app->argsKept) + 5;
        char *args = (char *)XRT_MALLOC(len);
        if (args) {
            ELK_H->snprintf(args, len, "%s -al", app->argsKept);
        }
        return args;
    }
    // Otherwise the options are rebuilt from the stored configuration, one token per setting.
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
        ELK_H->strlcat(options,
                       app->cfg.runOption == 1   ? "-ri "
                       : app->cfg.runOption == 2 ? "-ru "
                                                 : "-ra ",
                       sizeof(options));
    }
    options[kUserOptionChars] = 0;
    const char *module = "";
    // The module name is added only when a single module was picked from the menu.
    if (!app->continueNext && app->modules && app->runningEntry >= 0 && app->runningEntry < app->modules->count) {
        module = app->modules->entries[app->runningEntry].name;
    }
    // The result is null on allocation failure; the caller frees it.
    const size_t len = ELK_H->strlen(options) + ELK_H->strlen(module) + 5;
    char *args = (char *)XRT_MALLOC(len);
    if (args) {
        ELK_H->snprintf(args, len, "%s%s -al", options, module);
    }
    return args;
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
    // The index must name an entry of the list, and that entry's kind must write a record. After
    // the probe is created, the list is freed and the probe released whatever the outcome.
    const XRTBool usable = list && list->entries && pref->current < list->count &&
                           ELKKind_Props(list->entries[pref->current].kind)->writesRecord;
    ELKExt_FreeTestList(list);
    IELKEXT_Release(probe);
    return usable;
}

void ELKTest_ResumeRun(ELKApp *app, ELKPref *pref)
{
    // A rejected record is discarded and the run starts as if none had been found.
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
    // On failure the status shows and the applet stays open with no run.
    if (!ELKCfg_NewModuleList(app) || !ELKCfg_AddOwnModule(app)) {
        ELKApp_Status(app, "Load modules failed");
        XRT_FREE(startArgs);
        return;
    }
    ELKCfg_ReportUnnamedModule(app);
    if (startArgs) {
        ELKApp_ParseArgs(app, startArgs);
        // Arguments saved in the record replace the kept start arguments after those are parsed.
        // Without start tokens, the record's arguments are both kept and parsed. Either way
        // ownership of pref->args moves to app.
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

    // The run continues with the settings and module the record names, not those of the new start.
    app->continueNext = pref->continueNext;
    app->startUserApplet = pref->startUserApplet;
    app->runHead = ELKCfg_FindModuleByClass(app, pref->moduleClsId);
    ELKTest_EffectiveOptions(app, pref->runFlags);
    app->runningEntry = app->runHead;
    // LoadModule rebuilds the case order and arms the step timer.
    if (app->runHead != ELK_NO_ENTRY && ELKTest_LoadModule(app, pref->moduleClsId, pref->runFlags)) {
        ELKTestList *list = app->testList;
        /* The index comes from a file: it must name an entry of the list the module gave. */
        if (pref->current >= 0 && pref->current < list->count) {
            ELKApp_Status(app, "Resuming ELK");
            // The timer LoadModule armed is cancelled because the resumed case runs here directly.
            ELKTest_CancelTimer(app);
            app->current = pref->current;
            app->pass = pref->pass;
            app->repetition = pref->repetition;
            // A negative count read from the file becomes 0.
            app->casesRun = pref->casesRun < 0 ? 0 : pref->casesRun;
            ELKEXT_OBJ(app->testModule)->caseNumber = app->current + 1;
            app->menuState = ELK_MS_RUNNING;
            ELKTest_BuildVerdictMenu(app);
            ELKTestEntry *entry = &list->entries[app->current];
            /* An automated case has no verdict to ask: it waits for IELKEXT_ResumeTest again. */
            const XRTBool automated = ELKKind_Props(entry->kind)->automated;
            IELKEXT_SetCurrentTest(app->testModule, *entry);
            if (entry->run) {
                entry->run(app->testModule);
            }
            if (app->testList != list || !app->testModule) {
                return;
            }
            // Automated cases wait in ELK_RS_WAIT; the others show the verdict menu at once.
            if (automated) {
                app->runState = ELK_RS_WAIT;
            } else {
                ELKDraw_ShowMenu(app);
                app->runState = ELK_RS_VERDICT;
            }
            return;
        }
        // An index outside the list the module gives now unloads the module again.
        ELKTest_ClearContext(app, 0);
    }
    // Reached on every failure after the record passed the check; the status shows the class ID.
    ELK_STATUSF(app, "Resume Failed %d", (int)pref->moduleClsId);
    ELKApp_PauseIfNewPlatform();
}

void ELKTest_ClearContext(ELKApp *app, int32_t flag)
{
    XRT_TRACE("!!! TEST_ClearContext !!!");
    // current -1 is out of range of any list.
    app->current = -1;
    FreeTestList(app);
    ELKTest_CancelTimer(app);
    ELKUI_ResetBox(app->msgBox);
    ELKUI_ResetBox(app->titleBox);
    ELKUI_ResetBox(app->modeBox);
    if (app->testModule) {
        IELKExt *module = app->testModule;
        // testModule is nulled before the abort, so events or reports that arrive during it find
        // no module. The log is cleaned up with flag before the module is released.
        app->testModule = nullptr;
        IELKEXT_Abort(module);
        if (ELKEXT_OBJ(module)->log) {
            IELKLOG_Cleanup(ELKEXT_OBJ(module)->log, flag);
        }
        IELKEXT_Release(module);
    }
}

} // extern "C"
