/* The synchronous groups: Create, FlashFrameModel, FlashFrameBuffer, FlashFrameController,
 * FlashWidgetProperty and FlashWidgetTransparency. */
#include "FlashWidgetSuite.h"

#include "xrt/ISignal.h"

namespace {

// Same cast as in the screen groups: steps receive the suite as an untyped pointer.
FlashWidgetSuite *Suite(void *arg)
{
    return (FlashWidgetSuite *)arg;
}

// Inserts at the root's origin with the same WidgetPos the screen groups use, and returns the
// insert result for the caller to check.
XRTResult InsertIntoRoot(FlashWidgetSuite *s, IWidget *w)
{
    WidgetPos pos = {0, 0, 1};
    return IROOTCONTAINER_Insert(s->root, w, 0, &pos);
}

/* A get or set through a widget event: 0 when the widget took it, 1 when it did not. */
XRTResult WidgetProperty(IWidget *w, uint16_t evt, uint16_t code, XRTDWord value)
{
    // Turns the handled flag into a result, so callers can log it with UT_CHECK_RESULT.
    return IWIDGET_HandleEvent(w, evt, code, value) ? XRT_SUCCESS : XRT_EFAILED;
}

// One interface query: the id to ask for and the log texts for its result check and its non-null
// pointer check.
struct InterfaceCheck {
    XRTIid iid;
    const char *resultText;
    const char *pointerText;
};

// Shared entries: each group builds its own list of the interfaces its object must answer.
const InterfaceCheck kFlashFrameBufferQI = {XRTIID_FLASHFRAMEBUFFER, "QI IFlashFrameBuffer: return value",
                                            "QI IFlashFrameBuffer: pointer"};
const InterfaceCheck kFlashFrameModelQI = {XRTIID_FLASHFRAMEMODEL, "QI IFlashFrameModel: return value",
                                           "QI IFlashFrameModel: pointer"};
const InterfaceCheck kFrameModelQI = {XRTIID_FRAMEMODEL, "QI IFrameModel: return value", "QI IFrameModel: pointer"};
const InterfaceCheck kDirectModeQI = {XRTIID_DIRECTMODE, "QI IDirectMode: return value", "QI IDirectMode: pointer"};
const InterfaceCheck kBitmapQI = {XRTIID_BITMAP, "QI IBitmap: return value", "QI IBitmap: pointer"};
const InterfaceCheck kDibQI = {XRTIID_DIB, "QI IDIB: return value", "QI IDIB: pointer"};

/* Asks an object for each interface in turn; stops at the first failed check. */
void CheckInterfaces(IUTLog *log, IBase *object, const InterfaceCheck *const *checks, int count)
{
    for (int i = 0; i < count; ++i) {
        void *iface = 0;
        // A null object fails the first check instead of being queried.
        XRTResult code = object ? IBASE_QueryInterface(object, checks[i]->iid, &iface) : XRT_EFAILED;
        bool ok = UT_CHECK_RESULT(log, code, checks[i]->resultText) &&
                  UT_CHECK_NOT_EQUAL(log, iface, 0, "0x%08X", checks[i]->pointerText);
        // The interface is released before the outcome is acted on, so stopping early leaves no
        // reference behind.
        XRT_RELEASEIF(iface);
        if (!ok) {
            return;
        }
    }
}

/* ---- Create ---- */

void CreateStep(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    // The widget goes straight into s->widget, and CreateReleaseStep drops it in the next step.
    XRTResult code = FWS_Create(s, XRTCLSID_FLASHWIDGET, &s->widget);
    if (UT_CHECK_RESULT(SUITE_LOG(s), code, "FlashWidgetTestsCreate_Init: Create instance")) {
        UT_CHECK_NOT_EQUAL(SUITE_LOG(s), s->widget, 0, "0x%08X",
                           "FlashWidgetTestsCreate_Init: instance variable value check");
    }
}

void CreateReleaseStep(void *arg)
{
    XRT_RELEASEIF(Suite(arg)->widget);
}

/* ---- FlashFrameModel ---- */

struct FrameModelContext {
    IBase *slot0;
    IWidget *widget;
    IFlashFrameModel *model;
    ISignalCBFactory *signalFactory;
    IBase *slot4;
    // Registered with the model by FrameModelInit, with the context as its argument.
    // FrameModelRelease cancels it through listener.cancel when that is set.
    FlashModelListener listener;
    // Set by OnModelEvent. FrameModelPlayer clears it before each player change, so each check
    // sees only that change's event.
    uint8_t mediaChanged;
};

// The first word of the event is its code; only the media-changed code is recorded, and a null
// event is ignored.
void OnModelEvent(void *arg, const uint32_t *event)
{
    FrameModelContext *c = (FrameModelContext *)arg;
    if (event && event[0] == EVT_FRAMEMDL_MEDIACHANGED) {
        c->mediaChanged = 1;
    }
}

// Registered before each model test, so each test starts from fresh objects. The player goes into
// s->player rather than the context, and FrameModelRelease closes it.
void FrameModelInit(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameModelContext *c = (FrameModelContext *)SUITE_CONTEXT(s);
    IUTLog *log = SUITE_LOG(s);
    // Cleared before the listener exists, so any later set comes from an event raised after
    // registration.
    c->mediaChanged = 0;
    if (!UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_SIGNALCBFACTORY, &c->signalFactory),
                         "UTFlashFrameModel_Init: Create Signal Factory") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHPLAYER, &s->player),
                         "UTFlashFrameModel_Init: Create Flash Player") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHWIDGET, &c->widget),
                         "UTFlashFrameModel_Init: Flash widget create") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHFRAMEMODEL, &c->model),
                         "UTFlashFrameModel_Init: Frame model create") ||
        !UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_SetIFlashPlayer(c->model, s->player),
                         "UTFlashFrameModel_Init: Set Flash player into model")) {
        return;
    }
    IWIDGET_SetModel(c->widget, c->model);
    IWIDGET_SetExtent(c->widget, 250, 166);
    if (!UT_CHECK_RESULT(log, InsertIntoRoot(s, c->widget), "UTFlashFrameModel_Init: Root Container insert")) {
        return;
    }
    // Handler and argument are filled in before AddListenerEx, so the first event already reaches
    // this context.
    c->listener.handler = OnModelEvent;
    c->listener.arg = c;
    UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_AddListenerEx(c->model, &c->listener),
                    "UTFlashFrameModel_Init: IModel_AddListenerEx");
}

void FrameModelSize(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameModelContext *c = (FrameModelContext *)SUITE_CONTEXT(s);
    int32_t w0 = 0, h0 = 0, w = 0, h = 0;
    if (!c->model) {
        return;
    }
    // Saves the current size, sets 50 by 100, reads it back and restores the saved size
    // afterwards. Height is checked only when the width matched.
    IFLASHFRAMEMODEL_GetSize(c->model, &w0, &h0);
    IFLASHFRAMEMODEL_SetSize(c->model, 50, 100);
    IFLASHFRAMEMODEL_GetSize(c->model, &w, &h);
    if (UT_CHECK_EQUAL(SUITE_LOG(s), 50, w, "%d", "SetSize: width")) {
        UT_CHECK_EQUAL(SUITE_LOG(s), 100, h, "%d", "SetSize: height");
    }
    IFLASHFRAMEMODEL_SetSize(c->model, w0, h0);
}

void FrameModelInterfaces(void *arg)
{
    static const InterfaceCheck *const checks[] = {&kFlashFrameModelQI, &kFrameModelQI, &kFlashFrameBufferQI,
                                                   &kDirectModeQI};
    FlashWidgetSuite *s = Suite(arg);
    FrameModelContext *c = (FrameModelContext *)SUITE_CONTEXT(s);
    // The model is queried through the base interface; the cast goes through void* to reach IBase.
    CheckInterfaces(SUITE_LOG(s), (IBase *)(void *)c->model, checks, 4);
}

void FrameModelOffset(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameModelContext *c = (FrameModelContext *)SUITE_CONTEXT(s);
    int32_t x0 = 0, y0 = 0, x = 0, y = 0;
    if (!c->model) {
        return;
    }
    IFLASHFRAMEMODEL_GetOffset(c->model, &x0, &y0);
    IFLASHFRAMEMODEL_SetOffset(c->model, 10, 20);
    IFLASHFRAMEMODEL_GetOffset(c->model, &x, &y);
    if (UT_CHECK_EQUAL(SUITE_LOG(s), 10, x, "%d", "SetOffset: x")) {
        UT_CHECK_EQUAL(SUITE_LOG(s), 20, y, "%d", "SetOffset: y");
    }
    IFLASHFRAMEMODEL_SetOffset(c->model, x0, y0);
}

void FrameModelPlayer(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameModelContext *c = (FrameModelContext *)SUITE_CONTEXT(s);
    IUTLog *log = SUITE_LOG(s);
    IFlashPlayer *got = 0;
    if (!c->model) {
        return;
    }
    // Detaching must raise the media-changed event and make GetIFlashPlayer return null.
    // Reattaching must raise it again and return the same player. do/while(0) lets any failed
    // check break to the shared release and reattach.
    do {
        if (!UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_SetIFlashPlayer(c->model, 0), "Set IFlashPlayer to NULL") ||
            !UT_CHECK_EXPR(log, c->mediaChanged, "Got EVT_FRAMEMDL_MEDIACHANGED") ||
            !UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_GetIFlashPlayer(c->model, &got),
                             "IFlashFrameModel_GetIFlashPlayer") ||
            !UT_CHECK_EXPR(log, got == 0, "GetIFlashPlayer == NULL")) {
            break;
        }
        // Clears the flag left by the detach, so the next check sees only the reattach's event.
        c->mediaChanged = 0;
        if (!UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_SetIFlashPlayer(c->model, s->player), "Set IFlashPlayer") ||
            !UT_CHECK_EXPR(log, c->mediaChanged, "Got EVT_FRAMEMDL_MEDIACHANGED") ||
            !UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_GetIFlashPlayer(c->model, &got),
                             "IFlashFrameModel_GetIFlashPlayer")) {
            break;
        }
        UT_CHECK_EXPR(log, got == s->player, "SetIFlashPlayer == GetIFlashPlayer");
    } while (0);
    // Releases whatever GetIFlashPlayer returned, on success and failure paths alike.
    XRT_RELEASEIF(got);
    // Reattaches s->player whatever happened above, so the model and the shared player stay joined
    // for cleanup.
    IFLASHFRAMEMODEL_SetIFlashPlayer(c->model, s->player);
}

// Closes and releases the shared player even when there is no context. The listener is cancelled
// before the model it was registered with is released.
void FrameModelRelease(FlashWidgetSuite *s)
{
    FrameModelContext *c = (FrameModelContext *)SUITE_CONTEXT(s);
    if (s->player) {
        IFLASHPLAYER_Close(s->player);
    }
    XRT_RELEASEIF(s->player);
    if (!c) {
        return;
    }
    if (c->listener.cancel) {
        c->listener.cancel(&c->listener);
    }
    XRT_RELEASEIF(c->slot0);
    XRT_RELEASEIF(c->widget);
    XRT_RELEASEIF(c->model);
    XRT_RELEASEIF(c->signalFactory);
    XRT_RELEASEIF(c->slot4);
}

// Cleanup and exit share FrameModelRelease; exit also ends the group.
void FrameModelCleanup(void *arg)
{
    XRT_TRACE("Cleanup");
    FrameModelRelease(Suite(arg));
}

void FrameModelExit(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    XRT_TRACE("ExitTest");
    FrameModelRelease(s);
    IUTFRAMEWORK_EndGroup(s->framework);
}

/* ---- FlashFrameBuffer ---- */

struct FrameBufferContext {
    IFlashPlayer *player;
    IFlashFrameModel *model;
    IFlashFrameBuffer *frameBuffer;
};

// Registered as the context's cleanup callback by FWS_TestFlashFrameBuffer, and also called by
// FrameBufferRelease.
void FrameBufferContextCleanup(void *context)
{
    FrameBufferContext *c = (FrameBufferContext *)context;
    XRT_RELEASEIF(c->player);
    XRT_RELEASEIF(c->model);
    XRT_RELEASEIF(c->frameBuffer);
}

// The widget goes into s->frameBufferWidget, not the context. The frame buffer is obtained by
// asking the model for its frame-buffer interface after the widget has been inserted.
void FrameBufferInit(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameBufferContext *c = (FrameBufferContext *)SUITE_CONTEXT(s);
    IUTLog *log = SUITE_LOG(s);
    if (!UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHPLAYER, &c->player), "Create IFlashPlayer: return") ||
        !UT_CHECK_NOT_EQUAL(log, c->player, 0, "0x%08X", "Create IFlashPlayer: pointer") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHWIDGET, &s->frameBufferWidget),
                         "UTFlashFrameBuffer_Init: Flash widget create") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHFRAMEMODEL, &c->model), "Create IFlashModel: return") ||
        !UT_CHECK_NOT_EQUAL(log, c->model, 0, "0x%08X", "Create IFlashModel: pointer") ||
        !UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_SetIFlashPlayer(c->model, c->player),
                         "UTFlashFrameBuffer_Init: Set Flash player into model")) {
        return;
    }
    IWIDGET_SetModel(s->frameBufferWidget, c->model);
    IWIDGET_SetExtent(s->frameBufferWidget, 250, 166);
    // The frame-buffer query only runs when the insert succeeded.
    if (!UT_CHECK_RESULT(log, InsertIntoRoot(s, s->frameBufferWidget),
                         "UTFlashFrameBuffer_Init: Root Container insert") ||
        !UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_QueryInterface(c->model, XRTIID_FLASHFRAMEBUFFER, &c->frameBuffer),
                         "Get FlashFrameBuffer: return value")) {
        return;
    }
    UT_CHECK_NOT_EQUAL(log, c->frameBuffer, 0, "0x%08X", "Get FlashFrameBuffer: pointer");
}

// Returns null when there is no context or Init did not get a frame buffer, so each test step does
// nothing after a failed init.
FrameBufferContext *ReadyFrameBuffer(FlashWidgetSuite *s)
{
    FrameBufferContext *c = (FrameBufferContext *)SUITE_CONTEXT(s);
    return c && c->frameBuffer ? c : 0;
}

void FrameBufferInterfaces(void *arg)
{
    static const InterfaceCheck *const checks[] = {&kFlashFrameBufferQI, &kFlashFrameModelQI, &kFrameModelQI,
                                                   &kBitmapQI, &kDibQI};
    FlashWidgetSuite *s = Suite(arg);
    FrameBufferContext *c = ReadyFrameBuffer(s);
    if (c) {
        // A frame buffer must answer five interfaces, including the bitmap and DIB ones the model
        // list does not have.
        CheckInterfaces(SUITE_LOG(s), (IBase *)(void *)c->frameBuffer, checks, 5);
    }
}

void FrameBufferGetInfo(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameBufferContext *c = ReadyFrameBuffer(s);
    FlashFrameInfo info;
    if (c) {
        UT_CHECK_RESULT(SUITE_LOG(s), IFLASHFRAMEBUFFER_GetInfo(c->frameBuffer, &info), "GetInfo: return value");
    }
}

void FrameBufferGetInfoNull(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameBufferContext *c = ReadyFrameBuffer(s);
    if (c) {
        // A null info pointer must give exactly XRT_EBADPARM, not just any failure.
        UT_CHECK_EXPR(SUITE_LOG(s), IFLASHFRAMEBUFFER_GetInfo(c->frameBuffer, 0) == XRT_EBADPARM,
                      "GetInfoAdvarsarial: return value");
    }
}

void FrameBufferLock(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameBufferContext *c = ReadyFrameBuffer(s);
    IUTLog *log = SUITE_LOG(s);
    void *bits = 0;
    // Unlocks with the same pointer, and only after the lock returned a non-null one.
    if (!c || !UT_CHECK_RESULT(log, IFLASHFRAMEBUFFER_LockBits(c->frameBuffer, &bits), "LockBits: return value") ||
        !UT_CHECK_NOT_EQUAL(log, bits, 0, "0x%08X", "LockBits: pointer")) {
        return;
    }
    UT_CHECK_RESULT(log, IFLASHFRAMEBUFFER_UnlockBits(c->frameBuffer, bits), "UnlockBits: return value");
}

void FrameBufferLockNull(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameBufferContext *c = ReadyFrameBuffer(s);
    IUTLog *log = SUITE_LOG(s);
    // A null output pointer must give XRT_EBADPARM. The unlock with null is only tried after that
    // check passes.
    if (!c || !UT_CHECK_EXPR(log, IFLASHFRAMEBUFFER_LockBits(c->frameBuffer, 0) == XRT_EBADPARM,
                             "LockBitsAdvarsarial: return value")) {
        return;
    }
    UT_CHECK_EXPR(log, IFLASHFRAMEBUFFER_UnlockBits(c->frameBuffer, 0) == XRT_EBADPARM,
                  "UnlockBitsAdvarsarial: return value");
}

// Draws a rectangle covering the reported frame size, then draws with a null rectangle; the second
// draw only runs after the first succeeds.
void FrameBufferDraw(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameBufferContext *c = ReadyFrameBuffer(s);
    IUTLog *log = SUITE_LOG(s);
    FlashFrameInfo info = {0, 0, 0, 0, 0};
    if (!c || !UT_CHECK_RESULT(log, IFLASHFRAMEBUFFER_GetInfo(c->frameBuffer, &info), "Draw: GetInfo")) {
        return;
    }
    // For example, a frame reported as 250 by 166 gives {0, 0, 250, 166}.
    XRTRect rect = {0, 0, (int16_t)info.width, (int16_t)info.height};
    if (!UT_CHECK_RESULT(log, IFLASHFRAMEBUFFER_Draw(c->frameBuffer, &rect, 0, 0), "Draw")) {
        return;
    }
    UT_CHECK_RESULT(log, IFLASHFRAMEBUFFER_Draw(c->frameBuffer, 0, 0, 0), "Draw Full");
}

void FrameBufferInfoChanged(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameBufferContext *c = ReadyFrameBuffer(s);
    if (c) {
        // Must be exactly unsupported; any other result, success included, fails.
        UT_CHECK_EXPR(SUITE_LOG(s), IFLASHFRAMEBUFFER_OnInfoChanged(c->frameBuffer, 0) == XRT_EUNSUPPORTED,
                      "OnInfoChanged: Unsupported");
    }
}

void FrameBufferSourceChanged(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameBufferContext *c = ReadyFrameBuffer(s);
    if (c) {
        UT_CHECK_EXPR(SUITE_LOG(s), IFLASHFRAMEBUFFER_OnSourceChanged(c->frameBuffer, 0) == XRT_EUNSUPPORTED,
                      "OnSourceChanged: Unsupported");
    }
}

// Closes the player before anything is released. The widget leaves through s->frameBufferWidget,
// and the context's player, model and frame buffer through FrameBufferContextCleanup.
void FrameBufferRelease(FlashWidgetSuite *s)
{
    FrameBufferContext *c = (FrameBufferContext *)SUITE_CONTEXT(s);
    if (c && c->player) {
        IFLASHPLAYER_Close(c->player);
    }
    XRT_RELEASEIF(s->frameBufferWidget);
    if (c) {
        FrameBufferContextCleanup(c);
    }
}

void FrameBufferCleanup(void *arg)
{
    XRT_TRACE("Cleanup");
    FrameBufferRelease(Suite(arg));
}

// Same release as cleanup, then the end of the group.
void FrameBufferExit(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    XRT_TRACE("ExitTest");
    FrameBufferRelease(s);
    IUTFRAMEWORK_EndGroup(s->framework);
}

/* ---- FlashFrameController ---- */

struct FakeController;
// A hand-built interface table; the widget calls the controller through pvt, so the entries must
// stay in this order.
typedef struct FakeControllerVtbl {
    uint32_t (*AddRef)(FakeController *);
    uint32_t (*Release)(FakeController *);
    XRTResult (*QueryInterface)(FakeController *, XRTIid, void **);
    XRTBool (*HandleEvent)(FakeController *, uint16_t, uint16_t, XRTDWord);
    void (*SetHandler)(FakeController *, void *);
    XRTResult (*SetWidget)(FakeController *, IWidget *);
} FakeControllerVtbl;

// pvt points at the embedded vtbl, so a single context allocation holds both the table and the
// state the fake records.
struct FakeController {
    const FakeControllerVtbl *pvt;
    FakeControllerVtbl vtbl;
    IWidget *widget;
    // Set when Fake_HandleEvent sees the event the group sends directly.
    uint8_t eventSeen;
};

// The counts are fixed values; the fake lives in the test context and is never freed through
// Release.
uint32_t Fake_AddRef(FakeController *)
{
    return 1;
}
uint32_t Fake_Release(FakeController *)
{
    return 0;
}
// Answers three ids by returning itself without counting a reference. Any other id clears out and
// fails.
XRTResult Fake_QueryInterface(FakeController *self, XRTIid iid, void **out)
{
    if (iid == XRTIID_BASE || iid == 0x01015953u || iid == 0x01015956u) {
        *out = self;
        return XRT_SUCCESS;
    }
    *out = 0;
    return XRT_ECLASSNOTSUPPORT;
}
XRTBool Fake_HandleEvent(FakeController *self, uint16_t evt, uint16_t, XRTDWord)
{
    // Records only the same event code FWS_TestFlashFrameController sends to the widget.
    if (evt == 0x6000) {
        self->eventSeen = 1;
    }
    // Reports every event as not handled.
    return false;
}
void Fake_SetHandler(FakeController *, void *)
{
}
// Keeps the widget pointer without taking a reference. The group checks it to confirm the widget
// called SetWidget.
XRTResult Fake_SetWidget(FakeController *self, IWidget *widget)
{
    self->widget = widget;
    return XRT_SUCCESS;
}

// Removes s->widget from the root, drops s->spare and releases the widget, which must leave no
// references. The class id is cleared only when that holds. Finally it empties the root and ends
// the group.
void ControllerEndStep(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    IUTLog *log = SUITE_LOG(s);
    if (s->widget) {
        XRTResult code = IROOTCONTAINER_Remove(s->root, s->widget);
        if (code != XRT_SUCCESS) {
            UT_CHECK_RESULT(log, code, "RootContainer remove");
        }
        XRT_RELEASEIF(s->spare);
        uint32_t left = IWIDGET_Release(s->widget);
        s->widget = 0;
        if (UT_CHECK_EQUAL(log, left, 0, "%d", "Release: RefCount==0")) {
            s->widgetClsId = 0;
        }
    }
    // Removes from the top until Remove fails, so anything still in the root leaves before the
    // group ends.
    while (IROOTCONTAINER_Remove(s->root, WGT_TOPMOST) == XRT_SUCCESS) {
    }
    IUTFRAMEWORK_EndGroup(s->framework);
}

} // namespace

// The widget is created in one step and released in the next; nothing else is checked.
extern "C" void FWS_TestCreate(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    IUTFRAMEWORK_BeginGroup(s->framework, "Create");
    FWS_AddStep(s, CreateStep);
    FWS_AddStep(s, CreateReleaseStep);
    FWS_AddStep(s, FWS_EndGroupStep);
}

extern "C" void FWS_TestFlashFrameModel(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameModelContext *c = 0;
    // If the context cannot be made, only the exit step is registered.
    if (IUTFRAMEWORK_NewTestContext(s->framework, 0, sizeof(FrameModelContext), &c) != XRT_SUCCESS || !c) {
        UT_CHECK_EXPR(SUITE_LOG(s), 0, "Create FlashFrameModelContext");
        FWS_AddStep(s, FrameModelExit);
        return;
    }
    static const UTStepFn tests[] = {FrameModelSize, FrameModelInterfaces, FrameModelOffset, FrameModelPlayer};
    IUTFRAMEWORK_BeginGroup(s->framework, "FlashFrameModel");
    // Each of the four tests gets its own Init and Cleanup around it: 12 steps, then the exit.
    for (size_t i = 0; i < sizeof tests / sizeof tests[0]; ++i) {
        FWS_AddStep(s, FrameModelInit);
        FWS_AddStep(s, tests[i]);
        FWS_AddStep(s, FrameModelCleanup);
    }
    FWS_AddStep(s, FrameModelExit);
}

extern "C" void FWS_TestFlashFrameBuffer(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    FrameBufferContext *c = 0;
    // FrameBufferContextCleanup is given as the context's cleanup callback, unlike the other
    // groups.
    if (IUTFRAMEWORK_NewTestContext(s->framework, FrameBufferContextCleanup, sizeof(FrameBufferContext), &c) !=
            XRT_SUCCESS ||
        !c) {
        UT_CHECK_EXPR(SUITE_LOG(s), 0, "Create FlashFrameBufferContext");
        FWS_AddStep(s, FrameBufferExit);
        return;
    }
    static const UTStepFn tests[] = {FrameBufferGetInfo,      FrameBufferGetInfoNull, FrameBufferLock,
                                     FrameBufferLockNull,     FrameBufferDraw,        FrameBufferInfoChanged,
                                     FrameBufferSourceChanged};
    IUTFRAMEWORK_BeginGroup(s->framework, "FlashFrameBuffer");
    FWS_AddStep(s, FrameBufferInit);
    FWS_AddStep(s, FrameBufferInterfaces);
    // Each test is preceded by Cleanup and a fresh Init, so every test starts from new objects.
    // The first Cleanup releases what the opening Init made.
    for (size_t i = 0; i < sizeof tests / sizeof tests[0]; ++i) {
        FWS_AddStep(s, FrameBufferCleanup);
        FWS_AddStep(s, FrameBufferInit);
        FWS_AddStep(s, tests[i]);
    }
    FWS_AddStep(s, FrameBufferCleanup);
    FWS_AddStep(s, FrameBufferExit);
}

namespace {
// Cleanup callback for the fake controller's context: the fake holds no references, so there is
// nothing to release.
void ContextNoOp(void *)
{
}
} // namespace

// The controller checks run during registration itself; only ControllerEndStep is queued.
// do/while(0) lets each failure jump straight to queuing that step.
extern "C" void FWS_TestFlashFrameController(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    IUTLog *log = SUITE_LOG(s);
    FakeController *fake = 0;
    IUTFRAMEWORK_BeginGroup(s->framework, "FlashFrameController");
    do {
        if (IUTFRAMEWORK_NewTestContext(s->framework, ContextNoOp, sizeof(FakeController), &fake) != XRT_SUCCESS ||
            !fake) {
            UT_CHECK_EXPR(log, 0, "Create Context");
            break;
        }
        XRTResult code = FWS_Create(s, XRTCLSID_FLASHWIDGET, &s->widget);
        // The class id is recorded only when creation succeeded with a non-null widget. The next
        // check logs the raw result and stops the group on failure.
        if (UT_CHECK_EXPR(log, code == XRT_SUCCESS && s->widget, "Create: nErr==SUCCESS")) {
            s->widgetClsId = XRTCLSID_FLASHWIDGET;
        }
        if (!UT_CHECK_RESULT(log, code, "Create")) {
            break;
        }
        fake->vtbl.AddRef = Fake_AddRef;
        fake->vtbl.Release = Fake_Release;
        fake->vtbl.QueryInterface = Fake_QueryInterface;
        fake->vtbl.HandleEvent = Fake_HandleEvent;
        fake->vtbl.SetHandler = Fake_SetHandler;
        fake->vtbl.SetWidget = Fake_SetWidget;
        // pvt is set only after every slot is filled, so the table is complete before the fake is
        // handed to the widget.
        fake->pvt = &fake->vtbl;
        if (UT_CHECK_RESULT(log, InsertIntoRoot(s, s->widget), "RootContainer insert")) {
            IContainer *parent = 0;
            IWIDGET_GetParent(s->widget, &parent);
            UT_CHECK_EQUAL(log, s->root, parent, "0x%08X", "Parent Get");
            XRT_RELEASEIF(parent);
        }

        // The widget writes the controller it holds into got.
        FakeController *got = 0;
        UT_CHECK_RESULT(log, WidgetProperty(s->widget, WGT_EVT_SETPROPERTY, WGT_PROP_CONTROLLER, (XRTDWord)fake),
                        "FlashWidget set FlashController");
        UT_CHECK_RESULT(log, WidgetProperty(s->widget, WGT_EVT_GETPROPERTY, WGT_PROP_CONTROLLER, (XRTDWord)&got),
                        "FlashWidget get FlashController");
        UT_CHECK_EXPR(log, got == fake, "Set/Get FlashController");
        UT_CHECK_NOT_EQUAL(log, fake->widget, 0, "0x%08X", "FlashWidget set FlashController widget");
        // Detaches the controller, so the next set starts from a widget without one.
        WidgetProperty(s->widget, WGT_EVT_SETPROPERTY, WGT_PROP_CONTROLLER, 0);

        UT_CHECK_RESULT(log, WidgetProperty(s->widget, WGT_EVT_SETPROPERTY, WGT_PROP_CONTROLLER, (XRTDWord)fake),
                        "FlashWidget set FlashController");
        // Sent to the widget, not the fake; eventSeen shows whether the widget passed it on to the
        // controller's HandleEvent.
        IWIDGET_HandleEvent(s->widget, 0x6000, 0, 0);
        UT_CHECK_EXPR(log, fake->eventSeen == 1, "FlashController HandleEvent");
        // Detached again before ControllerEndStep releases the widget.
        WidgetProperty(s->widget, WGT_EVT_SETPROPERTY, WGT_PROP_CONTROLLER, 0);
    } while (0);
    FWS_AddStep(s, ControllerEndStep);
}

/* ---- FlashWidgetProperty ---- */

namespace {

struct PropertyContext {
    IBase *slot0;
    IWidget *widget;
    IFlashFrameModel *model;
    ISignalCBFactory *signalFactory;
    IBase *slot4;
    IFlashPlayer *player;
};

// Built once for the single property test, with a full-screen 176 by 220 widget.
void PropertyInit(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    PropertyContext *c = (PropertyContext *)SUITE_CONTEXT(s);
    IUTLog *log = SUITE_LOG(s);
    if (!UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_SIGNALCBFACTORY, &c->signalFactory),
                         "FlashWidgetTestsProperty_Init: Create Signal Factory") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHPLAYER, &c->player),
                         "FlashWidgetTestsProperty_Init: Create Flash Player") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHWIDGET, &c->widget),
                         "FlashWidgetTestsProperty_Init: Flash widget create") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHFRAMEMODEL, &c->model),
                         "FlashWidgetTestsProperty_Init: Frame model create") ||
        !UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_SetIFlashPlayer(c->model, c->player),
                         "FlashWidgetTestsProperty_Init: Set Flash player")) {
        return;
    }
    IWIDGET_SetModel(c->widget, c->model);
    IWIDGET_SetExtent(c->widget, 176, 220);
    UT_CHECK_RESULT(log, InsertIntoRoot(s, c->widget), "FlashWidgetTestsProperty_Init: Root Container insert");
}

XRTResult InvalPriority(IWidget *w, uint16_t evt, int32_t *value)
{
    // The record carries the property id, the value's size and its address. On get the widget
    // writes through the address; on set it reads from it.
    WidgetPropEx rec = {WGT_PROPEX_INVALPRIORITY, sizeof(int32_t), value};
    return WidgetProperty(w, evt, WGT_PROP_EXTENDED, (XRTDWord)&rec);
}

void PropertyStep(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    PropertyContext *c = (PropertyContext *)SUITE_CONTEXT(s);
    IUTLog *log = SUITE_LOG(s);
    // Starts at -1, so a get that writes nothing cannot pass the check for 0.
    int32_t value = -1;
    if (!c->widget) {
        return;
    }
    if (!UT_CHECK_RESULT(log, InvalPriority(c->widget, WGT_EVT_GETPROPERTY, &value), "Get PROPEX_INVALPRIORITY ") ||
        !UT_CHECK_EXPR(log, value == 0, "IWidget_Get default Property=INVALPRIORITY_NORMAL")) {
        return;
    }
    value = 1;
    if (!UT_CHECK_RESULT(log, InvalPriority(c->widget, WGT_EVT_SETPROPERTY, &value), "Set PROPEX_INVALPRIORITY ")) {
        return;
    }
    // Reset to -1 again, so reading back 1 shows the set took effect.
    value = -1;
    if (!UT_CHECK_RESULT(log, InvalPriority(c->widget, WGT_EVT_GETPROPERTY, &value), "Get PROPEX_INVALPRIORITY ") ||
        !UT_CHECK_EXPR(log, value == 1, "IWidget_GetProperty==INVALPRIORITY_HIGH")) {
        return;
    }
    UT_MESSAGE(log, "FlashWidgetProperty_ICIFHIGH");
}

// Releases the objects and removes the widget from the root before releasing it.
void PropertyCleanup(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    PropertyContext *c = (PropertyContext *)SUITE_CONTEXT(s);
    XRT_RELEASEIF(c->model);
    XRT_RELEASEIF(c->slot4);
    XRT_RELEASEIF(c->slot0);
    XRT_RELEASEIF(c->signalFactory);
    XRT_RELEASEIF(c->player);
    if (c->widget) {
        IROOTCONTAINER_Remove(s->root, c->widget);
    }
    XRT_RELEASEIF(c->widget);
}

} // namespace

// A single context serves init, test and cleanup in turn.
extern "C" void FWS_TestFlashWidgetProperty(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    PropertyContext *c = 0;
    XRTResult code = IUTFRAMEWORK_NewTestContext(s->framework, 0, sizeof(PropertyContext), &c);
    if (!UT_CHECK_RESULT(SUITE_LOG(s), code, " New Context") ||
        !UT_CHECK_NOT_EQUAL(SUITE_LOG(s), c, 0, "0x%08X", "Test Context New Pointer")) {
        return;
    }
    IUTFRAMEWORK_BeginGroup(s->framework, "FlashWidgetProperty");
    FWS_AddStep(s, PropertyInit);
    FWS_AddStep(s, PropertyStep);
    FWS_AddStep(s, PropertyCleanup);
    FWS_AddStep(s, FWS_EndGroupStep);
}

/* ---- FlashWidgetTransparency ---- */

namespace {

struct TransparencyContext;

/* The mock player: 15 operations; it renders only into a 16-bit frame buffer. */
typedef XRTResult (*MockOp)(IFlashPlayer *, void *);
// Embedded in TransparencyContext, so the mock lives as long as the group's context. refs counts
// the references handed out; context gives SetFrameBuffer somewhere to keep the frame buffer.
struct MockPlayer {
    const IFlashPlayerVtbl *pvt;
    IFlashPlayerVtbl vtbl;
    int32_t refs;
    TransparencyContext *context;
    FlashWidgetSuite *suite;
};

struct TransparencyContext {
    IWidget *widget;
    IFlashFrameModel *model;
    MockPlayer mock;
    IFlashFrameBuffer *heldFrameBuffer;
};

// Valid because pvt is the first member, matching how an IFlashPlayer is laid out.
MockPlayer *Mock(IFlashPlayer *p)
{
    return (MockPlayer *)(void *)p;
}

uint32_t Mock_AddRef(IFlashPlayer *p)
{
    return (uint32_t)++Mock(p)->refs;
}
uint32_t Mock_Release(IFlashPlayer *p)
{
    MockPlayer *m = Mock(p);
    // A release with no reference outstanding is logged as a failure before the count is
    // decremented.
    if (m->refs == 0) {
        UT_CHECK_EXPR(SUITE_LOG(m->suite), 0, "IFlashPlayer_Release > 0");
    }
    return (uint32_t)--m->refs;
}
XRTResult Mock_QueryInterface(IFlashPlayer *p, XRTIid iid, void **out)
{
    if (iid == XRTIID_BASE || iid == XRTIID_FLASHPLAYER) {
        // Counts a reference for each interface handed out, so TransparencyCleanup can see any
        // that was never returned.
        Mock_AddRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    *out = 0;
    return XRT_ECLASSNOTSUPPORT;
}
// Drops the frame buffer held from the previous call, then asks the new object for a frame buffer.
// Only a buffer whose info reports 16 bits per pixel is accepted.
XRTResult Mock_SetFrameBuffer(IFlashPlayer *p, IBase *object)
{
    TransparencyContext *c = Mock(p)->context;
    FlashFrameInfo info = {0, 0, 0, 0, 0};
    // A buffer obtained but rejected is still held; the next call or TransparencyCleanup releases
    // it.
    XRT_RELEASEIF(c->heldFrameBuffer);
    if (!object || IBASE_QueryInterface(object, XRTIID_FLASHFRAMEBUFFER, (void **)&c->heldFrameBuffer) != XRT_SUCCESS ||
        !c->heldFrameBuffer) {
        return XRT_EFAILED;
    }
    if (IFLASHFRAMEBUFFER_GetInfo(c->heldFrameBuffer, &info) != XRT_SUCCESS) {
        return XRT_EFAILED;
    }
    return info.bitsPerPixel == 16 ? XRT_SUCCESS : XRT_EFAILED;
}
XRTResult Mock_Zero(IFlashPlayer *)
{
    return XRT_SUCCESS;
}
// Each of these returns XRT_EBADPARM for a null argument and succeeds otherwise.
XRTResult Mock_OnEvent(IFlashPlayer *, ISignal *s)
{
    return s ? XRT_SUCCESS : XRT_EBADPARM;
}
XRTResult Mock_GetEvent(IFlashPlayer *, uint32_t *b)
{
    return b ? XRT_SUCCESS : XRT_EBADPARM;
}
XRTResult Mock_Load(IFlashPlayer *, const char *u)
{
    return u ? XRT_SUCCESS : XRT_EBADPARM;
}
XRTBool Mock_Pointer(IFlashPlayer *, uint16_t, int32_t, int32_t)
{
    return 0;
}
XRTResult Mock_Size(IFlashPlayer *, int32_t *, int32_t *)
{
    return XRT_SUCCESS;
}
uint32_t Mock_Frame(IFlashPlayer *)
{
    return 0;
}

// Fills all 15 slots and zeroes the count, so the leak check in TransparencyCleanup counts only
// the references taken since this init.
void SetUpMock(TransparencyContext *c, FlashWidgetSuite *s)
{
    MockPlayer *m = &c->mock;
    m->vtbl.AddRef = Mock_AddRef;
    m->vtbl.Release = Mock_Release;
    m->vtbl.QueryInterface = Mock_QueryInterface;
    m->vtbl.SetFrameBuffer = Mock_SetFrameBuffer;
    m->vtbl.Close = Mock_Zero;
    m->vtbl.OnEvent = Mock_OnEvent;
    m->vtbl.GetEvent = Mock_GetEvent;
    m->vtbl.Load = Mock_Load;
    m->vtbl.FollowUp = Mock_Zero;
    m->vtbl.Pointer = Mock_Pointer;
    m->vtbl.Render = Mock_Zero;
    m->vtbl.GetStageSize = Mock_Size;
    m->vtbl.CurrentFrame = Mock_Frame;
    m->vtbl.Reserved13 = Mock_Zero;
    m->vtbl.Reserved14 = Mock_Zero;
    m->pvt = &m->vtbl;
    m->refs = 0;
    m->context = c;
    m->suite = s;
}

// The mock stands in for a real player, so the model sees only what the mock's operations return.
void TransparencyInit(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    TransparencyContext *c = (TransparencyContext *)SUITE_CONTEXT(s);
    IUTLog *log = SUITE_LOG(s);
    SetUpMock(c, s);
    if (!UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHWIDGET, &c->widget),
                         "FlashWidgetTestsTransparency_Init: Flash widget create") ||
        !UT_CHECK_NOT_EQUAL(log, c->widget, 0, "0x%08X", "Flash widget instance not null") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHFRAMEMODEL, &c->model),
                         "FlashWidgetTestsTransparency_Init: Frame model create") ||
        !UT_CHECK_NOT_EQUAL(log, c->model, 0, "0x%08X", "Flash frame model not null") ||
        !UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_SetIFlashPlayer(c->model, (IFlashPlayer *)(void *)&c->mock),
                         "FlashWidgetTestsTransparency_Init: Set Flash player")) {
        return;
    }
    IWIDGET_SetModel(c->widget, c->model);
    IWIDGET_SetExtent(c->widget, 176, 220);
    UT_CHECK_RESULT(log, InsertIntoRoot(s, c->widget), "FlashWidgetTestsTransparency_Init: Root Container insert");
}

// Asks the model for its settings interface and sets "pixelFormat" to value. The final check is
// given the result of the set, or the query's result when no settings interface was obtained.
void TransparencyFormat(FlashWidgetSuite *s, const char *value, const char *caseText)
{
    TransparencyContext *c = (TransparencyContext *)SUITE_CONTEXT(s);
    IUTLog *log = SUITE_LOG(s);
    IFrameModelSettings *settings = 0;
    if (!c->model) {
        return;
    }
    XRTResult result = IFLASHFRAMEMODEL_QueryInterface(c->model, XRTIID_FRAMEMODELSETTINGS, &settings);
    UT_CHECK_RESULT(log, result, "SetPixelFormat:IFlashFrameModel_QueryInterface");
    if (UT_CHECK_NOT_EQUAL(log, settings, 0, "0x%08X", "Setting interface not null")) {
        result = IFRAMEMODELSETTINGS_Set(settings, "pixelFormat", value);
    } else if (settings) {
        result = XRT_SUCCESS;
    }
    XRT_RELEASEIF(settings);
    // Each case (null, "1234", "8888") passes its result through UT_CHECK_FAILURE with its own
    // case text.
    UT_CHECK_FAILURE(log, result, caseText);
}

void TransparencyNullFormat(void *arg)
{
    TransparencyFormat(Suite(arg), 0, "FlashWidgetTestsTransparency_NullPixelFormat");
}
void TransparencyInvalidFormat(void *arg)
{
    TransparencyFormat(Suite(arg), "1234", "FlashWidgetTestsTransparency_InvalidPixelFormat");
}
void TransparencyAlphaFormat(void *arg)
{
    TransparencyFormat(Suite(arg), "8888", "FlashWidgetTestsTransparency_PixelFormatWithAlpha");
}

// Removes and releases the widget, the held frame buffer and the model, then checks the mock's
// count.
void TransparencyCleanup(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    TransparencyContext *c = (TransparencyContext *)SUITE_CONTEXT(s);
    if (c->widget) {
        IROOTCONTAINER_Remove(s->root, c->widget);
    }
    XRT_RELEASEIF(c->heldFrameBuffer);
    XRT_RELEASEIF(c->widget);
    XRT_RELEASEIF(c->model);
    // Any reference to the mock that the widget or model did not return is reported here.
    if (c->mock.refs != 0) {
        UT_CHECK_EXPR(SUITE_LOG(s), 0, "IFlashPlayer still alive!");
    }
}

} // namespace

// Init, the three pixel-format cases and cleanup share one context and one mock player.
extern "C" void FWS_TestFlashWidgetTransparency(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    TransparencyContext *c = 0;
    XRTResult code = IUTFRAMEWORK_NewTestContext(s->framework, 0, sizeof(TransparencyContext), &c);
    if (!UT_CHECK_RESULT(SUITE_LOG(s), code, " New Context for flash widget transparency") ||
        !UT_CHECK_NOT_EQUAL(SUITE_LOG(s), c, 0, "0x%08X", "Transparency Test Context New Pointer")) {
        return;
    }
    IUTFRAMEWORK_BeginGroup(s->framework, "FlashWidgetTransparency");
    FWS_AddStep(s, TransparencyInit);
    FWS_AddStep(s, TransparencyNullFormat);
    FWS_AddStep(s, TransparencyInvalidFormat);
    FWS_AddStep(s, TransparencyAlphaFormat);
    FWS_AddStep(s, TransparencyCleanup);
    FWS_AddStep(s, FWS_EndGroupStep);
}
