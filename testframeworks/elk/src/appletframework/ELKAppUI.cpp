/* ELK's menus and prompts: the menu table (one handler per menu state, with its parent for going
 * back), the menu state machine, the options menus that write "elk.cfg", the version screen, the
 * prompt (a titled text with buttons) and the platform UI objects on ELK's screen. */
#include "ELKApp.h"

#include "xrt/IRegistry.h"

namespace {

// Property words passed to `ITEXTCTL_SetProperties`: one for the message box, one for the prompt
// text, and one shared by the title and mode boxes.
const uint32_t kMessageBoxProps = 0x10000;
const uint32_t kPromptTextProps = 0x230000;
const uint32_t kHeaderBoxProps = 0x30000;
// Label and version buffers hold this many characters plus a terminator. Longer text is cut to
// fit.
const int kMenuLabelChars = 64;
const int kVersionChars = 32;

/* ---- small helpers -------------------------------------------------------------------------- */

void AddItem(IMenuCtl *menu, uint16_t id, const char *text, XRTDWord data)
{
    XRTWChar wide[kMenuLabelChars + 1];
    // The buffer is zeroed first, and `widen` is given its byte size, so a label that is too long
    // still ends in a zero unit.
    ELK_H->memset(wide, 0, sizeof(wide));
    ELK_H->widen(text, wide, (int)sizeof(wide));
    IMENUCTL_AddItem(menu, id, wide, data);
}

void SetTitle(IMenuCtl *menu, const char *title)
{
    XRTWChar wide[kMenuLabelChars + 1];
    ELK_H->memset(wide, 0, sizeof(wide));
    ELK_H->widen(title, wide, (int)sizeof(wide));
    IMENUCTL_SetTitle(menu, wide);
}

void ShowMenu(IMenuCtl *menu)
{
    if (menu) {
        IMENUCTL_SetActive(menu, 1);
        IMENUCTL_Redraw(menu);
    }
}

XRTBool CreateObject(ELKApp *app, XRTClsId cls, void **out)
{
    *out = nullptr;
    if (ISHELL_CreateInstance(ELK_SHELL(app), cls, out) != XRT_SUCCESS || !*out) {
        *out = nullptr;
        return 0;
    }
    return 1;
}

/* Clears the current menu for a new menu state; false when there is no menu to fill. */
XRTBool BeginMenu(ELKApp *app, int32_t state, const char *title)
{
    // The state is switched first, so the old state's menu is deactivated and the screen cleared
    // before that menu is released.
    ELKUI_SwitchState(app, state);
    /* The current menu may be the verdict bar of the last run: every menu starts from a fresh list. */
    XRT_RELEASEIF(app->menu);
    void *menu = nullptr;
    if (!CreateObject(app, XRTCLSID_MENUCTL, &menu)) {
        ELKApp_Status(app, "Memory Alloc Failed");
        return 0;
    }
    app->menu = (IMenuCtl *)menu;
    SetTitle(app->menu, title);
    return 1;
}

void GoBack(ELKApp *app)
{
    // Going back is sent as a Clr key through the dispatcher, so it takes the same path as the
    // tester's key: `GoUp` to the parent state's handler.
    ELKUI_Dispatch(app, EVT_KEY, ELK_KEY_CLR, 0);
}

/* The options the menus pre-select: the mirror of "elk.cfg", which the setters keep equal to the
 * file and which also carries what the argument string chose. */
ELKConfig StoredConfig(ELKApp *app)
{
    // Returns a copy, so the handlers only read it. Changes go through the `ELKCfg_` setters.
    return app->cfg;
}

void ReleaseBox(ITextCtl **box)
{
    if (*box) {
        // The box is reset before release and the pointer nulled, so a second teardown finds
        // nothing to release.
        ITEXTCTL_Reset(*box);
        ITEXTCTL_Release(*box);
        *box = nullptr;
    }
}

/* ---- menu handlers -------------------------------------------------------------------------- */

void MainMenu(ELKApp *app, uint16_t, XRTDWord)
{
    // With tokens present the main menu is skipped. The first command, sent from another state,
    // builds the tests menu and enters the tests state. The second, now in that state, starts the
    // run with `ELK_MS_TESTS` as the choice.
    if (app->tokenCount > 0) {
        ELKUI_Command(app, ELK_MS_TESTS, 0);
        ELKUI_Command(app, ELK_MS_TESTS, 0);
        return;
    }
    if (!BeginMenu(app, ELK_MS_MAIN, "ELK")) {
        return;
    }
    AddItem(app->menu, ELK_MS_TESTS, "Tests", 0);
    AddItem(app->menu, ELK_MS_CONFIG, "Options", 0);
    AddItem(app->menu, ELK_MS_RESULTS, "Results", 0);
    AddItem(app->menu, ELK_MS_HELP, "Help", 0);
    AddItem(app->menu, ELK_MS_EXIT, "Exit", 0);
    ShowMenu(app->menu);
}

void NoModulesAnswer(void *user, int32_t button)
{
    ELKApp *app = (ELKApp *)user;
    // Button 1 ("Exit") closes the applet and button 0 ("Continue") goes back. The -1 given when
    // the prompt cannot open does neither.
    if (button == 1) {
        ISHELL_CloseApplet(ELK_SHELL(app), 0);
    } else if (button == 0) {
        GoBack(app);
    }
}

void TestsMenu(ELKApp *app, uint16_t wParam, XRTDWord dwParam)
{
    // A command that arrives while already in the tests state is a choice from the tests menu, so
    // it starts a run instead of rebuilding the menu.
    if (app->menuState == ELK_MS_TESTS) {
        XRTDWord data = dwParam;
        if (app->testsMenu) {
            // Module items carry their class id as item data, and the run item carries 0.
            IMENUCTL_GetItemData(app->testsMenu, wParam, &data);
        }
        ELKUI_SwitchState(app, ELK_MS_RUNNING);
        ELKTest_StartRun(app, wParam, data);
        return;
    }
    ELKUI_SwitchState(app, ELK_MS_TESTS);
    XRT_RELEASEIF(app->menu);
    void *menu = nullptr;
    // A failed create is not checked here, so `app->menu` may be null. `ShowMenu` and the menu
    // lookups tolerate that.
    CreateObject(app, XRTCLSID_MENUCTL, &menu);
    app->menu = (IMenuCtl *)menu;
    ELKUI_ResetBox(app->msgBox);
    // The tests menu is built once and kept across visits. Only the run label and title are
    // refreshed each time.
    if (!app->testsMenu) {
        // Loading fails when there is no module list and discovery fails. It also fails when
        // discovery in the tests menu is on, adding the registry modules fails, and there is still
        // no list.
        if ((!app->modules && !ELKCfg_DiscoverModules(app)) ||
            (ELKMod_DiscoverInTestsMenu() && !ELKCfg_AddRegistryModules(app) && !app->modules)) {
            ELKApp_Status(app, "Load modules failed");
            /* Going back may lead here again (out of memory, the parent menu fails too): back out
             * once, never in a loop. */
            if (!app->leavingTestsMenu) {
                app->leavingTestsMenu = 1;
                GoBack(app);
                app->leavingTestsMenu = 0;
            }
            return;
        }
        void *created = nullptr;
        if (!CreateObject(app, XRTCLSID_MENUCTL, &created)) {
            ELKApp_Status(app, "TestMenu alloc failed");
            return;
        }
        app->testsMenu = (IMenuCtl *)created;
        // Placeholder text. The run item's label is always replaced below, from the current
        // options.
        AddItem(app->testsMenu, ELK_ITEM_RUN, "dummy", 0);
        // Item ids start at `ELK_ITEM_MODULE0` and stop before passing 0xFFFF, so the cast to
        // `uint16_t` never wraps.
        for (int32_t i = 0; i < app->modules->count && ELK_ITEM_MODULE0 + i <= 0xFFFF; ++i) {
            AddItem(app->testsMenu, (uint16_t)(ELK_ITEM_MODULE0 + i), app->modules->entries[i].name,
                    app->modules->entries[i].clsId);
        }
    }
    // Configured wins over the run option. Otherwise 1 reads "Run Interactive", 2 reads "Run
    // Automated", and any other value reads "Run All".
    const char *label = app->cfg.configured == 1  ? "Run Configured"
                        : app->cfg.runOption == 1 ? "Run Interactive"
                        : app->cfg.runOption == 2 ? "Run Automated"
                                                  : "Run All";
    XRTWChar wide[kMenuLabelChars + 1];
    ELK_H->memset(wide, 0, sizeof(wide));
    ELK_H->widen(label, wide, (int)sizeof(wide));
    IMENUCTL_SetItemText(app->testsMenu, ELK_ITEM_RUN, wide);
    SetTitle(app->testsMenu, "ELK Tests");
    // With no modules the tester gets the Continue/Exit prompt instead of an empty menu. The built
    // tests menu is kept all the same.
    if (!app->modules || app->modules->count == 0) {
        ELKUI_Prompt(app, app, "ELK Tests", "No ELK Modules Loaded", "Continue:Exit", NoModulesAnswer);
        return;
    }
    ShowMenu(app->testsMenu);
}

void ConfigOptions(ELKApp *app, uint16_t wParam, XRTDWord)
{
    if (app->menuState == ELK_MS_CONFIG) {
        // Only item 30 ("Configured") is handled here. "Local" carries a state id, which the
        // dispatcher routes to that state's own handler.
        if (wParam != 30) {
            return;
        }
        if (!app->fileMgr || IFILEMGR_Test(app->fileMgr, ELK_FILE_TESTCONFIG) != XRT_SUCCESS) {
            ELK_STATUSF(app, "Missing %s", ELK_FILE_TESTCONFIG);
            // The 3000 ms wait happens only on platform versions above
            // `ELK_PLATFORM_VERSION_PAUSE`. The menu is then shown again, unchanged.
            if (ELK_H->platform_version(nullptr, nullptr, nullptr) > ELK_PLATFORM_VERSION_PAUSE) {
                ELK_H->pause_ms(3000);
            }
            ShowMenu(app->menu);
            return;
        }
        ELKCfg_SetConfigured(app, 1);
        GoBack(app);
        return;
    }
    if (!BeginMenu(app, ELK_MS_CONFIG, "Config Options")) {
        return;
    }
    AddItem(app->menu, ELK_MS_LOCAL, "Local", 0);
    AddItem(app->menu, 30, "Configured", 0);
    if (StoredConfig(app).configured == 1) {
        IMENUCTL_SetSel(app->menu, 30);
    }
    ShowMenu(app->menu);
}

void LocalOptions(ELKApp *app, uint16_t, XRTDWord)
{
    if (app->menuState == ELK_MS_LOCAL) {
        return;
    }
    // Entering the local options clears the Configured choice before the menu is even built.
    ELKCfg_SetConfigured(app, 0);
    if (!BeginMenu(app, ELK_MS_LOCAL, "Local Options")) {
        return;
    }
    AddItem(app->menu, ELK_MS_LOGOPT, "Log Options", 0);
    AddItem(app->menu, ELK_MS_RUNOPT, "Run Option", 0);
    ShowMenu(app->menu);
}

void RunOption(ELKApp *app, uint16_t wParam, XRTDWord)
{
    if (app->menuState == ELK_MS_RUNOPT) {
        if (wParam >= 30 && wParam <= 32) {
            // Ids 30 to 32 map to run options 0 to 2: 30 All, 31 Interactive, 32 Automated. These
            // match the run labels in the tests menu.
            ELKCfg_SetRunOption(app, wParam - 30);
            GoBack(app);
        }
        return;
    }
    if (!BeginMenu(app, ELK_MS_RUNOPT, "Run Option")) {
        return;
    }
    AddItem(app->menu, 30, "All", 0);
    AddItem(app->menu, 32, "Automated", 0);
    AddItem(app->menu, 31, "Interactive", 0);
    // Pre-selects 30 plus the stored option. For example, option 2 selects 32, "Automated".
    IMENUCTL_SetSel(app->menu, (uint16_t)(30 + StoredConfig(app).runOption));
    ShowMenu(app->menu);
}

void LogOptions(ELKApp *app, uint16_t, XRTDWord)
{
    if (app->menuState == ELK_MS_LOGOPT) {
        return;
    }
    if (!BeginMenu(app, ELK_MS_LOGOPT, "Log Options")) {
        return;
    }
    AddItem(app->menu, ELK_MS_SESSION, "Session", 0);
    ShowMenu(app->menu);
}

void ModeOption(ELKApp *app, uint16_t wParam, XRTDWord)
{
    if (app->menuState == ELK_MS_MODE) {
        if (wParam >= 2000 && wParam <= 2002) {
            // Ids 2000 to 2002 map to modes 0 to 2: 2000 Both, 2001 Kernel only, 2002 User only.
            ELKCfg_SetMode(app, wParam - 2000);
            GoBack(app);
        }
        return;
    }
    if (!BeginMenu(app, ELK_MS_MODE, "Mode Option")) {
        return;
    }
    AddItem(app->menu, 2001, "Kernel only", 0);
    AddItem(app->menu, 2002, "User only", 0);
    AddItem(app->menu, 2000, "Both", 0);
    IMENUCTL_SetSel(app->menu, (uint16_t)(2000 + StoredConfig(app).mode));
    ShowMenu(app->menu);
}

void LogFilter(ELKApp *app, uint16_t wParam, XRTDWord)
{
    if (app->menuState == ELK_MS_FILTER) {
        if (wParam == 40 || wParam == 41) {
            // Item 40 ("All") stores filter 0 and item 41 ("Failed") stores filter 1.
            ELKCfg_SetLogFilter(app, wParam - 40);
            GoBack(app);
        }
        return;
    }
    if (!BeginMenu(app, ELK_MS_FILTER, "Log Filter")) {
        return;
    }
    AddItem(app->menu, 40, "All", 0);
    AddItem(app->menu, 41, "Failed", 0);
    IMENUCTL_SetSel(app->menu, (uint16_t)(40 + StoredConfig(app).logFilter));
    ShowMenu(app->menu);
}

void LogSession(ELKApp *app, uint16_t wParam, XRTDWord)
{
    if (app->menuState == ELK_MS_SESSION) {
        if (wParam == 44 || wParam == 45) {
            /* Session number 0 leaves the stored number as it is. */
            ELKCfg_SetLogSession(app, wParam == 44 ? ELK_LOGSESSION_SINGLE : ELK_LOGSESSION_MULTI, 0);
            GoBack(app);
        }
        return;
    }
    if (!BeginMenu(app, ELK_MS_SESSION, "Log Session")) {
        return;
    }
    AddItem(app->menu, 44, "Single", 0);
    AddItem(app->menu, 45, "Multi-Session", 0);
    // Any stored value other than single or multi leaves the menu with no selection.
    const int32_t session = StoredConfig(app).logSession;
    if (session == ELK_LOGSESSION_SINGLE) {
        IMENUCTL_SetSel(app->menu, 44);
    } else if (session == ELK_LOGSESSION_MULTI) {
        IMENUCTL_SetSel(app->menu, 45);
    }
    ShowMenu(app->menu);
}

void Results(ELKApp *app, uint16_t wParam, XRTDWord dwParam)
{
    if (app->menuState != ELK_MS_RESULTS) {
        ELKUI_SwitchState(app, ELK_MS_RESULTS);
    }
    // Every event in the results state goes to the log, and nothing happens when there is no log.
    if (app->log) {
        IELKLOG_HandleEvent(app->log, ELKLOG_EVT_RESULTS, wParam, dwParam);
    }
}

struct VersionWalk {
    ELKApp *app;
};

XRTBool AddVersionItem(void *context, const XRTRegistryEntry *reg)
{
    ELKApp *app = ((VersionWalk *)context)->app;
    const char *name = reg ? reg->name : nullptr;
    // Entries without the "elk:" prefix are passed over. The walk always returns 1, so it goes on
    // to the next entry either way.
    if (!name || ELK_H->strncmp(name, "elk:", 4) != 0 || !app->menu) {
        return 1;
    }
    const char *module = name + 4;
    // For example, "elk:a:Beta" gives module "Beta". The lower-cased resource file is
    // "elkbeta.mif", and the item keeps the case: "elkBeta..<version>".
    if (module[0] == 'a' && module[1] == ':') {
        module += 2;
    }
    char file[ELK_MODNAME_MAX + 16];
    ELK_H->snprintf(file, sizeof(file), "elk%s.mif", module);
    ELK_H->strlower(file);
    XRTWChar wide[kVersionChars + 1];
    ELK_H->memset(wide, 0, sizeof(wide));
    // String 8 of the resource is read, with the size given as 2 bytes short. The last wide unit
    // therefore stays zero from the `memset`.
    if (ISHELL_LoadResString(ELK_SHELL(app), file, 8, wide, (int)sizeof(wide) - 2) <= 0) {
        return 1;
    }
    char version[kVersionChars + 1];
    ELK_H->narrow(wide, version, (int)sizeof(version));
    version[kVersionChars] = 0;
    char item[kMenuLabelChars + 1];
    ELK_H->snprintf(item, sizeof(item), "elk%s..%s", module, version);
    // Item ids count up from 1, the applet's own version item that `Help` adds first, through
    // `versionItems`.
    AddItem(app->menu, (uint16_t)(++app->versionItems), item, 0);
    return 1;
}

void Help(ELKApp *app, uint16_t, XRTDWord)
{
    if (app->menuState == ELK_MS_HELP) {
        return;
    }
    if (!BeginMenu(app, ELK_MS_HELP, "ELKVersion")) {
        return;
    }
    XRTWChar wide[kVersionChars + 1];
    ELK_H->memset(wide, 0, sizeof(wide));
    char version[kVersionChars + 1] = {0};
    // When the applet's own string cannot be loaded, the version stays empty and the item reads
    // "elk..".
    if (ISHELL_LoadResString(ELK_SHELL(app), nullptr, 8, wide, (int)sizeof(wide) - 2) > 0) {
        ELK_H->narrow(wide, version, (int)sizeof(version));
        version[kVersionChars] = 0;
    }
    char item[kMenuLabelChars + 1];
    ELK_H->snprintf(item, sizeof(item), "elk..%s", version);
    app->versionItems = 1;
    AddItem(app->menu, 1, item, 0);
    IRegistry *registry = nullptr;
    if (ISHELL_CreateInstance(ELK_SHELL(app), XRTCLSID_REGISTRY, &registry) != XRT_SUCCESS || !registry) {
        XRT_TRACE("Failed to create IRegistry interface");
    } else {
        VersionWalk walk = {app};
        IREGISTRY_Enumerate(registry, AddVersionItem, &walk);
        IREGISTRY_Release(registry);
    }
    ShowMenu(app->menu);
}

void Exit(ELKApp *app, uint16_t, XRTDWord)
{
    ELKUI_Teardown(app);
    ISHELL_CloseApplet(ELK_SHELL(app), 0);
}

/* ---- prompt --------------------------------------------------------------------------------- */

XRTWChar *WideCopy(const char *text)
{
    const size_t units = ELK_H->strlen(text) + 1;
    XRTWChar *wide = (XRTWChar *)XRT_MALLOC(units * sizeof(XRTWChar));
    if (wide) {
        ELK_H->widen(text, wide, (int)(units * sizeof(XRTWChar)));
    }
    return wide;
}

void ChooseButton(ELKApp *app, int32_t button)
{
    ELKPrompt *prompt = app->prompt;
    // The callback and user are copied out first because `ELKUI_ClosePrompt` frees the prompt. The
    // callback then runs with the old state already restored, so it may open a new prompt.
    ELKPromptFn callback = prompt->callback;
    void *user = prompt->user;
    ELKUI_ClosePrompt(prompt);
    if (callback) {
        callback(user, button);
    }
}

XRTBool PromptDispatch(ELKApp *app, uint16_t evt, uint16_t wParam, XRTDWord dwParam)
{
    if (!app->prompt) {
        return 0;
    }
    // Command ids below 16 are button indexes, matching the at most 16 items `ELKUI_Prompt` adds.
    if (evt == EVT_COMMAND && wParam < 16) {
        ChooseButton(app, wParam);
        return 1;
    }
    if (evt == EVT_APP_SUSPEND) {
        if (app->promptMenu) {
            IMENUCTL_SetActive(app->promptMenu, 0);
        }
        if (app->promptText) {
            ITEXTCTL_SetActive(app->promptText, 0);
        }
        return 1;
    }
    if (evt == EVT_APP_RESUME) {
        if (app->promptText) {
            ITEXTCTL_SetActive(app->promptText, 1);
            ITEXTCTL_Redraw(app->promptText);
        }
        ShowMenu(app->promptMenu);
        return 1;
    }
    // Any other event goes to the soft key menu, for example keys moving between buttons.
    return app->promptMenu ? IMENUCTL_HandleEvent(app->promptMenu, evt, wParam, dwParam) : 0;
}

IMenuCtl *StateMenu(ELKApp *app)
{
    // Picks the menu that takes keys in each state. States drawn without a menu get null, so keys
    // there are not handled by a menu.
    switch (app->menuState) {
    case ELK_MS_TESTS:
        return app->testsMenu;
    case ELK_MS_RUNNING:
    case ELK_MS_PROGRESS:
    case ELK_MS_PROMPT:
    case ELK_MS_RESULTS:
    case ELK_MS_BLANK:
    case ELK_MS_USERMODE:
        return nullptr;
    default:
        return app->menu;
    }
}

/* Back to the parent menu; false at the top. */
XRTBool GoUp(ELKApp *app)
{
    const int32_t state = app->menuState;
    // Out-of-range states have no table row. A parent of 0, as the main menu has, marks the top.
    if (state <= 0 || state >= ELK_MENU_TABLE_SIZE) {
        return 0;
    }
    const int32_t parent = app->menuTable[state].parent;
    if (parent <= 0 || !app->menuTable[parent].handler) {
        return 0;
    }
    app->menuTable[parent].handler(app, (uint16_t)parent, 0);
    return 1;
}

} // namespace

extern "C" {

void ELKUI_BuildMenuTable(ELKApp *app)
{
    // The table is zeroed first, so any state not listed has no handler and parent 0, which `GoUp`
    // treats as the top.
    ELK_H->memset(app->menuTable, 0, sizeof(app->menuTable));
    const struct {
        int32_t state;
        ELKMenuHandler handler;
        int32_t parent;
    } table[] = {
        {ELK_MS_MAIN, MainMenu, 0},
        {ELK_MS_TESTS, TestsMenu, ELK_MS_MAIN},
        {ELK_MS_RUNNING, nullptr, ELK_MS_TESTS},
        {ELK_MS_CONFIG, ConfigOptions, ELK_MS_MAIN},
        {ELK_MS_LOCAL, LocalOptions, ELK_MS_CONFIG},
        {ELK_MS_RUNOPT, RunOption, ELK_MS_LOCAL},
        {ELK_MS_LOGOPT, LogOptions, ELK_MS_LOCAL},
        {ELK_MS_MODE, ModeOption, ELK_MS_LOCAL},
        {ELK_MS_FILTER, LogFilter, ELK_MS_LOGOPT},
        {ELK_MS_SESSION, LogSession, ELK_MS_LOGOPT},
        {ELK_MS_RESULTS, Results, ELK_MS_MAIN},
        {ELK_MS_HELP, Help, ELK_MS_MAIN},
        {ELK_MS_USERMODE, nullptr, ELK_MS_TESTS},
        {ELK_MS_EXIT, Exit, ELK_MS_MAIN},
    };
    for (const auto &row : table) {
        app->menuTable[row.state].handler = row.handler;
        app->menuTable[row.state].parent = row.parent;
    }
}

XRTBool ELKUI_CreateObjects(ELKApp *app)
{
    void *obj = nullptr;
    // Without the main menu the applet cannot go on, so everything created so far is torn down.
    if (!CreateObject(app, XRTCLSID_MENUCTL, &obj)) {
        ELKUI_Teardown(app);
        ELKApp_Status(app, "Memory Alloc Failed");
        return 0;
    }
    app->menu = (IMenuCtl *)obj;
    // From here `ok` chains the creates. After the first failure no further object is created and
    // the remaining pointers are left null.
    XRTBool ok = CreateObject(app, XRTCLSID_SOFTKEYCTL, &obj);
    app->promptMenu = (IMenuCtl *)obj;
    ok = ok && CreateObject(app, XRTCLSID_TEXTCTL, &obj);
    app->msgBox = ok ? (ITextCtl *)obj : nullptr;
    ok = ok && CreateObject(app, XRTCLSID_TEXTCTL, &obj);
    app->titleBox = ok ? (ITextCtl *)obj : nullptr;
    ok = ok && CreateObject(app, XRTCLSID_TEXTCTL, &obj);
    app->modeBox = ok ? (ITextCtl *)obj : nullptr;
    ok = ok && CreateObject(app, XRTCLSID_TEXTCTL, &obj);
    app->promptText = ok ? (ITextCtl *)obj : nullptr;
    IMenuCtl *probe = nullptr;
    // This soft key control is created only to read the default soft key rectangle, and is
    // released straight after.
    ok = ok && CreateObject(app, XRTCLSID_SOFTKEYCTL, (void **)&probe);
    if (!ok) {
        ELKUI_Teardown(app);
        ELKApp_Status(app, "UI Menu alloc failed");
        return 0;
    }
    IMENUCTL_GetRect(probe, &app->menuRect);
    IMENUCTL_Release(probe);

    const int h = ELKUI_LineHeight(app);
    const int w = app->device.cxScreen;
    const int s = app->device.cyScreen;
    const int mh = app->menuRect.dy;
    XRTRect rect;
    // When fewer than 7 lines fit, the message box is two lines just above the soft keys.
    // Otherwise it runs from 3.5 lines down to the soft keys. For example, with s=320 and h=20, 16
    // lines fit and the box starts at y=70.
    if (s / h < 7) {
        rect = XRTRect{0, (int16_t)(s - mh - 2 * h), app->menuRect.dx, (int16_t)(2 * h)};
    } else {
        rect = XRTRect{0, (int16_t)(h * 7 / 2), (int16_t)w, (int16_t)(s - h * 7 / 2 - mh)};
    }
    ITEXTCTL_SetRect(app->msgBox, &rect);
    ITEXTCTL_SetProperties(app->msgBox, kMessageBoxProps);
    // The prompt text fills the screen above the soft keys. The title box spans two lines plus 2
    // pixels at the top, and the mode box sits just below it.
    rect = XRTRect{0, 0, (int16_t)w, (int16_t)(s - mh)};
    ITEXTCTL_SetRect(app->promptText, &rect);
    ITEXTCTL_SetProperties(app->promptText, kPromptTextProps);
    rect = XRTRect{0, 0, (int16_t)w, (int16_t)(2 * h + 2)};
    ITEXTCTL_SetRect(app->titleBox, &rect);
    ITEXTCTL_SetProperties(app->titleBox, kHeaderBoxProps);
    rect = XRTRect{0, (int16_t)(2 * h + 2), (int16_t)w, (int16_t)(2 * h + 2)};
    ITEXTCTL_SetRect(app->modeBox, &rect);
    ITEXTCTL_SetProperties(app->modeBox, kHeaderBoxProps);
    IMENUCTL_SetRect(app->promptMenu, &app->menuRect);
    return 1;
}

void ELKUI_Teardown(ELKApp *app)
{
    XRT_RELEASEIF(app->menu);
    XRT_RELEASEIF(app->testsMenu);
    ReleaseBox(&app->msgBox);
    ReleaseBox(&app->titleBox);
    ReleaseBox(&app->modeBox);
    XRT_RELEASEIF(app->promptMenu);
    ReleaseBox(&app->promptText);
}

void ELKUI_SwitchState(ELKApp *app, int32_t state)
{
    if (ELK_DISPLAY(app)) {
        IDISPLAY_ClearScreen(ELK_DISPLAY(app));
    }
    // The old menu is looked up before `menuState` changes, since `StateMenu` reads the current
    // state.
    IMenuCtl *old = StateMenu(app);
    if (old) {
        IMENUCTL_SetActive(old, 0);
    }
    app->menuState = state;
}

void ELKUI_Command(ELKApp *app, uint16_t cmd, XRTDWord dwParam)
{
    ELKUI_Dispatch(app, EVT_COMMAND, cmd, dwParam);
}

XRTBool ELKUI_Dispatch(ELKApp *app, uint16_t evt, uint16_t wParam, XRTDWord dwParam)
{
    // An open prompt takes every event. The results log gets the next chance and keeps any event
    // it handles.
    if (app->menuState == ELK_MS_PROMPT) {
        return PromptDispatch(app, evt, wParam, dwParam);
    }
    if (app->menuState == ELK_MS_RESULTS && app->log && IELKLOG_HandleEvent(app->log, evt, wParam, dwParam)) {
        return 1;
    }
    IMenuCtl *active = StateMenu(app);
    if (evt == EVT_APP_SUSPEND) {
        if (active) {
            IMENUCTL_SetActive(active, 0);
        }
        ELKApp_Status(app, "App Suspend");
        return 1;
    }
    if (evt == EVT_APP_RESUME) {
        ShowMenu(active);
        ELKApp_Status(app, "App Resume");
        return 1;
    }
    if (evt == EVT_COMMAND) {
        // Exit is checked first. Ids 1 to 16 go to the handler of the state with that id. Any
        // other id is a choice inside the current state's menu.
        if (wParam == ELK_MS_EXIT) {
            ELKUI_Teardown(app);
            ISHELL_CloseApplet(ELK_SHELL(app), 0);
        } else if (wParam >= 1 && wParam <= 16) {
            if (app->menuTable[wParam].handler) {
                app->menuTable[wParam].handler(app, wParam, dwParam);
            }
        } else if (app->menuState > 0 && app->menuState < ELK_MENU_TABLE_SIZE &&
                   app->menuTable[app->menuState].handler) {
            app->menuTable[app->menuState].handler(app, wParam, dwParam);
        }
        return 1;
    }
    if (evt >= 1287 && evt <= 1290) {
        return 0;
    }
    if (evt >= EVT_POINTER_DOWN && evt <= EVT_POINTER_UP) {
        // Once Clr is complete, a pointer event goes back like Clr. At the top, the user-mode
        // applet first tells the test agent it is done, then the applet closes.
        if (app->clrComplete) {
            if (!GoUp(app)) {
                if (ELKApp_IsUserApplet(app)) {
                    ISHELL_PostEvent(ELK_SHELL(app), XRT_POST_TOFRONT, XRTCLSID_TESTAGENT, EVT_ELK_USER_DONE, 0, 0);
                }
                ISHELL_CloseApplet(ELK_SHELL(app), 0);
            }
            return 1;
        }
        return active ? IMENUCTL_HandleEvent(active, evt, wParam, dwParam) : 0;
    }
    if (evt == EVT_KEY || (evt >= EVT_KEY_PRESS && evt <= EVT_KEY_HELD)) {
        if (wParam == ELK_KEY_CLR) {
            // Only `EVT_KEY` goes back on Clr. Press, release and held for Clr are declined.
            return evt == EVT_KEY ? GoUp(app) : 0;
        }
        return active ? IMENUCTL_HandleEvent(active, evt, wParam, dwParam) : 0;
    }
    return 0;
}

void ELKUI_Prompt(ELKApp *app, void *user, const char *title, const char *text, const char *buttons,
                  ELKPromptFn callback)
{
    // A second prompt, no text, or missing controls makes the prompt fail at once, and the
    // callback gets -1.
    if (app->prompt || !text || !app->promptMenu || !app->promptText) {
        if (callback) {
            callback(user, -1);
        }
        return;
    }
    XRTWChar *wideTitle = title ? WideCopy(title) : nullptr;
    XRTWChar *wideText = WideCopy(text);
    ELKPrompt *prompt = (ELKPrompt *)XRT_MALLOC(sizeof(ELKPrompt));
    if ((title && !wideTitle) || !wideText || !prompt) {
        XRT_FREE(wideTitle);
        XRT_FREE(wideText);
        XRT_FREE(prompt);
        if (callback) {
            callback(user, -1);
        }
        return;
    }
    prompt->close = ELKUI_ClosePrompt;
    prompt->app = app;
    prompt->callback = callback;
    prompt->user = user;
    app->prompt = prompt;
    // The state is saved so `ELKUI_ClosePrompt` can return to it.
    app->promptSavedState = app->menuState;
    ITextCtl *boxes[3] = {app->msgBox, app->titleBox, app->modeBox};
    for (ITextCtl *box : boxes) {
        if (box) {
            ITEXTCTL_HandleEvent(box, EVT_KEY, ELK_KEY_UP, 0);
        }
    }
    app->menuState = ELK_MS_PROMPT;

    ITEXTCTL_SetTitle(app->promptText, wideTitle);
    ITEXTCTL_SetText(app->promptText, wideText, -1);
    ITEXTCTL_SetFont(app->promptText, XRT_FONT_NORMAL);
    ITEXTCTL_SetActive(app->promptText, 1);
    ITEXTCTL_Redraw(app->promptText);
    XRT_FREE(wideTitle);
    XRT_FREE(wideText);

    IMENUCTL_Reset(app->promptMenu);
    IMENUCTL_SetRect(app->promptMenu, &app->menuRect);
    const char *label = buttons ? buttons : "";
    // Buttons are split on ':' into at most 16 items, each cut to 64 characters. For example,
    // "Continue:Exit" gives id 0 "Continue" and id 1 "Exit". A null or empty string gives one
    // blank item with id 0.
    for (uint16_t id = 0; id < 16; ++id) {
        const char *end = ELK_H->strchr_or_end(label, ':');
        char text[kMenuLabelChars + 1];
        size_t len = (size_t)(end - label);
        if (len > (size_t)kMenuLabelChars) {
            len = kMenuLabelChars;
        }
        ELK_H->memmove(text, label, len);
        text[len] = 0;
        AddItem(app->promptMenu, id, text, 0);
        if (!*end) {
            break;
        }
        label = end + 1;
    }
    ShowMenu(app->promptMenu);
}

void ELKUI_ClosePrompt(ELKPrompt *prompt)
{
    if (!prompt) {
        return;
    }
    ELKApp *app = prompt->app;
    if (app->promptText) {
        ITEXTCTL_Reset(app->promptText);
    }
    if (app->promptMenu) {
        IMENUCTL_Reset(app->promptMenu);
    }
    // The saved state is restored and the prompt slot cleared before the free. Back in a running
    // state, the progress screen is drawn again.
    app->menuState = app->promptSavedState;
    app->prompt = nullptr;
    XRT_FREE(prompt);
    if (app->menuState == ELK_MS_RUNNING || app->menuState == ELK_MS_PROGRESS) {
        ELKTest_DrawProgress(app);
    }
}

void ELKUI_ResetBox(ITextCtl *box)
{
    if (box) {
        ITEXTCTL_Reset(box);
    }
}

void ELKUI_ClearRect(ELKApp *app, const XRTRect *rect)
{
    if (ELK_DISPLAY(app) && rect) {
        IDISPLAY_EraseRect(ELK_DISPLAY(app), rect);
    }
}

int32_t ELKUI_LineHeight(ELKApp *app)
{
    int h = ELK_DISPLAY(app) ? IDISPLAY_GetFontHeight(ELK_DISPLAY(app), XRT_FONT_NORMAL) : 0;
    // The height is never below 1, so the line counts in `ELKUI_CreateObjects` never divide by
    // zero.
    return h > 0 ? h : 1;
}

} // extern "C"
