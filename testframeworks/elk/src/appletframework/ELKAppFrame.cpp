/* The ELK applet's frame: the event handler the applet base calls, the start-up with its argument
 * string and options, stop and teardown, notifications, the CLR and END pointer gestures, ELK's
 * private events and the status line. */
#include "ELKApp.h"

namespace {

const uint32_t kNotifyStartup = 0x1;     /* the shell has started: write the start marker */
const uint32_t kNotifyStartFailed = 0x2; /* an applet could not be started */
const uint16_t kStartCloseBit = 0x2;     /* start word: close at once when arguments came along */
// The second half of the END gesture must begin within this many milliseconds of the first half
// ending.
const uint32_t kGestureWindowMs = 2000;
// The status line shows at most this many characters; each buffer has one more slot for the
// terminator.
const int kStatusChars = 63;
// The "Invalid Param " text together with the token is cut to this many characters.
const int kInvalidParamChars = 59;

// These index app->gesture. G_TOP_LEFT and G_TOP_LEFT2 get the same rectangle, but the CLR
// recogniser tests the first on release and the END recogniser tests the second on press.
enum { G_TOP_RIGHT, G_TOP_LEFT, G_BOTTOM_LEFT, G_TOP_LEFT2, G_BOTTOM_RIGHT };

XRTBool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char Lower(char c)
{
    // Only ASCII capitals change; every other byte is returned as it is.
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

/* ---- argument string ------------------------------------------------------------------------ */

XRTBool AddToken(ELKApp *app, char *token, int32_t *capacity)
{
    // Capacity counts slots including the closing null, so the array grows while there is still
    // room for it. It starts at 8 and then doubles: with capacity 8 and 7 tokens, 7 + 1 >= 8 grows
    // it to 16. On failure the old array and count stay as they were.
    if (app->tokenCount + 1 >= *capacity) {
        int32_t grown = *capacity ? *capacity * 2 : 8;
        char **tokens = (char **)XRT_REALLOC(app->tokens, sizeof(char *) * (size_t)grown);
        if (!tokens) {
            return 0;
        }
        app->tokens = tokens;
        *capacity = grown;
    }
    app->tokens[app->tokenCount++] = token;
    // The token array is kept null-terminated after every add.
    app->tokens[app->tokenCount] = nullptr;
    return 1;
}

/* Copies one trimmed name [from, to) into the name area; returns the copy. */
char *KeepName(char **area, const char *from, const char *to)
{
    // Blanks are trimmed at both ends. The area must have room for the name plus its terminator,
    // and it is advanced past that terminator so the next name follows directly.
    while (from < to && IsBlank(*from)) {
        ++from;
    }
    while (to > from && IsBlank(to[-1])) {
        --to;
    }
    char *name = *area;
    size_t len = (size_t)(to - from);
    ELK_H->memmove(name, from, len);
    name[len] = 0;
    *area += len + 1;
    return name;
}

/* "-rs" item: module[,test[,test...]] in [from, to). False when memory ran out: the selection
 * could not be taken as given. */
XRTBool SelectTests(ELKApp *app, char **area, const char *from, const char *to)
{
    // The part before the first comma names the module; the rest, if any, names its tests.
    const char *comma = from;
    while (comma < to && *comma != ',') {
        ++comma;
    }
    char *module = KeepName(area, from, comma);
    // An empty module name selects nothing and still counts as success.
    if (!*module) {
        return 1;
    }
    if (comma >= to) {
        return ELKTest_SelectModule(app, module, ELK_RUN_SELECTED, nullptr);
    }
    // One more name than there are commas, so the array has room for every name plus the closing
    // null. For "m,a,,b" that is 3 names and 4 slots; the empty middle name is skipped, so n ends
    // at 2.
    int32_t names = 1;
    for (const char *p = comma + 1; p < to; ++p) {
        names += *p == ',';
    }
    char **selected = (char **)XRT_MALLOC(sizeof(char *) * (size_t)(names + 1));
    if (!selected) {
        return 0;
    }
    int32_t n = 0;
    const char *p = comma + 1;
    // The condition is <= so that the last name, ending at to, is taken as well; p = end + 1 then
    // steps past to and ends the loop.
    while (p <= to) {
        const char *end = p;
        while (end < to && *end != ',') {
            ++end;
        }
        char *test = KeepName(area, p, end);
        if (*test) {
            selected[n++] = test;
        }
        p = end + 1;
    }
    selected[n] = nullptr;
    // If every name was empty, the list is dropped and the whole module is selected, the same as
    // when there is no comma. ELKApp_ParseArgs frees each entry's selected list on the next parse.
    if (n == 0) {
        XRT_FREE(selected);
        selected = nullptr;
    }
    return ELKTest_SelectModule(app, module, ELK_RUN_SELECTED, selected);
}

/* The selection list behind "-rs", "-ri", "-ru", "-ra" or "-rc", starting at p; returns where the
 * list ends (the next '-' or the end), or null when memory ran out. */
const char *TakeSelection(ELKApp *app, char **area, const char *p, char option)
{
    // Blanks after the option letters are skipped. The list then runs up to the next '-' or the
    // end of the text, so a module name cannot contain '-'.
    while (IsBlank(*p)) {
        ++p;
    }
    const char *end = p;
    while (*end && *end != '-') {
        ++end;
    }
    // The option letter becomes the run flag. 's' and any letter not listed here give
    // ELK_RUN_SELECTED.
    int32_t flag = option == 'i'   ? ELK_RUN_INTERACTIVE
                   : option == 'u' ? ELK_RUN_AUTOMATED
                   : option == 'a' ? (ELK_RUN_INTERACTIVE | ELK_RUN_AUTOMATED)
                   : option == 'c' ? ELK_RUN_CONFIGURED
                                   : ELK_RUN_SELECTED;
    // With no module list loaded, the loop selects nothing and still succeeds.
    if (end == p) {
        /* An empty list selects every module. */
        for (int32_t i = 0; app->modules && i < app->modules->count; ++i) {
            if (!ELKTest_SelectModule(app, app->modules->entries[i].name, flag, nullptr)) {
                return nullptr;
            }
        }
        return end;
    }
    const char *item = p;
    // Items are separated by ':'. For 's' each item is module[,test...]; for the other options it
    // is a module name, and empty items are skipped.
    while (item < end) {
        const char *stop = item;
        while (stop < end && *stop != ':') {
            ++stop;
        }
        if (option == 's') {
            if (!SelectTests(app, area, item, stop)) {
                return nullptr;
            }
        } else {
            char *name = KeepName(area, item, stop);
            if (*name && !ELKTest_SelectModule(app, name, flag, nullptr)) {
                return nullptr;
            }
        }
        item = stop + 1;
    }
    return end;
}

void InvalidParam(ELKApp *app, const char *token)
{
    char text[kInvalidParamChars + 1];
    // snprintf cuts the text to fit the buffer, so long tokens are shortened rather than
    // overrunning it.
    ELK_H->snprintf(text, sizeof(text), "Invalid Param %s", token);
    ELKApp_Status(app, text);
}

/* One option token. Only the option letter is taken in either case; the letter behind it is
 * compared as written, except for the "-r" options. */
void ApplyOption(ELKApp *app, const char *token)
{
    // Only the option letter is lower-cased, so "-AL" reads as 'a' with 'L' and sets nothing. A
    // token that is only "-" gets no third letter, so nothing past its terminator is read, and it
    // lands in the default case.
    const char letter = Lower(token[1]);
    const char third = !letter ? 0 : letter == 'r' ? Lower(token[2]) : token[2];
    switch (letter) {
    // Unknown letters after 'a', 'd' and 's' are ignored silently, while 'l', 'r' and unknown
    // option letters are reported as invalid.
    case 'a':
        if (third == 'l') {
            app->appendLog = 1;
        }
        break;
    case 'd':
        if (third == 'k') {
            app->cfg.mode = ELK_MODE_KERNEL;
        } else if (third == 'u') {
            app->cfg.mode = ELK_MODE_USER;
        }
        break;
    case 'l':
        if (third == 'a') {
            app->cfg.logFilter = 0;
        } else if (third == 'f') {
            app->cfg.logFilter = 1;
        } else {
            InvalidParam(app, token);
        }
        break;
    case 'r':
        switch (third) {
        case 'a':
            app->cfg.runOption = 0;
            break;
        case 'i':
            app->cfg.runOption = 1;
            break;
        case 'u':
            app->cfg.runOption = 2;
            break;
        case 'c':
            app->cfg.runOption = 3;
            break;
        // The "-rs" list was already taken by ELKApp_ParseArgs, so there is nothing left to set
        // here.
        case 's':
            break;
        case 'e':
            // "-re" is the argument OnResumeCommand starts the other ELK applet with.
            app->resumeStart = 1;
            break;
        default:
            InvalidParam(app, token);
            break;
        }
        break;
    case 's':
        if (third == 's') {
            app->cfg.logSession = ELK_LOGSESSION_SINGLE;
        } else if (third == 'm') {
            app->cfg.logSession = ELK_LOGSESSION_MULTI;
        }
        break;
    default:
        InvalidParam(app, token);
        break;
    }
}

/* ---- gestures ------------------------------------------------------------------------------- */

/* A point lies inside when it is strictly between the edges. */
XRTBool Inside(const XRTRect *r, uint32_t x, uint32_t y)
{
    // Widening to 64 bits keeps x + dx from overflowing and lets the unsigned point be compared
    // with the signed rectangle. Edge points are outside: with x = 0, only x >= 1 counts.
    return (int64_t)x > r->x && (int64_t)x < (int64_t)r->x + r->dx && (int64_t)y > r->y &&
           (int64_t)y < (int64_t)r->y + r->dy;
}

void ComputeGestureRects(ELKApp *app)
{
    // The screen is cut into thirds and each rectangle is a corner cell. On a 240 by 320 screen
    // that gives w3 = 80, h3 = 106, right = 160 and bottom = 213.
    const int16_t w = (int16_t)app->device.cxScreen;
    const int16_t h = (int16_t)app->device.cyScreen;
    const int16_t w3 = (int16_t)(w / 3), h3 = (int16_t)(h / 3);
    const int16_t right = (int16_t)(2 * w / 3), bottom = (int16_t)(2 * h / 3);
    app->gesture[G_TOP_RIGHT] = XRTRect{right, 0, w3, h3};
    app->gesture[G_TOP_LEFT] = XRTRect{0, 0, w3, h3};
    app->gesture[G_BOTTOM_LEFT] = XRTRect{0, bottom, w3, h3};
    app->gesture[G_TOP_LEFT2] = XRTRect{0, 0, w3, h3};
    app->gesture[G_BOTTOM_RIGHT] = XRTRect{right, bottom, w3, h3};
}

void ClearEndGesture(ELKApp *app)
{
    // Only the END recogniser is reset; the CLR bits and both complete flags stay.
    app->endBits = 0;
    app->endFirstTime = 0;
    app->endSecondTime = 0;
}

void ClearGestures(ELKApp *app)
{
    // Also drops the complete flags; ELKApp_HandleEvent calls this once a completed gesture has
    // been seen by one dispatch.
    app->clrBits = 0;
    ClearEndGesture(app);
    app->clrComplete = 0;
    app->endComplete = 0;
}

/* Feeds one pointer event to the CLR and END gesture recognisers. */
void TrackPointer(ELKApp *app, uint16_t evt, const char *text)
{
    uint32_t x = 0, y = 0, now = 0;
    if (!ELKApp_ParsePointer(text, &x, &y, &now)) {
        return; /* a malformed event says nothing about a gesture */
    }
    // CLR is press top-right (1), move (2), release top-left (4), for 7. END is the same press and
    // move with release bottom-left, for 7 and a time stamp, then press top-left (8), move (16)
    // and release bottom-right (32), for 63.
    if (evt == EVT_POINTER_DOWN) {
        if (Inside(&app->gesture[G_TOP_RIGHT], x, y)) {
            app->clrBits |= 1;
            app->endBits |= 1;
        } else if (Inside(&app->gesture[G_TOP_LEFT2], x, y)) {
            app->endBits |= 8;
            app->endSecondTime = now;
            // Unsigned subtraction, so a wrapped clock still gives the elapsed time. If the first
            // half never finished, endFirstTime is 0 and a late press clears the END bits.
            if (app->endSecondTime - app->endFirstTime > kGestureWindowMs) {
                ClearEndGesture(app);
            }
        }
    } else if (evt == EVT_POINTER_MOVE) {
        if (app->clrBits & 1) {
            app->clrBits |= 2;
        }
        if (app->endBits & 1) {
            app->endBits |= 2;
        }
        if (app->endBits & 8) {
            app->endBits |= 16;
        }
    } else {
        if (Inside(&app->gesture[G_TOP_LEFT], x, y)) {
            app->clrBits |= 4;
            if (app->clrBits != 7) {
                app->clrBits = 0;
            }
        } else if (Inside(&app->gesture[G_BOTTOM_LEFT], x, y)) {
            app->endBits |= 4;
            // Only exactly 7 stamps the time. Bits left from an earlier second half, such as 15,
            // reset the END recogniser instead.
            if (app->endBits == 7) {
                app->endFirstTime = now;
            } else {
                ClearEndGesture(app);
            }
        } else if (Inside(&app->gesture[G_BOTTOM_RIGHT], x, y)) {
            app->endBits |= 32;
            if (app->endBits != 63) {
                ClearEndGesture(app);
            }
        } else {
            // A release anywhere else resets both recognisers.
            app->clrBits = 0;
            ClearEndGesture(app);
        }
        // Completion is checked only on release, and CLR wins if both would complete.
        if (app->clrBits == 7) {
            app->clrComplete = 1;
            XRT_TRACE("A CLR key is formed");
        } else if (app->endBits == 63) {
            app->endComplete = 1;
            XRT_TRACE("AN END key is formed");
        }
    }
}

/* ---- start-up ------------------------------------------------------------------------------- */

void ReadDevice(ELKApp *app)
{
    // The record is zeroed first, so fields the shell leaves unset read as 0.
    ELK_H->memset(&app->device, 0, sizeof(app->device));
    ISHELL_GetDeviceInfo(ELK_SHELL(app), &app->device);
}

void ClearScreen(ELKApp *app)
{
    if (ELK_DISPLAY(app)) {
        IDISPLAY_ClearScreen(ELK_DISPLAY(app));
    }
}

XRTBool Initialise(ELKApp *app)
{
    app->startUserApplet = 0;
    // Without a file manager, start-up fails before anything else is made.
    if (ISHELL_CreateInstance(ELK_SHELL(app), XRTCLSID_FILEMGR, &app->fileMgr) != XRT_SUCCESS || !app->fileMgr) {
        app->fileMgr = nullptr;
        return 0;
    }
    if (ISHELL_CreateInstance(ELK_SHELL(app), XRTCLSID_ELKLOG, &app->log) != XRT_SUCCESS || !app->log) {
        app->log = nullptr;
        ELKApp_Status(app, "ELKLog load failed");
        // The file manager is released when the log cannot be made, so a failed start holds
        // neither.
        XRT_RELEASEIF(app->fileMgr);
        return 0;
    }
    if (!ELKCfg_Read(app, &app->cfg)) {
        ELKCfg_WriteDefaults(app);
    }
    // A start with arguments resets these four settings before the options apply, so the stored
    // configuration does not carry them into the run.
    if (app->tokenCount > 0) {
        app->cfg.logFilter = 0;
        app->cfg.mode = ELK_MODE_KERNEL;
        app->cfg.logSession = 0;
        app->cfg.configured = 0;
        ELKApp_ApplyOptions(app);
    }
    // Set after the options, so "-la" and "-lf" take effect.
    IELKLOG_SetOption(app->log, app->cfg.logFilter);
    ReadDevice(app);
    ComputeGestureRects(app);
    IELKLOG_SetSession(app->log, ELKCfg_SessionValue(app));
    // prefAbsent records whether the resume file was missing at start-up.
    app->prefAbsent = IFILEMGR_Test(app->fileMgr, ELK_FILE_PREF) != XRT_SUCCESS;
    app->menuState = ELK_MS_NONE;
    ELKUI_BuildMenuTable(app);
    ELKUI_CreateObjects(app);

    ELKPref pref;
    if (!ELKPref_Read(app, &pref)) {
        if (!app->prefAbsent) {
            ELKApp_DiscardResumeRecord(app); /* there, but unreadable or lying about its length */
        }
        ELKApp_StartFresh(app);
    } else {
        // Only a readable record matters here: its arguments are freed, and the resume is posted
        // to this applet as a command, with the applet brought to the front.
        XRT_FREE(pref.args);
        ISHELL_PostEvent(ELK_SHELL(app), XRT_POST_TOFRONT, app->ownClsId, EVT_COMMAND, ELK_CMD_RESUME, 0);
    }
    // Start-up counts as successful whether it resumed or started fresh.
    return 1;
}

XRTBool OnStart(ELKApp *app, uint16_t wParam, XRTDWord dwParam)
{
    const XRTAppStart *start = (const XRTAppStart *)dwParam;
    // restartPending is set when a stop followed a yield, and the applet then kept its state. This
    // start picks the work up again, either the user-mode applet or the current case's resume
    // callback, without reading arguments again.
    if (app->restartPending) {
        app->restartPending = 0;
        if (app->menuState == ELK_MS_USERMODE) {
            ISHELL_StartApplet(ELK_SHELL(app), ELKMod_UserAppletClsId(), nullptr);
        } else if (app->testList && app->testModule && app->current >= 0 && app->current < app->testList->count) {
            ELKTestEntry *entry = &app->testList->entries[app->current];
            if (entry->resume) {
                entry->resume(app->testModule);
            }
        }
        return 1;
    }
    const char *args = start ? start->args : nullptr;
    // The close bit only acts when arguments came with the start.
    if ((wParam & kStartCloseBit) && args) {
        ISHELL_CloseApplet(ELK_SHELL(app), 0);
        return 1;
    }
    ReadDevice(app);
    ClearScreen(app);
    // The kept copy is freed as well, so ELKApp_ParseArgs copies this start's arguments afresh.
    ELKApp_FreeArgs(app, 0);
    app->continueNext = 1;
    // The module list is built once and kept across later starts until teardown frees it.
    if (!app->modules) {
        if (!ELKCfg_NewModuleList(app)) {
            ELKApp_Status(app, "Load modules failed");
            return 1;
        }
        if (!ELKCfg_AddOwnModule(app)) {
            ELKApp_Status(app, "Load modules failed");
            return 1;
        }
    }
    if (args && !ELKApp_ParseArgs(app, args)) {
        /* Run without its arguments, the start would be a different run from the one asked for. */
        ELKApp_Status(app, "ELK START");
        ELKApp_Status(app, "Memory Alloc Failed");
        ISHELL_CloseApplet(ELK_SHELL(app), 0);
        return 1;
    }
    ELKApp_Status(app, "ELK START");
    ELKCfg_ReportUnnamedModule(app);
    return Initialise(app);
}

void OnNotify(ELKApp *app, const XRTNotify *notify)
{
    // Only notifications from the shell are acted on.
    if (!notify || notify->notifierClsId != XRTCLSID_SHELL) {
        return;
    }
    if (notify->mask & kNotifyStartup) {
        ELKPref_WriteInitMarker(app);
    }
    // An applet failed to start: if data[0] is the user test agent's class and data[1] is
    // non-zero, user mode cannot run.
    if ((notify->mask & kNotifyStartFailed) && notify->data) {
        const uint32_t *data = (const uint32_t *)notify->data;
        if (data[0] == XRTCLSID_USERTESTAGENT && data[1] != 0) {
            ELKApp_FatalError(app, "Unable to start ELK in user mode.");
        }
    }
}

void OnPrompt(ELKApp *app, ELKPromptRecord *record)
{
    // The record arrives by pointer in the event. Its fields are handed to ELKUI_Prompt and the
    // record is then freed here; a null record is dropped.
    if (!record) {
        return;
    }
    ELKUI_Prompt(app, record->ext, record->title, record->text, record->buttons, record->callback);
    XRT_FREE(record);
}

void HideMenu(ELKApp *app)
{
    if (!app->menu) {
        return;
    }
    // The menu is deactivated, its area erased and the display updated.
    XRTRect rect;
    IMENUCTL_GetRect(app->menu, &rect);
    IMENUCTL_SetActive(app->menu, 0);
    ELKUI_ClearRect(app, &rect);
    if (ELK_DISPLAY(app)) {
        IDISPLAY_Update(ELK_DISPLAY(app));
    }
}

/* ELK's private events; false for the ones the frame leaves to the state handlers. */
XRTBool OnPrivate(ELKApp *app, uint16_t evt, uint16_t wParam, XRTDWord dwParam, XRTBool *handled)
{
    *handled = 1;
    switch (evt) {
    case EVT_ELK_CASE_DONE:
        ELKTest_CaseFinished(app);
        return 1;
    case EVT_ELK_MESSAGE: {
        // Narrow text is widened into a zeroed buffer, so a null text shows an empty message.
        const char *text = (const char *)dwParam;
        XRTWChar wide[256];
        ELK_H->memset(wide, 0, sizeof(wide));
        if (text) {
            ELK_H->widen(text, wide, (int)sizeof(wide));
        }
        ELKTest_ShowMessage(app, wide);
        return 1;
    }
    case EVT_ELK_MESSAGE_W:
        ELKTest_ShowMessage(app, (const XRTWChar *)dwParam);
        return 1;
    case EVT_ELK_REFRESH:
        ELKTest_Refresh(app);
        return 1;
    case EVT_ELK_PROGRESS:
        ELKTest_Progress(app, 0, wParam, 0);
        return 1;
    case EVT_ELK_PROMPT:
        OnPrompt(app, (ELKPromptRecord *)dwParam);
        return 1;
    case EVT_ELK_HIDE_MENU:
        HideMenu(app);
        return 1;
    case EVT_ELK_YIELD:
        // exitRequested makes the coming stop keep the applet's state. The user test agent hands
        // the yield on to the kernel applet, a kernel applet in user mode asks the user applet to
        // close, and otherwise this applet closes.
        app->exitRequested = 1;
        if (app->ownClsId == XRTCLSID_USERTESTAGENT) {
            ISHELL_PostEvent(ELK_SHELL(app), XRT_POST_ASYNC, ELKMod_KernelAppletClsId(), EVT_ELK_YIELD, 0, 0);
        } else if (app->menuState == ELK_MS_USERMODE) {
            ISHELL_PostEvent(ELK_SHELL(app), XRT_POST_ASYNC, ELKMod_UserAppletClsId(), EVT_ELK_CLOSE, 0, 0);
        } else {
            ISHELL_CloseApplet(ELK_SHELL(app), 0);
        }
        return 1;
    case EVT_ELK_CLOSE:
        ISHELL_CloseApplet(ELK_SHELL(app), 0);
        return 1;
    case EVT_ELK_USER_DONE:
        // Read when the applet resumes in user mode: only a finished user run lets the applet go
        // back to its menus instead of closing.
        app->userRunFinished = 1;
        return 1;
    case EVT_ELK_PROMPT_CLOSE:
        XRT_TRACE("EVT_ELK_PROMPT_CLOSE");
        if (app->prompt) {
            XRT_TRACE("Canceling CB");
            app->prompt->close(app->prompt);
        }
        return 1;
    default:
        *handled = 0;
        return 0;
    }
}

/* Commands 3001 (forget the interrupted run) and 3002 (resume it). */
void OnResumeCommand(ELKApp *app, uint16_t cmd)
{
    // Forget the interrupted run: the resume file is deleted and the main menu opens.
    if (cmd == ELK_CMD_RESTART) {
        /* A run in progress ends here. Left going, its timer would carry on under the menus (which
         * no longer route its verdict commands, so an interactive case could never be answered)
         * and close the applet when the run is over. */
        if (app->testModule || app->menuState == ELK_MS_RUNNING) {
            ELKTest_ClearContext(app, 0);
            app->runState = ELK_RS_IDLE;
        }
        ELKPref_Delete(app);
        app->menuState = ELK_MS_NONE;
        ELKUI_Command(app, ELK_MS_MAIN, 0);
        return;
    }
    ELKPref pref;
    // A record that cannot be read is discarded and a fresh run starts.
    if (!ELKPref_Read(app, &pref)) {
        ELKApp_DiscardResumeRecord(app);
        ELKApp_StartFresh(app);
        return;
    }
    // This applet's own run is resumed here.
    if (pref.appletClsId == app->ownClsId) {
        ELKTest_ResumeRun(app, &pref);
    } else if (pref.appletClsId != 0 &&
               (pref.appletClsId == ELKMod_KernelAppletClsId() || pref.appletClsId == ELKMod_UserAppletClsId())) {
        /* The other ELK applet of this deliverable was interrupted: it resumes its own run. */
        ISHELL_StartApplet(ELK_SHELL(app), pref.appletClsId, "-re");
        // In user mode the frame passes only resume and suspend events through its own user-mode
        // handling.
        app->menuState = ELK_MS_USERMODE;
    } else {
        /* A record naming some other applet is not ours to act on. */
        ELKApp_DiscardResumeRecord(app);
        ELKApp_StartFresh(app);
    }
    // Every path that read the record successfully ends here, so its arguments are always freed.
    XRT_FREE(pref.args);
}

XRTBool IsEndKey(uint16_t evt, uint16_t wParam)
{
    // The END key counts in the plain key event and in any key event from press to held.
    return (evt == EVT_KEY || (evt >= EVT_KEY_PRESS && evt <= EVT_KEY_HELD)) && wParam == ELK_KEY_END;
}

XRTBool IsPointer(uint16_t evt)
{
    return evt >= EVT_POINTER_DOWN && evt <= EVT_POINTER_UP;
}

XRTBool Dispatch(ELKApp *app, uint16_t evt, uint16_t wParam, XRTDWord dwParam)
{
    switch (evt) {
    // Start, stop, notify and agent start are handled before the tornDown check, so they still
    // work after a teardown.
    case EVT_APP_START:
        return OnStart(app, wParam, dwParam);
    case EVT_APP_STOP:
        XRT_TRACE("!!! Stopping ELK !!!");
        if (app->exitRequested) {
            // After a yield the stop writes 0 into the byte dwParam points at, keeps all state and
            // marks a restart for the next EVT_APP_START. Any other stop tears down.
            if (dwParam) {
                *(uint8_t *)dwParam = 0;
            }
            app->exitRequested = 0;
            app->restartPending = 1;
        } else {
            ELKApp_Teardown(app);
        }
        return 1;
    case EVT_NOTIFY:
        OnNotify(app, (const XRTNotify *)dwParam);
        return 1;
    case EVT_START_AGENT:
        // Only wParam 0 starts the test agent; other values go on to the checks below.
        if (wParam == 0) {
            if (ISHELL_StartApplet(ELK_SHELL(app), XRTCLSID_TESTAGENT, nullptr) != XRT_SUCCESS) {
                ELKApp_Status(app, "Failed to start ELK");
            }
            return 1;
        }
        break;
    default:
        break;
    }
    if (app->tornDown) {
        return 0; /* after a CLR teardown nothing is left to act on */
    }
    // CLR can come from the key or from a completed CLR gesture on any pointer event. Only in the
    // main menu does it tear down and close, returning 0.
    const XRTBool clr = (evt == EVT_KEY && wParam == ELK_KEY_CLR) || (IsPointer(evt) && app->clrComplete);
    if (clr && app->menuState == ELK_MS_MAIN) {
        ELKApp_Teardown(app);
        ISHELL_CloseApplet(ELK_SHELL(app), 0);
        return 0;
    }
    if (evt == EVT_COMMAND && (wParam == ELK_CMD_RESTART || wParam == ELK_CMD_RESUME)) {
        OnResumeCommand(app, wParam);
        return 1;
    }
    // Private events that OnPrivate declines fall through to the state handlers below.
    if (evt >= EVT_USER_FIRST) {
        XRTBool handled = 0;
        if (OnPrivate(app, evt, wParam, dwParam, &handled)) {
            return handled;
        }
    }

    XRTBool handled = 0;
    if (app->menuState == ELK_MS_RUNNING) {
        handled = ELKTest_HandleEvent(app, evt, wParam, dwParam);
    } else if (app->menuState == ELK_MS_USERMODE) {
        if (evt == EVT_APP_RESUME) {
            // Back from the user-mode applet, ELK closes if it was started with arguments, is
            // exiting, or the user run did not finish. Otherwise the finished flag is cleared and
            // a CLR key is passed to the menu handler.
            if (app->tokenCount > 0 || app->exitRequested || !app->userRunFinished) {
                ISHELL_CloseApplet(ELK_SHELL(app), 0);
            } else {
                app->userRunFinished = 0;
                ELKUI_Dispatch(app, EVT_KEY, ELK_KEY_CLR, 0);
            }
            handled = 1;
        } else if (evt == EVT_APP_SUSPEND) {
            handled = 1;
        }
    } else {
        handled = ELKUI_Dispatch(app, evt, wParam, dwParam);
    }
    // When nothing else took the event, an END key or a completed END gesture on pointer up closes
    // the applet with 1, where every other close here passes 0.
    if (!handled && !app->tornDown && (IsEndKey(evt, wParam) || (evt == EVT_POINTER_UP && app->endComplete))) {
        ISHELL_CloseApplet(ELK_SHELL(app), 1);
        handled = 1;
    }
    return handled;
}

} // namespace

extern "C" {

int16_t ELKApp_RecordSize(void)
{
    static_assert(sizeof(ELKApp) < 0x7FFF, "the applet base takes a 16-bit size");
    return (int16_t)sizeof(ELKApp);
}

void ELKApp_SetOwnClsId(XRTAppGen *base, XRTClsId cls)
{
    ELKApp *app = (ELKApp *)(void *)base;
    app->ownClsId = cls;
    /* The record arrives zero-filled; the values that mean "none" are not zero. */
    app->current = ELK_NO_CASE;
    app->runningEntry = ELK_NO_ENTRY;
    app->runHead = app->runTail = app->nextUnqueued = ELK_NO_ENTRY;
}

XRTBool ELKApp_HandleEvent(XRTAppGen *base, uint16_t evt, uint16_t wParam, XRTDWord dwParam)
{
    ELKApp *app = (ELKApp *)(void *)base;
    // Pointer events reach the recognisers before dispatch, so a gesture completed by this event
    // is seen by this dispatch.
    if (IsPointer(evt)) {
        TrackPointer(app, evt, (const char *)dwParam);
    }
    // Whatever completed is cleared after the dispatch, so each completed gesture acts on exactly
    // one event.
    const XRTBool wasComplete = app->clrComplete || app->endComplete;
    XRTBool handled = Dispatch(app, evt, wParam, dwParam);
    if (wasComplete || app->clrComplete || app->endComplete) {
        ClearGestures(app);
    }
    return handled;
}

XRTBool ELKApp_ParsePointer(const char *text, uint32_t *x, uint32_t *y, uint32_t *time)
{
    // Three fields of 8 hex digits each, at offsets 2, 13 and 27; the last ends at 35, the
    // shortest text accepted.
    static const int kAt[3] = {2, 13, 27};
    uint32_t *out[3] = {x, y, time};
    if (!text) {
        return 0;
    }
    /* Only what is there is read: a short text ends at its terminator. */
    size_t len = 0;
    while (len < 35 && text[len]) {
        ++len;
    }
    if (len < 35) {
        return 0;
    }
    for (int f = 0; f < 3; ++f) {
        uint32_t v = 0;
        for (int i = 0; i < 8; ++i) {
            char c = text[kAt[f] + i];
            uint32_t d;
            if (c >= '0' && c <= '9') {
                d = (uint32_t)(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                d = (uint32_t)(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                d = (uint32_t)(c - 'A' + 10);
            } else {
                return 0;
            }
            // Digits are taken most significant first, so "0000012c" gives 300. Any non-hex
            // character fails the parse, but fields already parsed stay written to their outputs.
            v = v << 4 | d;
        }
        *out[f] = v;
    }
    return 1;
}

XRTBool ELKApp_IsUserApplet(const ELKApp *app)
{
    // A user applet class of 0 means there is none, and then nothing matches.
    return ELKMod_UserAppletClsId() != 0 && app->ownClsId == ELKMod_UserAppletClsId();
}

XRTClsId ELKApp_TestAgent(const ELKApp *app)
{
    return ELKApp_IsUserApplet(app) ? XRTCLSID_USERTESTAGENT : XRTCLSID_TESTAGENT;
}

void ELKApp_PauseIfNewPlatform(void)
{
    // The one-second pause happens only on platform versions above the threshold.
    if (ELK_H->platform_version(nullptr, nullptr, nullptr) > ELK_PLATFORM_VERSION_PAUSE) {
        ELK_H->pause_ms(1000);
    }
}

void ELKApp_FreeArgs(ELKApp *app, XRTBool keepWhole)
{
    // keepWhole keeps argsKept, the untouched copy of the arguments; the cut copy and the token
    // array always go.
    XRT_FREE(app->argsCut);
    app->argsCut = nullptr;
    XRT_FREE(app->tokens);
    app->tokens = nullptr;
    app->tokenCount = 0;
    if (!keepWhole) {
        XRT_FREE(app->argsKept);
        app->argsKept = nullptr;
    }
}

void ELKApp_StartFresh(ELKApp *app)
{
    ELKPref_WriteTimeStamp(app);
    // Without a run head, the run starts at the first module.
    if (app->modules && app->modules->count > 0 && app->runHead == ELK_NO_ENTRY) {
        app->runHead = 0;
    }
    /* The first opens the tests menu, the second starts the run at once. */
    ELKUI_Command(app, ELK_MS_TESTS, 0);
    ELKUI_Command(app, ELK_MS_TESTS, 0);
}

void ELKApp_DiscardResumeRecord(ELKApp *app)
{
    /* A record that cannot be acted on would stop every later start the same way: it goes, and the
     * run that follows is a new session, not a continuation of the one the record came from. */
    XRT_TRACE("Resume record discarded");
    ELKPref_Delete(app);
    app->prefAbsent = 1;
    ELKApp_Status(app, "Resume record discarded");
}

XRTBool ELKApp_ParseArgs(ELKApp *app, const char *args)
{
    // The cut copy goes but the kept original stays, since argsKept is copied only when none
    // exists.
    ELKApp_FreeArgs(app, 1);
    /* Selected-test names point into the cut copy just freed: no entry may keep them. */
    for (int32_t i = 0; app->modules && i < app->modules->count; ++i) {
        XRT_FREE(app->modules->entries[i].selected);
        app->modules->entries[i].selected = nullptr;
        app->modules->entries[i].runFlags &= ~ELK_RUN_SELECTED;
    }
    if (!app->argsKept) {
        app->argsKept = XRT_STRDUP(args);
    }
    /* The cut copy has room behind the text for the selected names: a list may begin right after
     * its option and end right before the next option, so names cannot be cut in place. */
    const size_t len = ELK_H->strlen(args);
    // Twice the text plus terminator: the first half holds the text cut into tokens, the second
    // half is the area the selected names are copied into, each with its own terminator.
    app->argsCut = (char *)XRT_MALLOC(2 * (len + 1));
    // If either copy is missing, everything is freed and parsing fails.
    if (!app->argsCut || !app->argsKept) {
        ELKApp_FreeArgs(app, 0);
        return 0;
    }
    ELK_H->memmove(app->argsCut, args, len + 1);
    char *area = app->argsCut + len + 1;
    int32_t capacity = 0;

    char *p = app->argsCut;
    while (*p) {
        // Blanks become terminators, which ends the token before them.
        if (IsBlank(*p)) {
            *p++ = 0;
            continue;
        }
        char *token = p;
        if (!AddToken(app, token, &capacity)) {
            ELKApp_FreeArgs(app, 0);
            return 0;
        }
        /* Only the lower-case spellings carry a module list ("-RA" is the run option alone). */
        const char option = p[1] ? p[2] : 0;
        if (p[0] == '-' && p[1] == 'r' &&
            (option == 's' || option == 'i' || option == 'u' || option == 'a' || option == 'c')) {
            // The list has been consumed, so parsing goes on from the next '-' or the end, and the
            // list text is never split into tokens.
            char *end = (char *)TakeSelection(app, &area, p + 3, option);
            if (!end) {
                ELKApp_FreeArgs(app, 0);
                return 0;
            }
            /* The list has been copied out: the option token can now end after its three letters,
             * unless the next option starts right there. */
            if (end > token + 3) {
                token[3] = 0;
            }
            p = end;
            continue;
        }
        while (*p && !IsBlank(*p)) {
            ++p;
        }
    }
    return 1;
}

void ELKApp_ApplyOptions(ELKApp *app)
{
    // Options are applied only up to the first token that does not start with '-', so options must
    // come before any other argument.
    for (int32_t i = 0; i < app->tokenCount && app->tokens[i][0] == '-'; ++i) {
        ApplyOption(app, app->tokens[i]);
    }
}

void ELKApp_Status(ELKApp *app, const char *msg)
{
    if (!msg) {
        return;
    }
    // Every message is appended to the debug file, with "ELK START" flagged; it is drawn only when
    // no prompt is up and a display exists.
    ELKPref_AppendDebug(app, msg, ELK_H->strcmp(msg, "ELK START") == 0);
    IDisplay *display = ELK_DISPLAY(app);
    if (app->menuState == ELK_MS_PROMPT || !display) {
        return;
    }
    const int line = IDISPLAY_GetFontHeight(display, XRT_FONT_NORMAL);
    // The status line is the bottom strip of the screen, one normal font height tall.
    XRTRect rect = {0, (int16_t)(app->device.cyScreen - line), (int16_t)app->device.cxScreen, (int16_t)line};
    IDISPLAY_EraseRect(display, &rect);
    XRTWChar wide[kStatusChars + 1];
    ELK_H->memset(wide, 0, sizeof(wide));
    char cut[kStatusChars + 1];
    // The message is cut to 63 characters before widening.
    ELK_H->strlcpy(cut, msg, sizeof(cut));
    ELK_H->widen(cut, wide, (int)sizeof(wide));
    IDISPLAY_DrawText(display, XRT_FONT_NORMAL, wide, -1, 0, rect.y, &rect, XRT_DT_LEFT);
    IDISPLAY_Update(display);
}

void ELKApp_Teardown(ELKApp *app)
{
    if (app->prompt) {
        ELKUI_ClosePrompt(app->prompt);
    }
    // The pending module-done callback is cancelled and then zeroed, so a second teardown does not
    // cancel it again.
    if (app->moduleDoneCb.pfnCancel) {
        app->moduleDoneCb.pfnCancel(&app->moduleDoneCb);
    }
    ELK_H->memset(&app->moduleDoneCb, 0, sizeof(app->moduleDoneCb));
    ELKTest_ClearContext(app, 0);
    XRT_RELEASEIF(app->fileMgr);
    if (app->log) {
        // The log gets the stop event before it is released.
        IELKLOG_HandleEvent(app->log, EVT_APP_STOP, 0, 0);
        XRT_RELEASEIF(app->log);
    }
    ELKCfg_FreeModuleList(app);
    ELKUI_Teardown(app);
    ELKApp_FreeArgs(app, 0);
    // From here on Dispatch acts only on start, stop, notify and agent start.
    app->tornDown = 1;
}

} // extern "C"

namespace {

void FatalExit(void *user, int32_t)
{
    // The answer is ignored: any button closes the applet.
    ELKApp *app = (ELKApp *)user;
    ISHELL_CloseApplet(ELK_SHELL(app), 0);
}

} // namespace

extern "C" void ELKApp_FatalError(ELKApp *app, const char *text)
{
    // A one-button prompt whose callback, FatalExit, closes the applet.
    ELKUI_Prompt(app, app, "ELK Fatal Error", text, "Exit", FatalExit);
}
