/* The screen groups: FlashWidgetPosition and FlashWidgetTouch. Each loads a movie into a Flash
 * player shown by a Flash widget, waits for the player and a timer, acts on the widget and compares
 * the screen with a reference image. */
#include "FlashWidgetSuite.h"

#include "xrt/ISignal.h"

namespace {

/* The screen as the groups take it, whatever the display reports. */
const int kScreenWidth = 176;
// Together with kScreenWidth this fixes the full-screen canvas and the compared region. It also
// centres the 88 by 110 popup at (176/2 - 44, 220/2 - 55) = (44, 55).
const int kScreenHeight = 220;

const char kPositionMovie[] = "media/positiontest.swf";
const char kTouchMovie[] = "fs:/~/media/touch_buttons.swf";

// Run by the shell timer one second after a player event; it receives the suite as its only
// argument.
typedef void (*Completion)(void *suite);

// Every step and timer callback receives the suite as an untyped pointer; this cast recovers it.
FlashWidgetSuite *Suite(void *arg)
{
    return (FlashWidgetSuite *)arg;
}

// Lives in the test context allocated by NewContext and is reached through SUITE_CONTEXT, so every
// step of the group shares one instance.
struct PositionContext {
    ISignal *firstSignal;
    IWidget *widget;
    // The root container's canvas before PositionInit replaced it. PositionCleanup puts it back
    // with savedRect and then releases it.
    ICanvas *savedCanvas;
    IFlashFrameModel *model;
    ISignalCBFactory *signalFactory;
    // Created in the same factory call as firstSignal. Both are released before each new load and
    // in cleanup.
    ISignalCtl *secondSignal;
    // Set by LoadContent and armed by OnPlayerEvent. The position cases use it to chain the move
    // and the check.
    Completion completion;
    IFlashPlayer *player;
    const char *title;
    const char *reference;
    // Where PositionMoveCompletion places the widget, computed by RunPositionCase from the case's
    // base and halves and the widget's extent.
    int32_t targetX;
    int32_t targetY;
    XRTRect savedRect;
    // Kept in the context so the rectangle passed to IUTFRAMEWORK_CompareImage stays valid beyond
    // the local that filled it.
    UTRect imageRect;
    int32_t width;
    int32_t height;
};

// Like PositionContext without the canvas state and geometry. The touch widget keeps a fixed
// extent, and the root's canvas is left as it is.
struct TouchContext {
    ISignal *firstSignal;
    IWidget *widget;
    IFlashFrameModel *model;
    ISignalCBFactory *signalFactory;
    ISignalCtl *secondSignal;
    Completion completion;
    IFlashPlayer *player;
    const char *title;
    const char *reference;
};

/* Player events: read them, start the movie when it is ready, and let the completion follow a
 * second later. */
template <class Context> void OnPlayerEvent(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    Context *c = (Context *)SUITE_CONTEXT(s);
    uint32_t bits = 0;
    // An event that arrives before the context or the player exists is ignored, and no timer is
    // armed.
    if (!c || !c->player) {
        return;
    }
    // GetEvent fills bits with the event flags. If the read fails, the failure is logged and no
    // completion timer is armed for this event.
    XRTResult code = c->player->pvt->GetEvent(c->player, &bits);
    if (!UT_CHECK_RESULT(SUITE_LOG(s), code, "OnEvent: GetEvent")) {
        return;
    }
    if (bits & FLASH_EVT_LOADED) {
        IFLASHPLAYER_FollowUp(c->player);
    }
    // The timer is armed for any event that was read, whether or not the loaded flag was set.
    ISHELL_SetTimer(SUITE_SHELL(s), 1000, c->completion, s);
}

// Ties a fresh signal to OnPlayerEvent for this context type, hands it to the player and starts
// loading url. It then marks the case pending and makes s->widget the context's widget. At the
// first failed check it returns false, leaving asyncDone and s->widget as they were.
template <class Context> bool LoadContent(FlashWidgetSuite *s, Context *c, const char *url, Completion completion)
{
    IUTLog *log = SUITE_LOG(s);
    /* A case that loads again in the same context lets go of the previous case's signal first. */
    XRT_RELEASEIF(c->secondSignal);
    XRT_RELEASEIF(c->firstSignal);
    // A missing factory counts as failure instead of being called. The one call fills both signal
    // handles.
    XRTResult code = c->signalFactory ? ISignalCBFactory_CreateSignal(c->signalFactory, OnPlayerEvent<Context>, s,
                                                                      &c->firstSignal, &c->secondSignal)
                                      : XRT_EFAILED;
    if (!UT_CHECK_RESULT(log, code, "LoadContent: Create Signal")) {
        return false;
    }
    c->completion = completion;
    // A null player fails here, so the Load call below is only reached with a player.
    code = c->player ? IFLASHPLAYER_OnEvent(c->player, c->firstSignal) : XRT_EFAILED;
    if (!UT_CHECK_RESULT(log, code, "LoadContent: on event")) {
        return false;
    }
    // A pending load counts as success, because completion arrives later through the signal, not
    // through this result.
    code = IFLASHPLAYER_Load(c->player, url);
    if (code == FLASH_LOAD_PENDING) {
        code = XRT_SUCCESS;
    }
    if (!UT_CHECK_RESULT(log, code, "LoadContent: load url")) {
        return false;
    }
    // Zero makes the next WaitStep block the scheduler until a completion sets it to 1 and
    // resumes.
    s->asyncDone = 0;
    // Drops the previous case's hold before taking a reference to the new widget, so s->widget
    // owns one reference at a time; cleanup releases it.
    XRT_RELEASEIF(s->widget);
    s->widget = c->widget;
    if (s->widget) {
        IWIDGET_AddRef(s->widget);
    }
    return true;
}

void WaitStep(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    // When a completion has already set asyncDone, the step returns without waiting.
    if (s->asyncDone == 0) {
        IUTSCHEDULER_Wait(s->framework->scheduler);
    }
}

/* ---- FlashWidgetPosition ---- */

PositionContext *PositionCtx(FlashWidgetSuite *s)
{
    return (PositionContext *)SUITE_CONTEXT(s);
}

// Swaps a fresh canvas bound to the display into the root at rect, remembering the old canvas and
// rectangle. It then creates the factory, player, widget and frame model, joins model and player,
// gives the widget an 88 by 110 extent and inserts it at the root's origin.
void PositionInit(FlashWidgetSuite *s, const XRTRect *rect)
{
    PositionContext *c = PositionCtx(s);
    IUTLog *log = SUITE_LOG(s);
    ICanvas *canvas = 0;
    // The canvas steps are chained on code, so a failure skips the rest. The local canvas
    // reference is dropped whether or not SetCanvas ran.
    XRTResult code = FWS_Create(s, XRTCLSID_CANVAS, &canvas);
    if (code == XRT_SUCCESS) {
        code = ICANVAS_Bind(canvas, s->framework->display);
    }
    if (code == XRT_SUCCESS) {
        code = IROOTCONTAINER_GetCanvas(s->root, &c->savedCanvas, &c->savedRect);
    }
    if (code == XRT_SUCCESS) {
        IROOTCONTAINER_SetCanvas(s->root, canvas, rect);
    }
    XRT_RELEASEIF(canvas);
    // The chain stops at the first failed creation. Objects made before it stay in the context for
    // PositionCleanup to release.
    if (!UT_CHECK_RESULT(log, code, "FlashWidgetTestsPosition_Init: Setup canvas") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_SIGNALCBFACTORY, &c->signalFactory),
                         "FlashWidgetTestsPosition_Init: Create Signal Factory") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHPLAYER, &c->player),
                         "FlashWidgetTestsPosition_Init: Create Flash Player") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHWIDGET, &c->widget),
                         "FlashWidgetTestsPosition_Init: Flash widget create") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHFRAMEMODEL, &c->model),
                         "FlashWidgetTestsPosition_Init: Frame model create") ||
        !UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_SetIFlashPlayer(c->model, c->player),
                         "FlashWidgetTestsPosition_Init: Set Flash player")) {
        return;
    }
    // Half the screen in each direction. RunPositionCase scales targets by these; for example, the
    // top-right x is 176 + (-2) * 88 / 2 = 88.
    c->width = 88;
    c->height = 110;
    IWIDGET_SetModel(c->widget, c->model);
    IWIDGET_SetExtent(c->widget, c->width, c->height);
    WidgetPos pos = {0, 0, 1};
    UT_CHECK_RESULT(log, IROOTCONTAINER_Insert(s->root, c->widget, 0, &pos),
                    "FlashWidgetTestsPosition_Init: Root Container insert");
}

// Only checks that the display can hand out its device bitmap. The bitmap is released at once and
// only the result is returned.
XRTResult ReadDeviceBitmap(FlashWidgetSuite *s)
{
    IBitmap *bitmap = 0;
    XRTResult code = IDISPLAY_GetDeviceBitmap(s->framework->display, &bitmap);
    XRT_RELEASEIF(bitmap);
    return code;
}

void PositionFullScreenInit(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    XRTResult code = ReadDeviceBitmap(s);
    if (code == XRT_SUCCESS) {
        // The whole 176 by 220 screen, so the widget's root position equals its screen position.
        XRTRect rect = {0, 0, kScreenWidth, kScreenHeight};
        PositionInit(s, &rect);
    }
    UT_CHECK_RESULT(SUITE_LOG(s), code, "FlashWidgetTestsPosition_Init: Fullscreen");
}

void PositionPopupInit(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    XRTResult code = ReadDeviceBitmap(s);
    if (code == XRT_SUCCESS) {
        // A canvas exactly the widget's size, centred at (44, 55). The root-offset case runs here,
        // so its widget at root (0, 0) appears away from the screen origin.
        XRTRect rect = {kScreenWidth / 2 - 44, kScreenHeight / 2 - 55, 88, 110};
        PositionInit(s, &rect);
        IDISPLAY_SetBackdrop(s->framework->display, 0, -1, 0x7F7F7F00u, 2);
    }
    UT_CHECK_RESULT(SUITE_LOG(s), code, "FlashWidgetTestsPosition_Init: Popup");
}

// Last stage of a position case: marks the case done, closes the player and compares the whole
// screen, not only the widget, with the reference.
void PositionCheckCompletion(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    PositionContext *c = PositionCtx(s);
    s->asyncDone = 1;
    XRTResult code = c->player ? IFLASHPLAYER_Close(c->player) : XRT_EFAILED;
    if (UT_CHECK_RESULT(SUITE_LOG(s), code, c->title)) {
        // The full 176 by 220 screen, whatever canvas the case used.
        UTRect r = {0, 0, kScreenWidth, kScreenHeight};
        c->imageRect = r;
        XRT_TRACE("x=%d, y=%d, dx=%d, dy=%d", r.x, r.y, r.dx, r.dy);
        IUTFRAMEWORK_CompareImage(s->framework, &c->imageRect, c->reference, c->reference, __FILE_NAME__, __LINE__);
    }
    // Resumes even when Close failed and no comparison ran, so the waiting step is released either
    // way.
    IUTSCHEDULER_Resume(s->framework->scheduler);
}

// First completion after a load: moves the widget to its target, then gives it one more second
// before the comparison runs.
void PositionMoveCompletion(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    PositionContext *c = PositionCtx(s);
    if (c->widget) {
        // The narrowing is lossless for these cases, whose targets lie between 0 and 176.
        WidgetPos pos = {(int16_t)c->targetX, (int16_t)c->targetY, 1};
        IROOTCONTAINER_SetPos(s->root, c->widget, 0, &pos);
    }
    ISHELL_SetTimer(SUITE_SHELL(s), 1000, PositionCheckCompletion, s);
}

// halvesOfWidth and halvesOfHeight are multiples of half the widget's extent. For example, -2
// moves the widget back by its full size, so its far edge lands on the base.
struct PositionCase {
    const char *title;
    const char *reference;
    const char *message;
    /* Target = base + factor * widget size (per axis), factor in halves. */
    int baseX, halvesOfWidth;
    int baseY, halvesOfHeight;
};

// Same zero target as top-left, but it is registered right after the popup setup, so it checks the
// offset of the popup canvas.
const PositionCase kRootOffset = {"FlashWidgetTestsPosition: Root Offset",
                                  "FlashWidgetTestsPosition_RootOffset",
                                  "FlashWidgetPositionRootOffset",
                                  0,
                                  0,
                                  0,
                                  0};
const PositionCase kTopLeft = {
    "FlashWidgetTestsPosition: Top-Left", "FlashWidgetTestsPosition_TopLeft", "FlashWidgetPositionTopLeft", 0, 0, 0, 0};
const PositionCase kTopRight = {"FlashWidgetTestsPosition: Top-Right",
                                "FlashWidgetTestsPosition_TopRight",
                                "FlashWidgetPositionTopRight",
                                kScreenWidth,
                                -2,
                                0,
                                0};
const PositionCase kBottomLeft = {"FlashWidgetTestsPosition: Bottom-Left",
                                  "FlashWidgetTestsPosition_BottomLeft",
                                  "FlashWidgetPositionBottomLeft",
                                  0,
                                  0,
                                  kScreenHeight,
                                  -2};
const PositionCase kBottomRight = {"FlashWidgetTestsPosition: Bottom-Right",
                                   "FlashWidgetTestsPosition_BottomRight",
                                   "FlashWidgetPositionBottomRight",
                                   kScreenWidth,
                                   -2,
                                   kScreenHeight,
                                   -2};
/* The centre's y is taken from 88, as x is. */
const PositionCase kCenter = {"FlashWidgetTestsPosition: Center",
                              "FlashWidgetTestsPosition_Center",
                              "FlashWidgetPositionCenter",
                              kScreenWidth / 2,
                              -1,
                              kScreenWidth / 2,
                              -1};

void RunPositionCase(FlashWidgetSuite *s, const PositionCase *pc)
{
    PositionContext *c = PositionCtx(s);
    c->title = pc->title;
    c->reference = pc->reference;
    // Multiplication comes before division. Bottom-right gives x = 176 + (-2 * 88) / 2 = 88 and y
    // = 220 + (-2 * 110) / 2 = 110. Centre gives x = 88 - 44 = 44 and y = 88 - 55 = 33.
    c->targetX = pc->baseX + pc->halvesOfWidth * c->width / 2;
    c->targetY = pc->baseY + pc->halvesOfHeight * c->height / 2;
    // If the load fails, the message is not logged and no completion is armed for this case.
    if (!LoadContent(s, c, kPositionMovie, PositionMoveCompletion)) {
        return;
    }
    UT_MESSAGE(SUITE_LOG(s), pc->message);
}

void PositionRootOffset(void *arg)
{
    RunPositionCase(Suite(arg), &kRootOffset);
}
void PositionTopLeft(void *arg)
{
    RunPositionCase(Suite(arg), &kTopLeft);
}
void PositionTopRight(void *arg)
{
    RunPositionCase(Suite(arg), &kTopRight);
}
void PositionBottomLeft(void *arg)
{
    RunPositionCase(Suite(arg), &kBottomLeft);
}
void PositionBottomRight(void *arg)
{
    RunPositionCase(Suite(arg), &kBottomRight);
}
void PositionCenter(void *arg)
{
    RunPositionCase(Suite(arg), &kCenter);
}

// Releases the player's signals and the other objects first. Both widgets leave the root before
// their references go, and the saved canvas is put back before it is released. The next init then
// starts from an empty context.
void PositionCleanup(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    PositionContext *c = PositionCtx(s);
    XRT_RELEASEIF(c->model);
    XRT_RELEASEIF(c->secondSignal);
    XRT_RELEASEIF(c->firstSignal);
    XRT_RELEASEIF(c->signalFactory);
    XRT_RELEASEIF(c->player);
    if (c->widget) {
        IROOTCONTAINER_Remove(s->root, c->widget);
    }
    // LoadContent set s->widget to the same widget as c->widget, so it may be removed a second
    // time; the results of both removals are ignored.
    if (s->widget) {
        IROOTCONTAINER_Remove(s->root, s->widget);
    }
    if (c->savedCanvas) {
        IROOTCONTAINER_SetCanvas(s->root, c->savedCanvas, &c->savedRect);
    }
    XRT_RELEASEIF(c->savedCanvas);
    XRT_RELEASEIF(c->widget);
    XRT_RELEASEIF(s->widget);
}

/* ---- FlashWidgetTouch ---- */

TouchContext *TouchCtx(FlashWidgetSuite *s)
{
    return (TouchContext *)SUITE_CONTEXT(s);
}

// Inside the 176 by 117 touch widget, which sits at the root's origin.
const int kButtonX = 132;
const int kButtonY = 102;
// Beyond the widget and beyond the 176-pixel screen width, so a pointer here is outside the widget
// whatever its height.
const int kOutsideX = 200;
const int kOutsideY = 200;

// Builds the pointer event as text in a stack buffer and passes its length as the event word and
// its address as the data. It returns whether the root widget handled the event. The buffer only
// lives for this call.
XRTBool SendPointer(FlashWidgetSuite *s, uint16_t evt, int x, int y)
{
    char text[80];
    // Coordinates and time are written as 8 hex digits each, so x = 132 becomes x=00000084.
    XRT_HELPERS->snprintf(text, sizeof text, "x=%08x,y=%08x,time=%08x,clkcnt=1,modifiers=0000000000000000,", x, y,
                          XRT_HELPERS->uptime_ms());
    return IWIDGET_HandleEvent(s->rootWidget, evt, (uint16_t)XRT_HELPERS->strlen(text), (XRTDWord)text);
}

// A zero-length event whose data word is 1 or 0; its handled result is ignored.
void SwitchTouch(FlashWidgetSuite *s, int on)
{
    IWIDGET_HandleEvent(s->rootWidget, WGT_EVT_TOUCH, 0, (XRTDWord)(on ? 1 : 0));
}

// Runs once for the whole group, unlike the position group, which rebuilds its objects for each
// case. All touch cases therefore share one player, model and widget.
void TouchInit(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    TouchContext *c = TouchCtx(s);
    IUTLog *log = SUITE_LOG(s);
    if (!UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_SIGNALCBFACTORY, &c->signalFactory),
                         "FlashWidgetTestsTouch_Init: Create Signal Factory") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHPLAYER, &c->player),
                         "FlashWidgetTestsTouch_Init: Create Flash Player") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHWIDGET, &c->widget),
                         "FlashWidgetTestsTouch_Init: Flash widget create") ||
        !UT_CHECK_RESULT(log, FWS_Create(s, XRTCLSID_FLASHFRAMEMODEL, &c->model),
                         "FlashWidgetTestsTouch_Init: Frame model create") ||
        !UT_CHECK_RESULT(log, IFLASHFRAMEMODEL_SetIFlashPlayer(c->model, c->player),
                         "FlashWidgetTestsTouch_Init: Set Flash player for on2")) {
        return;
    }
    IWIDGET_SetModel(c->widget, c->model);
    // Full screen width and 117 pixels high; kButtonX and kButtonY fall inside this area.
    IWIDGET_SetExtent(c->widget, 176, 117);
    WidgetPos pos = {0, 0, 1};
    UT_CHECK_RESULT(log, IROOTCONTAINER_Insert(s->root, c->widget, 0, &pos),
                    "FlashWidgetTestsTouch_Init: Root Container insert");
}

/* The widget's rectangle on the screen: its position in the root container, or the origin when
 * the widget can be imaged there. */
XRTResult WidgetRect(FlashWidgetSuite *s, IWidget *widget, UTRect *rect)
{
    int32_t w = 0, h = 0;
    WidgetPos pos = {0, 0, 0};
    // A null widget fails before rect is touched.
    if (!widget) {
        return XRT_EFAILED;
    }
    IWIDGET_GetExtent(widget, &w, &h);
    XRTResult code = IROOTCONTAINER_GetPos(s->root, widget, &pos);
    if (code == XRT_SUCCESS) {
        rect->x = pos.x;
        rect->y = pos.y;
    } else {
        // Only probed: the interface is released at once, and its presence alone places the
        // rectangle at the origin. When it is absent, the GetPos failure is returned and rect
        // keeps its x and y.
        void *origin = 0;
        if (IWIDGET_QueryInterface(widget, XRTIID_WIDGETORIGINIMAGE, &origin) != XRT_SUCCESS) {
            return code;
        }
        XRT_RELEASEIF(origin);
        rect->x = 0;
        rect->y = 0;
    }
    // The extent is narrowed to the 16-bit size fields of UTRect.
    rect->dx = (int16_t)w;
    rect->dy = (int16_t)h;
    return XRT_SUCCESS;
}

// Compares only the widget's own rectangle, not the whole screen as the position group does.
// Failing to find the rectangle is logged and nothing is compared.
void SnapShot(FlashWidgetSuite *s)
{
    TouchContext *c = TouchCtx(s);
    UTRect rect = {0, 0, 0, 0};
    if (WidgetRect(s, c->widget, &rect) != XRT_SUCCESS) {
        UT_FRAMEWORK_ERROR(SUITE_LOG(s), "AsyncSnapShot/GetRect");
        return;
    }
    IUTFRAMEWORK_CompareImage(s->framework, &rect, c->reference, c->reference, __FILE_NAME__, __LINE__);
}

// Closes the player and takes the snapshot only when Close succeeded. The scheduler is resumed
// either way.
void TouchImageCompletion(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    TouchContext *c = TouchCtx(s);
    s->asyncDone = 1;
    XRTResult code = c->player ? IFLASHPLAYER_Close(c->player) : XRT_EFAILED;
    if (UT_CHECK_RESULT(SUITE_LOG(s), code, c->title)) {
        SnapShot(s);
    }
    IUTSCHEDULER_Resume(s->framework->scheduler);
}

// Leaves the player open, so TouchCaptureUp can go on with the same movie and the pointer still
// held down.
void TouchCaptureCompletion(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    s->asyncDone = 1;
    SnapShot(s);
    IUTSCHEDULER_Resume(s->framework->scheduler);
}

// With touch switched off, each check is given the negation of whether the root handled the event.
// The image completion is armed a second later.
void TouchDisabledCompletion(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    IUTLog *log = SUITE_LOG(s);
    UT_CHECK_FAILURE(log, !SendPointer(s, WGT_EVT_POINTER_DOWN, kButtonX, kButtonY),
                     "FlashWidgetTestsTouch: DisableTouch handle pointer event");
    UT_CHECK_FAILURE(log, !SendPointer(s, WGT_EVT_POINTER_UP, kButtonX, kButtonY),
                     "FlashWidgetTestsTouch: DisableTouch handle pointer event");
    ISHELL_SetTimer(SUITE_SHELL(s), 1000, TouchImageCompletion, s);
}

// Presses and releases the button with touch on. The handled results are ignored; the reference
// image shows the outcome.
void TouchEnabledCompletion(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    SendPointer(s, WGT_EVT_POINTER_DOWN, kButtonX, kButtonY);
    SendPointer(s, WGT_EVT_POINTER_UP, kButtonX, kButtonY);
    ISHELL_SetTimer(SUITE_SHELL(s), 1000, TouchImageCompletion, s);
}

// Presses on the button and drags outside the widget without releasing, then snapshots while the
// press is still held.
void TouchMoveCompletion(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    SendPointer(s, WGT_EVT_POINTER_DOWN, kButtonX, kButtonY);
    SendPointer(s, WGT_EVT_POINTER_MOVE, kOutsideX, kOutsideY);
    ISHELL_SetTimer(SUITE_SHELL(s), 1000, TouchCaptureCompletion, s);
}

void TouchDisable(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    TouchContext *c = TouchCtx(s);
    c->title = "FlashWidgetTestsTouch: Disable Touch";
    c->reference = "FlashWidgetTestsTouch_DisableTouch";
    // Touch is switched only once loading has started. A failed load skips the switch and the
    // message.
    if (!LoadContent(s, c, kTouchMovie, TouchDisabledCompletion)) {
        return;
    }
    SwitchTouch(s, 0);
    UT_MESSAGE(SUITE_LOG(s), "FlashWidgetDisableTouch");
}

void TouchEnable(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    TouchContext *c = TouchCtx(s);
    c->title = "FlashWidgetTestsTouch: Enable Touch";
    c->reference = "FlashWidgetTestsTouch_EnableTouch";
    if (!LoadContent(s, c, kTouchMovie, TouchEnabledCompletion)) {
        return;
    }
    SwitchTouch(s, 1);
    UT_MESSAGE(SUITE_LOG(s), "FlashWidgetEnableTouch");
}

void TouchCaptureMove(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    TouchContext *c = TouchCtx(s);
    c->title = "FlashWidgetTestsTouch: Test Capture (Move)";
    c->reference = "FlashWidgetTestsTouch_TestCapture_Move";
    if (!LoadContent(s, c, kTouchMovie, TouchMoveCompletion)) {
        return;
    }
    SwitchTouch(s, 1);
}

/* Goes on from the movie and widget the capture-move case left: nothing is loaded. */
void TouchCaptureUp(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    TouchContext *c = TouchCtx(s);
    // Does what LoadContent would do for a loaded case, so the following WaitStep waits for this
    // case's completion.
    s->asyncDone = 0;
    // Releases the press that TouchCaptureMove left outside the widget.
    SendPointer(s, WGT_EVT_POINTER_UP, kOutsideX, kOutsideY);
    c->title = "FlashWidgetTestsTouch: Test Capture (Up)";
    c->reference = "FlashWidgetTestsTouch_TestCapture_Up";
    ISHELL_SetTimer(SUITE_SHELL(s), 1000, TouchImageCompletion, s);
}

// Unlike PositionCleanup, there is no canvas to restore, because the touch group never changed it.
void TouchCleanup(void *arg)
{
    FlashWidgetSuite *s = Suite(arg);
    TouchContext *c = TouchCtx(s);
    XRT_RELEASEIF(c->model);
    XRT_RELEASEIF(c->secondSignal);
    XRT_RELEASEIF(c->firstSignal);
    XRT_RELEASEIF(c->signalFactory);
    XRT_RELEASEIF(c->player);
    if (c->widget) {
        IROOTCONTAINER_Remove(s->root, c->widget);
    }
    XRT_RELEASEIF(c->widget);
    XRT_RELEASEIF(s->widget);
}

/* Both groups obtain their context the same way; false when nothing more is to be registered. */
bool NewContext(FlashWidgetSuite *s, uint32_t size)
{
    void *context = 0;
    // Allocates the group's context with no cleanup callback. Both the result and the returned
    // pointer must pass before any step is registered.
    XRTResult code = IUTFRAMEWORK_NewTestContext(s->framework, 0, size, &context);
    return UT_CHECK_RESULT(SUITE_LOG(s), code, " New Context") &&
           UT_CHECK_NOT_EQUAL(SUITE_LOG(s), context, 0, "0x%08X", "Test Context New Pointer");
}

} // namespace

// Registers the popup init and the root-offset case first. Each of the five other cases then waits
// for the previous one, cleans up, rebuilds at full screen and runs. A final wait and cleanup end
// the group, 25 steps in all.
extern "C" void FWS_TestFlashWidgetPosition(void *arg)
{
    static const UTStepFn cases[] = {PositionTopLeft, PositionTopRight, PositionBottomLeft, PositionBottomRight,
                                     PositionCenter};
    FlashWidgetSuite *s = Suite(arg);
    if (!NewContext(s, sizeof(PositionContext))) {
        return;
    }
    IUTFRAMEWORK_BeginGroup(s->framework, "FlashWidgetPosition");
    FWS_AddStep(s, PositionPopupInit);
    FWS_AddStep(s, PositionRootOffset);
    // Each case waits for the previous case's completion before its objects are released, so
    // cleanup never runs while a timer chain is still pending.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        FWS_AddStep(s, WaitStep);
        FWS_AddStep(s, PositionCleanup);
        FWS_AddStep(s, PositionFullScreenInit);
        FWS_AddStep(s, cases[i]);
    }
    FWS_AddStep(s, WaitStep);
    FWS_AddStep(s, PositionCleanup);
    FWS_AddStep(s, FWS_EndGroupStep);
}

// Registers one init, then each case followed by a wait, then cleanup. Because the objects are
// shared, TouchCaptureUp continues from the state TouchCaptureMove left.
extern "C" void FWS_TestFlashWidgetTouch(void *arg)
{
    static const UTStepFn cases[] = {TouchDisable, TouchEnable, TouchCaptureMove, TouchCaptureUp};
    FlashWidgetSuite *s = Suite(arg);
    if (!NewContext(s, sizeof(TouchContext))) {
        return;
    }
    IUTFRAMEWORK_BeginGroup(s->framework, "FlashWidgetTouch");
    FWS_AddStep(s, TouchInit);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        FWS_AddStep(s, cases[i]);
        FWS_AddStep(s, WaitStep);
    }
    FWS_AddStep(s, TouchCleanup);
    FWS_AddStep(s, FWS_EndGroupStep);
}
