/* IELKLog: the result-log component (class XRTCLSID_ELKLOG, 0x010138B9).
 *
 * One instance keeps the result log of one test-module run; the ELK applet keeps one more for its
 * options and for the results screen. The ELK applet opens and steers the log (Init, SetOption,
 * SetSession, SetUserMode, Flush, QueryState, Cleanup, HandleEvent, IsFileSystemFull); test cases
 * write their results into it (Start, SetResult, LogStatus, ...).
 *
 * Results: a test case is the unit ELK runs; a case may have sub-cases, each begun with Start and
 * closed by a status (SetResult/SetResultF/LogStatus). Status values below. With the failure-only
 * filter (SetOption 1) only FAILED results and the lines that belong to them are kept.
 *
 * Every text argument is plain char text; a null text is taken as empty. Nothing here throws or
 * fails loudly: a log that cannot write sets the file-system-full indicator instead.
 */
#ifndef ELK_IELKLOG_H
#define ELK_IELKLOG_H

#include "xrt/XRTBase.h"

#define XRTCLSID_ELKLOG 0x010138B9u

/* Status of a result. */
enum {
    ELKLOG_SUCCESS = 1,     /* "SUCCESS" */
    ELKLOG_FAILED = 2,      /* "FAILED" */
    ELKLOG_UNSUPPORTED = 5, /* "UNSUPPORTED" */
    ELKLOG_POSTPROGRESS = 6 /* "POSTPROGRESS": the case only reports, it judges nothing */
};

/* SetOption filters. */
enum { ELKLOG_FILTER_ALL = 0, ELKLOG_FILTER_FAILED = 1 };

/* Events the results screen takes through HandleEvent (besides keys and the stop event). */
enum { ELKLOG_EVT_RESULTS = 0x7005 /* open the results screen; word = the menu command */ };

typedef struct IELKExt IELKExt; /* include/elk/IELKExt.h */
typedef struct IELKLog IELKLog;

/* Progress callback given to Init: (context given to Init, 0, progress value, 0). The log calls it
 * from Start with the sub-case number, so that ELK can show "case.N" while a case runs. */
typedef void (*ELKLogProgressFn)(void *context, uint16_t reserved, uint16_t progress, XRTDWord reserved2);

typedef struct IELKLogVtbl {
    XRT_BASE_OPS(IELKLog);

    /* --- Operations the ELK applet calls ---------------------------------------------------- */

    /* Opens the log of one module run. logName is the file name ("platform.elk"), moduleName the
     * module's display name for headings, testModule the module whose current case (read with
     * IELKEXT_GetCurrentTest) names the results, progress/context the progress callback (either may
     * be null). append 0 starts the log anew within the current session, non-zero appends to it.
     * Calling Init again closes the previous log first. 0 on success; on a write failure the
     * file-system-full indicator is set as well. */
    XRTResult (*Init)(IELKLog *self, const char *logName, const char *moduleName, IELKExt *testModule,
                      ELKLogProgressFn progress, void *context, XRTBool append);
    /* Result filter: ELKLOG_FILTER_ALL or ELKLOG_FILTER_FAILED. May be called before or after Init. */
    void (*SetOption)(IELKLog *self, int32_t filter);
    /* Session value: 0 for a single session (each run replaces the log), else the session number
     * (1..999) the following results are filed under. Called before Init. */
    void (*SetSession)(IELKLog *self, int32_t session);
    /* 1 when the results come from the user-mode ELK applet, else 0. Called before Init. */
    void (*SetUserMode)(IELKLog *self, XRTBool userMode);
    /* Writes everything buffered to the file. ELK calls it before every case and before it writes
     * its resume record, so that a restart loses nothing already reported. */
    void (*Flush)(IELKLog *self);
    /* A 32-bit value describing how far the log has got (ELK stores it in its resume record and
     * does not interpret it). */
    uint32_t (*QueryState)(IELKLog *self);
    /* Ends a module run: closes the log. forUserMode 1 means the same module runs again in the
     * user-mode applet and will append to this log, so the run's summary is not written yet. */
    void (*Cleanup)(IELKLog *self, int32_t forUserMode);
    /* The results screen: ELKLOG_EVT_RESULTS opens it (word = the menu command), EVT_APP_STOP (word
     * 0) closes it, keys scroll it while it is open. Returns true when the event was used. */
    XRTBool (*HandleEvent)(IELKLog *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
    /* Non-zero once a write to the log failed (the device's file system is full). */
    XRTBool (*IsFileSystemFull)(IELKLog *self);

    /* --- Operations the test cases call ------------------------------------------------------ */

    /* Records the module's version text in the log's heading. */
    void (*WriteModVersion)(IELKLog *self, const char *version);
    /* Begins sub-case subCase (from 1) with a title; reserved is 0. Calls the progress callback
     * with subCase. */
    void (*Start)(IELKLog *self, int32_t reserved, int32_t subCase, const char *title);
    /* Closes the current case (or sub-case) with a status and an optional text. ELK uses it for the
     * tester's "Pass" (1) and "Fail" (2) verdicts, with no text. */
    void (*LogStatus)(IELKLog *self, int32_t status, const char *text);
    /* Adds one line of text to the current case. */
    void (*Log)(IELKLog *self, const char *text);
    /* Log with a printf-like format. */
    void (*LogF)(IELKLog *self, const char *format, ...);
    /* Adds a note line to the current case; reserved is 0. */
    void (*LogNote)(IELKLog *self, int32_t reserved, const char *text);
    /* Ends the module's logging (writes the closing summary); later results start a new block. */
    void (*End)(IELKLog *self);
    /* Drops everything logged for the current case since it began (the tester chose "Retry"). */
    void (*Discard)(IELKLog *self);
    /* Records a named value ("DEVICE_APP_CLASSID", text) for the current case. */
    void (*LogValue)(IELKLog *self, const char *key, const char *value);
    /* Adds an information line with a title and a printf-like format. */
    void (*LogInfo)(IELKLog *self, const char *title, const char *format, ...);
    /* Records the result of a sub-case: status, sub-case number (or a case flag), text or null. */
    void (*SetResult)(IELKLog *self, int32_t status, int32_t subCase, const char *text);
    /* SetResult with a printf-like format. */
    void (*SetResultF)(IELKLog *self, int32_t status, int32_t subCase, const char *format, ...);
} IELKLogVtbl;

struct IELKLog {
    const IELKLogVtbl *pvt;
};

#define IELKLOG_AddRef(p)                              ((p)->pvt->AddRef(p))
#define IELKLOG_Release(p)                             ((p)->pvt->Release(p))
#define IELKLOG_QueryInterface(p, iid, out)            ((p)->pvt->QueryInterface((p), (iid), (out)))
#define IELKLOG_Init(p, file, name, ext, fn, ctx, app) ((p)->pvt->Init((p), (file), (name), (ext), (fn), (ctx), (app)))
#define IELKLOG_SetOption(p, f)                        ((p)->pvt->SetOption((p), (f)))
#define IELKLOG_SetSession(p, s)                       ((p)->pvt->SetSession((p), (s)))
#define IELKLOG_SetUserMode(p, u)                      ((p)->pvt->SetUserMode((p), (u)))
#define IELKLOG_Flush(p)                               ((p)->pvt->Flush(p))
#define IELKLOG_QueryState(p)                          ((p)->pvt->QueryState(p))
#define IELKLOG_Cleanup(p, f)                          ((p)->pvt->Cleanup((p), (f)))
#define IELKLOG_HandleEvent(p, e, w, dw)               ((p)->pvt->HandleEvent((p), (e), (w), (XRTDWord)(dw)))
#define IELKLOG_IsFileSystemFull(p)                    ((p)->pvt->IsFileSystemFull(p))
#define IELKLOG_WriteModVersion(p, v)                  ((p)->pvt->WriteModVersion((p), (v)))
#define IELKLOG_Start(p, r, n, t)                      ((p)->pvt->Start((p), (r), (n), (t)))
#define IELKLOG_LogStatus(p, s, t)                     ((p)->pvt->LogStatus((p), (s), (t)))
#define IELKLOG_Log(p, t)                              ((p)->pvt->Log((p), (t)))
#define IELKLOG_LogF(p, ...)                           ((p)->pvt->LogF((p), __VA_ARGS__))
#define IELKLOG_LogNote(p, r, t)                       ((p)->pvt->LogNote((p), (r), (t)))
#define IELKLOG_End(p)                                 ((p)->pvt->End(p))
#define IELKLOG_Discard(p)                             ((p)->pvt->Discard(p))
#define IELKLOG_LogValue(p, k, v)                      ((p)->pvt->LogValue((p), (k), (v)))
#define IELKLOG_LogInfo(p, title, ...)                 ((p)->pvt->LogInfo((p), (title), __VA_ARGS__))
#define IELKLOG_SetResult(p, s, n, t)                  ((p)->pvt->SetResult((p), (s), (n), (t)))
#define IELKLOG_SetResultF(p, s, n, ...)               ((p)->pvt->SetResultF((p), (s), (n), __VA_ARGS__))

#endif
