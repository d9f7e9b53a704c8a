/* The Flash widget unit-test applet: the module's create hook, the applet, the suite object and its
 * screen, the three hooks handed to the runtime, and the automatic start. */
#include "FlashWidgetSuite.h"

#include "UTVersionCheck.h"

#include "xmodimpl.h"
#include "xrt/IFileMgr.h"

namespace {

// AutoStart only starts the applet when this file exists, and deletes it first, so each copy of
// the file triggers at most one start.
const char kAutostartFile[] = "_autostart.tmp";

// The casts in the App_ functions treat an IApplet pointer as this struct, so pvt must stay the
// first field; it points at the embedded vtbl in the same allocation.
typedef struct FlashWidgetApp {
    const IAppletVtbl *pvt;
    IAppletVtbl vtbl;
    // Set to 1 on creation; App_Release frees everything when it drops to zero.
    int32_t refs;
    IShell *shell;
    IModule *module;
    FlashWidgetSuite *suite;
} FlashWidgetApp;

// The count of 2 passed to UTVersionCheck in RegistrationHook must match the number of entries
// here.
const UTDependency kDependencies[2] = {{"flashamc", 1}, {"flashwidget", 1}};

void ReleaseSuite(FlashWidgetSuite *s)
{
    // A null suite is accepted because App_Release calls this even when StartSuite never ran or
    // its allocation failed.
    if (!s) {
        return;
    }
    XRT_RELEASEIF(s->root);
    XRT_RELEASEIF(s->rootWidget);
    XRT_RELEASEIF(s->widget);
    XRT_RELEASEIF(s->canvas);
    XRT_RELEASEIF(s->framework);
    XRT_RELEASEIF(s->spare);
    XRT_RELEASEIF(s->player);
    XRT_RELEASEIF(s->slot8);
    XRT_FREE(s);
}

/* The screen: the runtime, the root container with its widget face and a canvas bound to the
 * display, spanning the device bitmap. */
XRTResult SetUpScreen(IShell *shell, FlashWidgetSuite *s)
{
    // Zeroed so that if an earlier step fails, the canvas rectangle below comes out as 0 by 0.
    BitmapInfo info = {0, 0, 0};
    IBitmap *bitmap = 0;
    XRTResult code = ISHELL_CreateInstance(shell, XRTCLSID_UTFRAMEWORK, &s->framework);
    if (code == XRT_SUCCESS) {
        code = ISHELL_CreateInstance(SUITE_SHELL(s), XRTCLSID_ROOTCONTAINER, &s->root);
    }
    if (code == XRT_SUCCESS) {
        code = IROOTCONTAINER_QueryInterface(s->root, XRTIID_WIDGET, &s->rootWidget);
    }
    if (code == XRT_SUCCESS) {
        code = ISHELL_CreateInstance(SUITE_SHELL(s), XRTCLSID_CANVAS, &s->canvas);
    }
    if (code == XRT_SUCCESS) {
        code = IDISPLAY_GetDeviceBitmap(s->framework->display, &bitmap);
    }
    if (code == XRT_SUCCESS) {
        code = IBITMAP_GetInfo(bitmap, &info, sizeof info);
    }
    if (code == XRT_SUCCESS) {
        code = ICANVAS_Bind(s->canvas, s->framework->display);
    }
    // Runs whenever root and canvas exist, even after a later step failed; for example, if
    // GetDeviceBitmap fails, the canvas is still attached with a 0,0,0,0 rectangle, and the error
    // is still returned.
    if (s->root && s->canvas) {
        XRTRect rect = {0, 0, (int16_t)info.width, (int16_t)info.height};
        IROOTCONTAINER_SetCanvas(s->root, s->canvas, &rect);
    }
    // Only this local bitmap reference is dropped; framework, root, widget face and canvas stay in
    // the suite until ReleaseSuite.
    XRT_RELEASEIF(bitmap);
    return code;
}

// The scheduler calls this with the suite pointer given to IUTSCHEDULER_AddHook in StartSuite.
void SuiteNameHook(void *arg)
{
    FlashWidgetSuite *s = (FlashWidgetSuite *)arg;
    IUTFRAMEWORK_SetSuiteName(s->framework, "FlashWidget", 0);
}

struct NamedGroup {
    UTStepFn fn;
    const char *name;
};

// Each entry is queued as one named step, in this order, only after the version check passes.
const NamedGroup kGroups[] = {
    {FWS_TestCreate, "CFlashWidgetSuite_TestCreate"},
    {FWS_TestFlashWidgetPosition, "CFlashWidgetSuite_TestFlashWidgetPosition"},
    {FWS_TestFlashFrameModel, "CFlashWidgetSuite_TestFlashFrameModel"},
    {FWS_TestFlashFrameBuffer, "CFlashWidgetSuite_TestFlashFrameBuffer"},
    {FWS_TestFlashFrameController, "CFlashWidgetSuite_TestFlashFrameController"},
    {FWS_TestFlashWidgetTouch, "CFlashWidgetSuite_TestFlashWidgetTouch"},
    {FWS_TestFlashWidgetProperty, "CFlashWidgetSuite_TestFlashWidgetProperty"},
    {FWS_TestFlashWidgetTransparency, "CFlashWidgetSuite_TestFlashWidgetTransparency"},
};

// Opens the "Version" group and runs the dependency check. Both failure paths queue only the step
// that closes that group, so none of the groups in kGroups run. On success the close step comes
// first, then all eight groups.
void RegistrationHook(void *arg)
{
    FlashWidgetSuite *s = (FlashWidgetSuite *)arg;
    IUTLog *log = SUITE_LOG(s);
    IUTFRAMEWORK_BeginGroup(s->framework, "Version");
    XRTResult code = UTVersionCheck(SUITE_SHELL(s), log, "flashwidgettests", kDependencies, 2);
    // An unsupported result is reported through UT_CHECK_SUPPORTED rather than through
    // UT_CHECK_RESULT.
    if (code == XRT_EUNSUPPORTED) {
        UT_CHECK_SUPPORTED(log, code, "Verify Dependency Version Test");
        FWS_AddStep(s, FWS_EndGroupStep);
        return;
    }
    if (!UT_CHECK_RESULT(log, code, "Verify Dependency Version Test")) {
        FWS_AddStep(s, FWS_EndGroupStep);
        return;
    }
    FWS_AddStep(s, FWS_EndGroupStep);
    for (size_t i = 0; i < sizeof kGroups / sizeof kGroups[0]; ++i) {
        IUTFRAMEWORK_AddStep(s->framework, kGroups[i].fn, s, kGroups[i].name);
    }
}

// Finishes the framework run and then closes the applet, which leads to App_Release freeing the
// suite.
void FinishHook(void *arg)
{
    FlashWidgetSuite *s = (FlashWidgetSuite *)arg;
    IUTFRAMEWORK_Finish(s->framework);
    ISHELL_CloseApplet(SUITE_SHELL(s), 0);
}

// The three hooks are added in the order naming, registration, finish, and then the scheduler is
// resumed.
XRTResult StartSuite(FlashWidgetApp *app)
{
    FlashWidgetSuite *s = (FlashWidgetSuite *)XRT_MALLOC(sizeof(FlashWidgetSuite));
    if (!s) {
        return XRT_ENOMEMORY;
    }
    // Stored before set-up so that resources created by a partly failed SetUpScreen are still
    // freed by ReleaseSuite on the final release.
    app->suite = s;
    XRTResult code = SetUpScreen(app->shell, s);
    if (code != XRT_SUCCESS) {
        XRT_TRACE("FlashWidgetTests: screen set-up failed (%d)", (int)code);
        return code;
    }
    IUTScheduler *scheduler = s->framework->scheduler;
    IUTSCHEDULER_AddHook(scheduler, SuiteNameHook, s);
    IUTSCHEDULER_AddHook(scheduler, RegistrationHook, s);
    IUTSCHEDULER_AddHook(scheduler, FinishHook, s);
    IUTSCHEDULER_Resume(scheduler);
    return XRT_SUCCESS;
}

/* Host control: "HostControl" of section "TestFramework" in "utconfig.dat"; off when the file is
 * missing or the value is 0. */
bool HostControlled(IShell *shell)
{
    IUTConfig *config = 0;
    // Stays 0 if loading fails or the key is absent, which leaves host control off.
    int32_t value = 0;
    if (ISHELL_CreateInstance(shell, XRTCLSID_UTCONFIG, &config) != XRT_SUCCESS || !config) {
        return false;
    }
    if (IUTCONFIG_Load(config, "utconfig.dat") == XRT_SUCCESS) {
        IUTCONFIG_ReadInt(config, "TestFramework", "HostControl", &value);
    }
    IUTCONFIG_Release(config);
    return value != 0;
}

// Read from the dword argument of event 1025; AutoStart tests bit 0 of mask.
struct Notification {
    XRTClsId notifier;
    uint32_t reserved;
    uint32_t mask;
    void *data;
};

bool AutoStart(FlashWidgetApp *app, const Notification *n)
{
    // Auto-start is skipped when the notification is null, comes from a notifier other than the
    // shell, lacks bit 0 in its mask, or the configuration turns on host control.
    if (!n || n->notifier != XRTCLSID_SHELL || (n->mask & 1) == 0 || HostControlled(app->shell)) {
        return false;
    }
    IFileMgr *files = 0;
    bool started = false;
    if (ISHELL_CreateInstance(app->shell, XRTCLSID_FILEMGR, &files) != XRT_SUCCESS || !files) {
        return false;
    }
    if (IFILEMGR_Test(files, kAutostartFile) == XRT_SUCCESS) {
        IFILEMGR_Remove(files, kAutostartFile);
        ISHELL_StartApplet(app->shell, XRTCLSID_FLASHWIDGETTESTS, 0);
        started = true;
    }
    IFILEMGR_Release(files);
    return started;
}

uint32_t App_AddRef(IApplet *self)
{
    FlashWidgetApp *app = (FlashWidgetApp *)(void *)self;
    return (uint32_t)++app->refs;
}

uint32_t App_Release(IApplet *self)
{
    FlashWidgetApp *app = (FlashWidgetApp *)(void *)self;
    // Only the release that reaches zero frees anything; earlier calls just return the remaining
    // count.
    if (--app->refs != 0) {
        return (uint32_t)app->refs;
    }
    XRT_RELEASEIF(app->shell);
    XRT_RELEASEIF(app->module);
    ReleaseSuite(app->suite);
    app->suite = 0;
    XRT_TRACE("FlashWidgetTests app - resources freed");
    XRT_FREE(app);
    return 0;
}

XRTBool App_HandleEvent(IApplet *self, uint16_t evt, uint16_t, XRTDWord dw)
{
    FlashWidgetApp *app = (FlashWidgetApp *)(void *)self;
    switch (evt) {
    // StartSuite's result is ignored; the event is reported as handled even if set-up failed.
    case 0:
        StartSuite(app);
        return true;
    case 1:
    case 2:
    case 3:
    // These events are claimed as handled without any action.
    case 1029:
        return true;
    case 1025:
        // Returns true only when AutoStart actually started the applet.
        return AutoStart(app, (const Notification *)dw);
    default:
        return false;
    }
}

} // namespace

extern "C" XRTResult xmodimpl_CreateInstance(IModule *module, IShell *shell, XRTClsId cls, void **out)
{
    *out = 0;
    if (cls != XRTCLSID_FLASHWIDGETTESTS) {
        return XRT_ECLASSNOTSUPPORT;
    }
    FlashWidgetApp *app = (FlashWidgetApp *)XRT_MALLOC(sizeof(FlashWidgetApp));
    if (!app) {
        return XRT_ENOMEMORY;
    }
    app->vtbl.AddRef = App_AddRef;
    app->vtbl.Release = App_Release;
    app->vtbl.HandleEvent = App_HandleEvent;
    app->pvt = &app->vtbl;
    app->refs = 1;
    app->shell = shell;
    // Both references taken here are dropped in App_Release.
    ISHELL_AddRef(shell);
    app->module = module;
    IMODULE_AddRef(module);
    *out = app;
    return XRT_SUCCESS;
}

/* Shared helpers of the groups. */
extern "C" XRTResult FWS_Create(FlashWidgetSuite *s, XRTClsId cls, void *out)
{
    // out must be the address of an interface pointer; it is passed straight through as void **.
    return ISHELL_CreateInstance(SUITE_SHELL(s), cls, (void **)out);
}

extern "C" void FWS_AddStep(FlashWidgetSuite *s, UTStepFn fn)
{
    // Queues an unnamed step with the suite as its argument.
    IUTFRAMEWORK_AddStep(s->framework, fn, s, 0);
}

// Takes void * so it can be queued as a step; it closes the group most recently opened on the
// framework, such as the "Version" group.
extern "C" void FWS_EndGroupStep(void *suite)
{
    IUTFRAMEWORK_EndGroup(((FlashWidgetSuite *)suite)->framework);
}
