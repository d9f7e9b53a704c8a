/* The ELK applet's record and the operations its source files share.
 *
 * ELKAppFrame: event handler, start-up, argument string, stop, gestures, private events, status.
 * ELKAppTest:  run control (module loading, case order, the timer-driven case loop, verdicts).
 * ELKAppCfg:   "elk.cfg", the module list, discovery and the test agent's configuration.
 * ELKAppPref:  the resume record "elk.pref", the time stamp, "init.dat" and module logs.
 * ELKAppUI:    menus, prompts and the UI objects on ELK's screen.
 * ELKAppExt:   the extension object test modules are built on (ELKExt.h).
 */
#ifndef ELK_APP_H
#define ELK_APP_H

#include "ELKExt.h"
#include "XRTAppGen.h"
#include "XRTElkFactory.h"
#include "elk/ITestAgent.h"
#include "xrt/IFileMgr.h"
#include "xrt/IMenuCtl.h"
#include "xrt/ITextCtl.h"
#include "xrt/XRT.h"

/* Keys as the framework reads them. */
enum {
    ELK_KEY_END = 0xE02E,
    ELK_KEY_CLR = 0xE030,
    ELK_KEY_UP = 0xE031,
    ELK_KEY_DOWN = 0xE032,
    ELK_KEY_LEFT = 0xE033,
    ELK_KEY_RIGHT = 0xE034,
    ELK_KEY_SELECT = 0xE035
};

/* Menu states (also the commands that open the menus). */
enum {
    ELK_MS_NONE = 0,
    ELK_MS_MAIN = 1,
    ELK_MS_TESTS = 2,
    ELK_MS_RUNNING = 3,
    ELK_MS_PROGRESS = 4, /* no menu: the progress screen of a run, drawn again when a prompt closes */
    ELK_MS_PROMPT = 5,
    ELK_MS_CONFIG = 6,
    ELK_MS_LOCAL = 7,
    ELK_MS_RUNOPT = 8,
    ELK_MS_LOGOPT = 9,
    ELK_MS_MODE = 10,
    ELK_MS_FILTER = 11,
    ELK_MS_SESSION = 12,
    ELK_MS_RESULTS = 13,
    ELK_MS_HELP = 14,
    ELK_MS_BLANK = 15, /* no menu and no handler: nothing to deactivate when it is left */
    ELK_MS_USERMODE = 16,
    ELK_MS_EXIT = 17,
    ELK_MENU_TABLE_SIZE = 18
};

/* Commands of the verdict menu and the start-up. */
enum {
    ELK_CMD_CONTINUE = 200,
    ELK_CMD_PASS = 201,
    ELK_CMD_FAIL = 202,
    ELK_CMD_RETRY = 207,
    ELK_CMD_RESTART = 3001, /* drop the resume record, back to the main menu */
    ELK_CMD_RESUME = 3002,  /* resume the run named by the resume record */
    ELK_ITEM_RUN = 50,      /* tests menu: the run label */
    ELK_ITEM_MODULE0 = 51   /* tests menu: first module */
};

/* Run states. */
enum {
    ELK_RS_IDLE = 0,
    ELK_RS_WAIT = 1, /* IELKEXT_ResumeTest or the applet's resume */
    ELK_RS_INTERACTIVE = 2,
    ELK_RS_WAIT_SAVED = 3,   /* IELKEXT_ResumeTest after a resume record */
    ELK_RS_WAIT_VERDICT = 4, /* IELKEXT_ResumeTest, then the verdict menu */
    ELK_RS_VERDICT_HELD = 5, /* verdict menu built, shown on select */
    ELK_RS_VERDICT = 6,      /* verdict menu showing */
    ELK_RS_TIMER = 7         /* the run timer is armed */
};

/* Run flags of a module entry. */
enum { ELK_RUN_INTERACTIVE = 1, ELK_RUN_AUTOMATED = 2, ELK_RUN_SELECTED = 4, ELK_RUN_CONFIGURED = 8 };

/* Configuration values. */
enum {
    ELK_LOGSESSION_SINGLE = 4,
    ELK_LOGSESSION_MULTI = 5,
    ELK_MODE_BOTH = 0,
    ELK_MODE_KERNEL = 1,
    ELK_MODE_USER = 2,
    ELK_SESSION_MAX = 999
};

#define ELK_NO_CASE                0x7FFF
#define ELK_NO_ENTRY               (-1)
#define ELK_TIMER_STEP_MS          300
#define ELK_TIMER_VERDICT_MS       1
#define ELK_PLATFORM_VERSION_PAUSE 0x0200FFFFu

/* File names. */
#define ELK_FILE_CFG        "elk.cfg"
#define ELK_FILE_PREF       "elk.pref"
#define ELK_FILE_INIT       "init.dat"
#define ELK_FILE_DEBUG      "Shared/tvk/elk.dbg"
#define ELK_FILE_TIMESTAMP  "fs:/shared/timestamp.tmp"
#define ELK_FILE_TESTCONFIG "fs:/~0x01010001/testconfig.mar"

/* "elk.cfg": six 32-bit integers, in this order. */
typedef struct ELKConfig {
    int32_t logFilter;  /* 0 all, 1 failed only */
    int32_t runOption;  /* 0 all, 1 interactive, 2 automated, 3 configured */
    int32_t mode;       /* 1 kernel, 2 user, 0 both */
    int32_t session;    /* 0..999 */
    int32_t logSession; /* 4 single, 5 multi-session, 0 never set */
    int32_t configured; /* 1 after "Configured" was chosen */
} ELKConfig;

/* One test module ELK knows of. The run list links entries by index: the entry array may be
 * regrown (discovery) while a run list exists, which would leave pointers dangling. */
typedef struct ELKModuleEntry {
    XRTClsId clsId;
    char name[ELK_MODNAME_MAX];
    uint16_t cfgStringId; /* the test agent's string naming this module, 0 none */
    int32_t value;
    int32_t runFlags;
    char **selected; /* null-terminated names (texts live in the token copy), or null */
    uint8_t queued;
    int32_t nextRun; /* index of the next run-list entry, ELK_NO_ENTRY at the end */
    uint8_t userMode;
} ELKModuleEntry;

typedef struct ELKModuleList {
    ELKModuleEntry *entries;
    int32_t count;
} ELKModuleList;

typedef struct ELKApp ELKApp;
typedef void (*ELKMenuHandler)(ELKApp *app, uint16_t wParam, XRTDWord dwParam);

typedef struct ELKMenuEntry {
    ELKMenuHandler handler;
    int32_t parent;
} ELKMenuEntry;

/* The open prompt. */
typedef struct ELKPrompt {
    void (*close)(ELKPrompt *prompt);
    ELKApp *app;
    ELKPromptFn callback;
    void *user;
} ELKPrompt;

struct ELKApp {
    XRTAppGen base;
    int32_t versionItems;
    IFileMgr *fileMgr;
    IELKLog *log; /* the applet's own: options and the results screen */
    ELKModuleList *modules;
    XRTClsId runningClsId;
    int32_t runningEntry; /* module-list index of the module being run, ELK_NO_ENTRY none */
    ELKTestList *testList;
    IELKExt *testModule;
    int32_t current; /* index of the current entry; ELK_NO_CASE none left */
    char modName[ELK_MODNAME_MAX];
    int32_t repetition;
    int32_t pass;
    int32_t casesRun;
    int32_t casesToRun;
    int32_t progress;
    ELKConfig cfg;
    int32_t menuState;
    uint8_t leavingTestsMenu; /* backing out of a tests menu that could not be built */
    int32_t runState;
    ELKMenuEntry menuTable[ELK_MENU_TABLE_SIZE];
    IMenuCtl *menu;
    IMenuCtl *testsMenu;
    IMenuCtl *promptMenu;
    ITextCtl *promptText;
    ITextCtl *msgBox;
    ITextCtl *titleBox;
    ITextCtl *modeBox;
    uint8_t continueNext;
    int32_t effFilter;
    int32_t effRunType; /* run option, or 3 all / 4 automated / 5 interactive when configured */
    int32_t effMode;
    XRTDeviceInfo device;
    XRTRect menuRect;
    XRTRect gesture[5]; /* top-right, top-left, bottom-left, top-left again, bottom-right */
    uint32_t clrBits;
    uint32_t endBits;
    uint32_t endFirstTime;
    uint32_t endSecondTime;
    uint8_t clrComplete;
    uint8_t endComplete;
    uint8_t prefAbsent;
    char *argsCut;  /* cut into tokens */
    char *argsKept; /* kept whole, saved with the resume record */
    int32_t tokenCount;
    char **tokens; /* null-terminated */
    ELKPrompt *prompt;
    int32_t promptSavedState;
    int32_t runHead;
    int32_t runTail;
    int32_t nextUnqueued;
    uint8_t runFlags;
    uint8_t appendLog;
    XRTClsId ownClsId;
    uint8_t resumeStart;
    uint8_t exitRequested;
    uint8_t restartPending;
    uint8_t userRunFinished;
    XRTCallback moduleDoneCb;
    uint8_t startUserApplet;
    uint8_t tornDown; /* everything released: nothing may touch the objects any more */
};

/* The resume record, as read back. */
typedef struct ELKPref {
    XRTClsId moduleClsId;
    int32_t current;
    uint8_t continueNext;
    uint16_t pass;
    uint16_t repetition;
    int32_t casesRun;
    uint32_t logState;
    uint8_t runFlags;
    XRTClsId appletClsId;
    uint8_t startUserApplet;
    char *args; /* owned by the reader; null when none */
} ELKPref;

#define ELK_H g_xrtHelpers
/* A formatted status line (the helper table formats only through its variadic snprintf). */
#define ELK_STATUSF(app, ...)                                                                                          \
    do {                                                                                                               \
        char elkStatusText_[128];                                                                                      \
        ELK_H->snprintf(elkStatusText_, sizeof(elkStatusText_), __VA_ARGS__);                                          \
        ELKApp_Status((app), elkStatusText_);                                                                          \
    } while (0)
#define ELK_SHELL(app)   ((app)->base.shell)
#define ELK_DISPLAY(app) ((app)->base.display)

#ifdef __cplusplus
extern "C" {
#endif

/* ELKAppFrame */
void ELKApp_Status(ELKApp *app, const char *msg);
void ELKApp_FatalError(ELKApp *app, const char *text);
XRTBool ELKApp_IsUserApplet(const ELKApp *app);
XRTClsId ELKApp_TestAgent(const ELKApp *app);
void ELKApp_Teardown(ELKApp *app);
XRTBool ELKApp_ParseArgs(ELKApp *app, const char *args);
/* Starts a new run as a start without a resume record does: time stamp, then the run at once. */
void ELKApp_StartFresh(ELKApp *app);
/* Deletes a resume record that cannot be acted on; the next run starts a new session. */
void ELKApp_DiscardResumeRecord(ELKApp *app);
void ELKApp_FreeArgs(ELKApp *app, XRTBool keepWhole);
void ELKApp_ApplyOptions(ELKApp *app);
void ELKApp_PauseIfNewPlatform(void);
/* Parses a pointer event text; false for a malformed one. */
XRTBool ELKApp_ParsePointer(const char *text, uint32_t *x, uint32_t *y, uint32_t *time);

/* ELKAppCfg */
XRTBool ELKCfg_Read(ELKApp *app, ELKConfig *out);
void ELKCfg_SetLogFilter(ELKApp *app, int32_t value);
void ELKCfg_SetRunOption(ELKApp *app, int32_t value);
void ELKCfg_SetMode(ELKApp *app, int32_t value);
void ELKCfg_SetConfigured(ELKApp *app, int32_t value);
void ELKCfg_SetLogSession(ELKApp *app, int32_t logSession, int32_t session);
int32_t ELKCfg_SessionValue(ELKApp *app);
void ELKCfg_WriteDefaults(ELKApp *app);
ELKModuleList *ELKCfg_NewModuleList(ELKApp *app);
void ELKCfg_FreeModuleList(ELKApp *app);
XRTBool ELKCfg_AddModule(ELKApp *app, XRTClsId cls, const char *name, int32_t value);
/* Adds the deliverable's own test module; one that has no name is left out (the list stays empty).
 * False only when the list could not grow. */
XRTBool ELKCfg_AddOwnModule(ELKApp *app);
/* Status "Load modules failed: ..." saying why the own test module was left out, when it was. */
void ELKCfg_ReportUnnamedModule(ELKApp *app);
ELKModuleList *ELKCfg_DiscoverModules(ELKApp *app);
/* Adds the registry's "elk:" modules to the existing module list (for deliverables that ship
 * several test modules, see ELKMod_DiscoverInTestsMenu). False when the registry is missing or an
 * add failed (the list is then gone). */
XRTBool ELKCfg_AddRegistryModules(ELKApp *app);
void ELKCfg_MarkConfigured(ELKApp *app);
int32_t ELKCfg_FindModule(const ELKApp *app, const char *name);
int32_t ELKCfg_FindModuleByClass(const ELKApp *app, XRTClsId cls);
XRTBool ELKCfg_Value(ELKApp *app, uint16_t id, int32_t *value);
/* Loads a configuration string as char text (helper-allocated, caller frees); null when absent. */
char *ELKCfg_LoadString(ELKApp *app, uint16_t id, int32_t maxChars);
/* Is case `name` named by configuration string `cfg` (":*" names all)? */
XRTBool ELKCfg_NamesCase(const char *cfg, const char *name);

/* ELKAppPref */
XRTBool ELKPref_Save(ELKApp *app);
XRTBool ELKPref_Read(ELKApp *app, ELKPref *out);
void ELKPref_Delete(ELKApp *app);
void ELKPref_WriteTimeStamp(ELKApp *app);
void ELKPref_WriteInitMarker(ELKApp *app);
XRTBool ELKPref_OpenModuleLog(ELKApp *app, IELKExt *module, const char *name);
void ELKPref_AppendDebug(ELKApp *app, const char *msg, XRTBool truncateWhenLong);

/* ELKAppTest */
XRTBool ELKTest_SelectModule(ELKApp *app, const char *name, int32_t runFlag, char **selected);
void ELKTest_StartRun(ELKApp *app, uint16_t itemId, XRTDWord itemData);
void ELKTest_StartModule(ELKApp *app, int32_t entry, int32_t flags);
XRTBool ELKTest_LoadModule(ELKApp *app, XRTClsId cls, int32_t flags);
XRTBool ELKTest_BuildOrder(ELKApp *app, int32_t entry);
void ELKTest_RunTimer(void *context);
void ELKTest_ArmTimer(ELKApp *app, int32_t ms);
void ELKTest_CancelTimer(ELKApp *app);
void ELKTest_Advance(ELKApp *app);
void ELKTest_CaseFinished(ELKApp *app);
XRTBool ELKTest_HandleEvent(ELKApp *app, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
void ELKTest_ModuleFinished(void *context);
void ELKTest_ResumeRun(ELKApp *app, ELKPref *pref);
void ELKTest_ClearContext(ELKApp *app, int32_t flag);
void ELKTest_BuildVerdictMenu(ELKApp *app);
void ELKTest_DrawProgress(ELKApp *app);
void ELKTest_Refresh(ELKApp *app);
void ELKTest_Progress(void *context, uint16_t reserved, uint16_t progress, XRTDWord reserved2);
void ELKTest_ShowMessage(ELKApp *app, const XRTWChar *text);
void ELKTest_EffectiveOptions(ELKApp *app, int32_t flags);
int32_t ELKTest_Percent(int32_t done, int32_t total);
/* The user-mode argument string (helper-allocated, caller frees). */
char *ELKTest_UserModeArgs(ELKApp *app);
const char *ELKTest_KindLabel(int32_t kind);
/* Does kind `kind` run under run flag 1 (interactive) / 2 (automated)? */
XRTBool ELKTest_KindChosen(int32_t kind, int32_t runFlag);

/* ELKAppOrder: what each case kind means to run control, which cases a run chooses, and their
 * order. Nothing here touches the applet: the run loop asks and acts. */

/* Effective run types of a configured run (ELKApp.effRunType). */
enum { ELK_RUNTYPE_ALL = 3, ELK_RUNTYPE_AUTOMATED = 4, ELK_RUNTYPE_INTERACTIVE = 5 };

/* How a case of a kind ends once its run function has returned. */
enum {
    ELK_END_RETURN = 0,         /* ended: the next case follows on the timer */
    ELK_END_VERDICT = 1,        /* the verdict menu at once (or on select when held) */
    ELK_END_RESUME_VERDICT = 2, /* IELKEXT_ResumeTest, then the verdict menu */
    ELK_END_RESUME = 3,         /* IELKEXT_ResumeTest or the applet's resume */
    ELK_END_RESUME_SAVED = 4,   /* IELKEXT_ResumeTest, with a resume record on file */
    ELK_END_UNKNOWN = 5         /* not a kind this framework knows: the module's run ends */
};

typedef struct {
    uint8_t interactive;     /* chosen by an interactive run */
    uint8_t automated;       /* chosen by an automated run */
    uint8_t alwaysChosen;    /* chosen whatever the run asks for */
    uint8_t configAlways;    /* chosen by a configured run without being named */
    uint8_t firstGroup;      /* ordered before the cases of the second group */
    uint8_t writesRecord;    /* a resume record is written before the case runs */
    uint8_t exitRequested;   /* ELK steps aside while the case runs */
    uint8_t continueVerdict; /* verdicts Continue/Retry instead of Pass/Fail/Retry */
    uint8_t end;             /* ELK_END_* */
    const char *label;       /* the kind as the progress screen names it */
} ELKKindProps;

/* The properties of `kind`; a kind outside ELK_KIND_* gets a record that chooses nothing. */
const ELKKindProps *ELKKind_Props(int32_t kind);
/* Whether a case is chosen. `runType` is the effective run type (3 all, 4 automated, 5
 * interactive); `cfg` the module's configuration line or null; `selected` the module's "-rs"
 * names (null: the whole module). */
XRTBool ELKOrder_IsChosen(int32_t kind, const char *name, int32_t flags, int32_t runType, const char *cfg,
                          char **selected);
/* Links the chosen cases of `list` through `next`, first group before second, each in list order,
 * and sets list->first. */
void ELKOrder_Link(ELKTestList *list, int32_t flags, int32_t runType, const char *cfg, char **selected);

/* ELKAppDraw: the run's screen. */
void ELKDraw_ShowMenu(ELKApp *app);
void ELKDraw_HideVerdictMenu(ELKApp *app);
void ELKDraw_Update(ELKApp *app);

/* ELKAppUI */
void ELKUI_BuildMenuTable(ELKApp *app);
XRTBool ELKUI_CreateObjects(ELKApp *app);
void ELKUI_Teardown(ELKApp *app);
XRTBool ELKUI_Dispatch(ELKApp *app, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
void ELKUI_Command(ELKApp *app, uint16_t cmd, XRTDWord dwParam);
void ELKUI_SwitchState(ELKApp *app, int32_t state);
void ELKUI_Prompt(ELKApp *app, void *user, const char *title, const char *text, const char *buttons,
                  ELKPromptFn callback);
void ELKUI_ClosePrompt(ELKPrompt *prompt);
void ELKUI_ResetBox(ITextCtl *box);
void ELKUI_ClearRect(ELKApp *app, const XRTRect *rect);
int32_t ELKUI_LineHeight(ELKApp *app);

#ifdef __cplusplus
}
#endif

#endif
