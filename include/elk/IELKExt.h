/* IELKExt: the contract between the ELK applet and every ELK test module.
 *
 * A test module is an object of the module's own class ID. Its record starts with the generic
 * fields of ELKExtObject (the ELK applet reads and writes some of them directly, so their layout
 * is part of the contract), followed by the test module's own fields. The function table sits in
 * the same allocation behind the object; the test module supplies GetTestList and Abort, the
 * framework the rest (testframeworks/elk/inc/ELKExt.h builds such an object).
 *
 * A test list is handed from the module to ELK by GetTestList and owned by ELK from then on: ELK
 * frees the entry array and the list record with the helper table's free.
 */
#ifndef ELK_IELKEXT_H
#define ELK_IELKEXT_H

#include "elk/IELKLog.h"
#include "xrt/IApplet.h"
#include "xrt/IDisplay.h"
#include "xrt/IShell.h"
#include "xrt/XRTBase.h"

/* Private events between test modules, the ELK applets and the test agents. */
enum {
    EVT_ELK_CASE_DONE = 0x7000,   /* the running case is finished (IELKEXT_ResumeTest) */
    EVT_ELK_MESSAGE = 0x7001,     /* dw: char text for the message box */
    EVT_ELK_MESSAGE_W = 0x7002,   /* dw: wide text for the message box */
    EVT_ELK_VERDICT = 0x7004,     /* to the event hook: word 0 Continue, 1 Pass, 2 Fail, 7 Retry */
    EVT_ELK_RESULTS = 0x7005,     /* to the ELKLog: open the results screen */
    EVT_ELK_REFRESH = 0x7006,     /* redraw progress header, message box and menu */
    EVT_ELK_PROGRESS = 0x7007,    /* word: progress value */
    EVT_ELK_PROMPT = 0x7008,      /* dw: ELKPromptRecord, freed by the applet */
    EVT_ELK_HIDE_MENU = 0x700A,   /* hide the current menu */
    EVT_ELK_YIELD = 0x700B,       /* step aside: exit requested */
    EVT_ELK_CLOSE = 0x700C,       /* close the applet */
    EVT_ELK_USER_DONE = 0x700D,   /* the user-mode run is finished */
    EVT_ELK_RUN_OVER = 0x700E,    /* to the test agent: the run is over */
    EVT_ELK_RUN_ABORTED = 0x700F, /* to the test agent: the run was aborted with CLR */
    EVT_ELK_PREF_SAVED = 0x7010,  /* to the test agent: a resume record is being written */
    EVT_ELK_PROMPT_CLOSE = 0x7011 /* close the open prompt */
};

/* Case kinds (see the run control for what each one waits for). */
enum {
    ELK_KIND_AUTO = 0,             /* automated, ends on return */
    ELK_KIND_VERDICT = 1,          /* interactive, verdict menu at once */
    ELK_KIND_WAIT_VERDICT = 2,     /* interactive, verdict menu after IELKEXT_ResumeTest */
    ELK_KIND_AUTO_WAIT = 3,        /* automated, ends with IELKEXT_ResumeTest */
    ELK_KIND_SAVE_WAIT = 4,        /* interactive, resume record, ends with IELKEXT_ResumeTest */
    ELK_KIND_PROCESS = 5,          /* always chosen, ends with IELKEXT_ResumeTest */
    ELK_KIND_INTERACTIVE_WAIT = 6, /* interactive, ends with IELKEXT_ResumeTest */
    ELK_KIND_AUTO_PROCESS = 7,     /* automated processing, ends with IELKEXT_ResumeTest */
    ELK_KIND_SAVE_WAIT_LATE = 8,   /* as 4, in the second order group */
    ELK_KIND_SAVE_EXIT = 9,        /* as 4, and ELK steps aside (exit requested) */
    ELK_KIND_SAVE_CONTINUE = 10,   /* as 4, verdicts Continue/Retry */
    ELK_KIND_WAIT_CONTINUE = 11,   /* as 2, verdicts Continue/Retry */
    ELK_KIND_CONTINUE = 12,        /* as 1, verdicts Continue/Retry */
    ELK_KIND_AUTO_SAVE_WAIT = 13,  /* automated, resume record, ends with IELKEXT_ResumeTest */
    ELK_KIND_LAST = 13
};

#define ELK_NAME_MAX    128 /* case names, including the terminator */
#define ELK_MODNAME_MAX 32  /* module display names, including the terminator */

typedef struct IELKExt IELKExt;
typedef struct ELKTestEntry ELKTestEntry;

/* Run and resume functions of a case. */
typedef void (*ELKTestFn)(IELKExt *ext);

struct ELKTestEntry {
    ELKTestEntry *next; /* run order, set by ELK */
    ELKTestFn run;      /* starts the case */
    ELKTestFn resume;   /* called when ELK comes back after stepping aside; may be null */
    int32_t kind;       /* 0..13 */
    uint16_t repeat;    /* runs of this entry in a row; the add-test helper sets 1 */
    char name[ELK_NAME_MAX];
    uint8_t holdVerdict; /* 1: keep the verdict menu hidden until the tester presses select */
    int32_t userValue;
    uint8_t noTitle;  /* 1: clear the title and mode boxes on each progress value */
    uint8_t noHeader; /* 1: no progress header for this case */
};

typedef struct ELKTestList {
    uint16_t count;        /* entries in the array */
    uint16_t repeat;       /* runs of the whole list; 0 counts as 1 */
    ELKTestEntry *entries; /* array of count entries */
    ELKTestEntry *first;   /* head of the run order, set by ELK */
} ELKTestList;

/* What IELKEXT_GetCurrentTest copies out. */
typedef struct ELKCurrentTest {
    char name[ELK_NAME_MAX];
    int32_t kind;
} ELKCurrentTest;

/* Prompt callback: (user object, chosen button from 0, or -1 when no prompt could be opened). */
typedef void (*ELKPromptFn)(void *user, int32_t button);

/* The record posted with EVT_ELK_PROMPT; the applet frees it (helper table free) after use. The
 * texts must live until the prompt is shown. */
typedef struct ELKPromptRecord {
    IELKExt *ext;
    const char *title;
    const char *text;
    const char *buttons; /* labels separated by ':' */
    ELKPromptFn callback;
} ELKPromptRecord;

/* Event hook of a test module: sees every event while one of its cases runs; true = handled. */
typedef XRTBool (*ELKEventHookFn)(IELKExt *ext, uint16_t evt, uint16_t wParam, XRTDWord dwParam);

typedef struct IELKExtVtbl {
    uint32_t (*AddRef)(IELKExt *self);
    /* At zero releases display, log, shell and module and frees the object; a null object gives 0. */
    uint32_t (*Release)(IELKExt *self);
    /* Module: writes its display name (32 characters) and returns a new test list, or null. */
    ELKTestList *(*GetTestList)(IELKExt *self, char *nameBuf);
    /* Copies the current case's name and kind; nothing for a null out. */
    void (*GetCurrentTest)(IELKExt *self, ELKCurrentTest *out);
    /* Takes the entry's name and kind as the current case. */
    void (*SetCurrentTest)(IELKExt *self, ELKTestEntry entry);
    /* Ends the running case: posts EVT_ELK_CASE_DONE to the ELK applet. */
    void (*ResumeTest)(IELKExt *self);
    /* Shows a text in ELK's message box (the text must live until shown). */
    void (*ShowMessage)(IELKExt *self, const char *text);
    void (*ShowMessageW)(IELKExt *self, const XRTWChar *text);
    /* Module: stops the running case and frees its resources. */
    void (*Abort)(IELKExt *self);
    /* Appends the text and a line feed to "Shared/tvk/elk.dbg" when that file exists. */
    void (*WriteDebug)(IELKExt *self, const char *text);
    /* Asks the active applet to redraw (EVT_ELK_REFRESH). */
    void (*Refresh)(IELKExt *self);
    /* Asks the tester: title, text, ':'-separated buttons; callback(ext, index) after the choice. */
    void (*Prompt)(IELKExt *self, const char *title, const char *text, const char *buttons, ELKPromptFn callback);
    /* True when the tester chose "Retry" for this case. */
    XRTBool (*IsRetry)(IELKExt *self);
    /* Draws a status text on the bottom line of the screen. */
    void (*Status)(IELKExt *self, const char *text);
    /* Makes ELK step aside; the case's resume function runs when ELK comes back. */
    void (*Yield)(IELKExt *self);
    void (*SetCurrentTestName)(IELKExt *self, const char *name, int32_t kind);
    /* The class ID of the applet that was active when the object was created. */
    XRTClsId (*GetAppletClassId)(IELKExt *self);
} IELKExtVtbl;

struct IELKExt {
    const IELKExtVtbl *pvt;
};

/* The generic fields every test-module object begins with. */
typedef struct ELKExtObject {
    const IELKExtVtbl *pvt;
    int32_t refs;
    IShell *shell;
    IDisplay *display;
    IModule *module;     /* may be null */
    IELKLog *log;        /* the module's result log */
    XRTDWord moduleWord; /* left to the test module */
    int32_t caseNumber;  /* index + 1 of the running case, set by ELK; -1 when none runs */
    ELKEventHookFn hook; /* may be null */
    char caseName[ELK_NAME_MAX];
    int32_t caseKind;
    XRTClsId clsId;
    uint8_t retry;         /* the tester chose "Retry"; set and cleared by ELK */
    int32_t tokenCount;    /* ELK's start tokens, given when the module's log is opened */
    char **tokens;         /* null-terminated; one block owned by the object (pointers and texts) */
    XRTClsId activeApplet; /* ISHELL_ActiveApplet at construction */
} ELKExtObject;

#define ELKEXT_OBJ(p) ((ELKExtObject *)(void *)(p))

#define IELKEXT_AddRef(p)                           ((p)->pvt->AddRef(p))
#define IELKEXT_Release(p)                          ((p)->pvt->Release(p))
#define IELKEXT_GetTestList(p, name)                ((p)->pvt->GetTestList((p), (name)))
#define IELKEXT_GetCurrentTest(p, out)              ((p)->pvt->GetCurrentTest((p), (out)))
#define IELKEXT_SetCurrentTest(p, e)                ((p)->pvt->SetCurrentTest((p), (e)))
#define IELKEXT_ResumeTest(p)                       ((p)->pvt->ResumeTest(p))
#define IELKEXT_ShowMessage(p, t)                   ((p)->pvt->ShowMessage((p), (t)))
#define IELKEXT_ShowMessageW(p, t)                  ((p)->pvt->ShowMessageW((p), (t)))
#define IELKEXT_Abort(p)                            ((p)->pvt->Abort(p))
#define IELKEXT_WriteDebug(p, t)                    ((p)->pvt->WriteDebug((p), (t)))
#define IELKEXT_Refresh(p)                          ((p)->pvt->Refresh(p))
#define IELKEXT_Prompt(p, title, text, buttons, cb) ((p)->pvt->Prompt((p), (title), (text), (buttons), (cb)))
#define IELKEXT_IsRetry(p)                          ((p)->pvt->IsRetry(p))
#define IELKEXT_Status(p, t)                        ((p)->pvt->Status((p), (t)))
#define IELKEXT_Yield(p)                            ((p)->pvt->Yield(p))
#define IELKEXT_SetCurrentTestName(p, n, k)         ((p)->pvt->SetCurrentTestName((p), (n), (k)))
#define IELKEXT_GetAppletClassId(p)                 ((p)->pvt->GetAppletClassId(p))

#endif
