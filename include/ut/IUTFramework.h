/* The unit-test runtime (class XRTCLSID_UTFRAMEWORK): a scheduler that runs a module's steps from
 * the event loop, test groups and test contexts, and a record writer for the checks.
 *
 * A run: the module adds hooks to the scheduler and calls Resume; the hooks run in the order added,
 * each hook may add steps, and every step queued while the run goes on runs before the next hook.
 * A step that starts work which completes later calls Wait; Resume lets the run go on. */
#ifndef UT_IUTFRAMEWORK_H
#define UT_IUTFRAMEWORK_H

#include "xrt/IDisplay.h"
#include "xrt/IShell.h"
#include "xrt/XRTBase.h"

#define XRTCLSID_UTFRAMEWORK 0x010421E8u
#define XRTCLSID_UTCONFIG    0x01040D04u /* configuration reader for "utconfig.dat" */

typedef void (*UTStepFn)(void *arg);
typedef void (*UTContextCleanupFn)(void *context);

/* Record flags. */
enum { UT_REC_FAILURE = 0x01, UT_REC_ERROR = 0x08, UT_REC_MESSAGE = 0x04, UT_REC_UNSUPPORTED = 0x10 };

/* Record field tags; a field list ends with tag UT_FIELD_END. */
enum { UT_FIELD_END = 0, UT_FIELD_KIND = 1, UT_FIELD_DESCRIPTION = 2, UT_FIELD_ACTUAL = 3, UT_FIELD_EXPECTED = 4 };

typedef struct UTField {
    uint32_t tag;
    const char *text;
} UTField;

typedef struct IUTLog IUTLog;
typedef struct IUTLogVtbl {
    XRT_BASE_OPS(IUTLog);
    /* Writes one record; 0 when written, 14 for a missing field list or kind. */
    XRTResult (*WriteRecord)(IUTLog *self, uint32_t flags, const char *file, int line, const UTField *fields);
} IUTLogVtbl;
struct IUTLog {
    const IUTLogVtbl *pvt;
};
#define IUTLOG_WriteRecord(p, fl, file, line, fields) ((p)->pvt->WriteRecord((p), (fl), (file), (line), (fields)))

typedef struct IUTScheduler IUTScheduler;
typedef struct IUTSchedulerVtbl {
    XRT_BASE_OPS(IUTScheduler);
    XRTResult (*AddHook)(IUTScheduler *self, UTStepFn fn, void *arg);
    void (*Resume)(IUTScheduler *self); /* starts the run, or goes on after Wait */
    void (*Wait)(IUTScheduler *self);   /* no further step runs until Resume */
} IUTSchedulerVtbl;
struct IUTScheduler {
    const IUTSchedulerVtbl *pvt;
};
#define IUTSCHEDULER_AddHook(p, fn, arg) ((p)->pvt->AddHook((p), (fn), (arg)))
#define IUTSCHEDULER_Resume(p)           ((p)->pvt->Resume(p))
#define IUTSCHEDULER_Wait(p)             ((p)->pvt->Wait(p))

/* A rectangle of CompareImage: x, y, width, height. */
typedef struct UTRect {
    int16_t x, y, dx, dy;
} UTRect;

typedef struct IUTFramework IUTFramework;
typedef struct IUTFrameworkVtbl {
    XRT_BASE_OPS(IUTFramework);
    XRTResult (*AddStep)(IUTFramework *self, UTStepFn fn, void *arg, const char *name);
    void (*SetSuiteName)(IUTFramework *self, const char *name, uint32_t flags);
    void (*Finish)(IUTFramework *self);
    void (*BeginGroup)(IUTFramework *self, const char *name);
    void (*EndGroup)(IUTFramework *self);
    /* A zero-filled block of `size` bytes that becomes the current test context; the cleanup
     * function, when given, sees the block before the framework frees it (at the next
     * NewTestContext or when the run ends). Size 0: 14 and no context. */
    XRTResult (*NewTestContext)(IUTFramework *self, UTContextCleanupFn cleanup, uint32_t size, void **out);
    /* Compares a part of the screen with the reference image `reference` and writes an "IMAGECMP"
     * record; `name` labels the record. */
    XRTResult (*CompareImage)(IUTFramework *self, const UTRect *rect, const char *reference, const char *name,
                              const char *file, int line);
} IUTFrameworkVtbl;

/* The object's data, which steps read directly. Slots are pointer-sized. */
struct IUTFramework {
    const IUTFrameworkVtbl *pvt; /* 1 */
    uintptr_t references;        /* 2 */
    IShell *shell;               /* 3 */
    IDisplay *display;           /* 4: its GetDeviceBitmap hands out the device bitmap */
    IUTLog *log;                 /* 5 */
    void *reserved6;
    void *reserved7;
    void *reserved8;
    IUTScheduler *scheduler; /* 9 */
    void *reserved10;
    void *context; /* 11: the current test context */
};

#define IUTFRAMEWORK_AddRef(p)                        ((p)->pvt->AddRef(p))
#define IUTFRAMEWORK_Release(p)                       ((p)->pvt->Release(p))
#define IUTFRAMEWORK_AddStep(p, fn, arg, name)        ((p)->pvt->AddStep((p), (UTStepFn)(fn), (arg), (name)))
#define IUTFRAMEWORK_SetSuiteName(p, n, f)            ((p)->pvt->SetSuiteName((p), (n), (f)))
#define IUTFRAMEWORK_Finish(p)                        ((p)->pvt->Finish(p))
#define IUTFRAMEWORK_BeginGroup(p, n)                 ((p)->pvt->BeginGroup((p), (n)))
#define IUTFRAMEWORK_EndGroup(p)                      ((p)->pvt->EndGroup(p))
#define IUTFRAMEWORK_NewTestContext(p, fn, size, out) ((p)->pvt->NewTestContext((p), (fn), (size), (void **)(out)))
#define IUTFRAMEWORK_CompareImage(p, r, ref, name, file, line)                                                         \
    ((p)->pvt->CompareImage((p), (r), (ref), (name), (file), (line)))

/* Configuration reader (class XRTCLSID_UTCONFIG): sections of integer and text keys. */
typedef struct IUTConfig IUTConfig;
typedef struct IUTConfigVtbl {
    XRT_BASE_OPS(IUTConfig);
    /* Reads a file (a device path, relative names in the caller's folder). 0 when loaded; 1 when
     * it is missing or unreadable; 17 when a line is malformed (nothing is kept then). */
    XRTResult (*Load)(IUTConfig *self, const char *path);
    /* The key's value; 0 in *out when the section or key is absent or not a number. */
    XRTResult (*ReadInt)(IUTConfig *self, const char *section, const char *key, int32_t *out);
} IUTConfigVtbl;
struct IUTConfig {
    const IUTConfigVtbl *pvt;
};
#define IUTCONFIG_Release(p)            ((p)->pvt->Release(p))
#define IUTCONFIG_Load(p, path)         ((p)->pvt->Load((p), (path)))
#define IUTCONFIG_ReadInt(p, s, k, out) ((p)->pvt->ReadInt((p), (s), (k), (out)))

#endif
