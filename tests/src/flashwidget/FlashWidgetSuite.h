/* flashwidgettests: the Flash widget unit-test module. The applet builds the screen, hands its
 * test groups to the unit-test runtime and records every check through the runtime's writer. */
#ifndef FLASHWIDGETSUITE_H
#define FLASHWIDGETSUITE_H

#include "FlashWidgetTests.h"
#include "UTCheck.h"

#include "flash/IFlash.h"
#include "ut/IUTFramework.h"
#include "widget/IWidget.h"
#include "xrt/IApplet.h"
#include "xrt/IShell.h"
#include "xrt/XRTHelpers.h"

/* The suite object; every field starts null or 0. */
typedef struct FlashWidgetSuite {
    IUTFramework *framework;
    IRootContainer *root;
    IWidget *rootWidget; /* the root container's widget face */
    ICanvas *canvas;
    IWidget *widget;            /* the widget under test */
    IBase *spare;               /* released with the suite, never filled here */
    IWidget *frameBufferWidget; /* the frame-buffer group's widget */
    IFlashPlayer *player;       /* the frame-model group's player */
    IBase *slot8;
    IBase *slot9;
    uint32_t asyncDone;
    XRTClsId widgetClsId;
} FlashWidgetSuite;

#define SUITE_LOG(s)     ((s)->framework->log)
#define SUITE_SHELL(s)   ((s)->framework->shell)
#define SUITE_CONTEXT(s) ((s)->framework->context)

#ifdef __cplusplus
extern "C" {
#endif

/* Group registration steps (argument: the suite). */
void FWS_TestCreate(void *suite);
void FWS_TestFlashFrameModel(void *suite);
void FWS_TestFlashFrameBuffer(void *suite);
void FWS_TestFlashFrameController(void *suite);
void FWS_TestFlashWidgetProperty(void *suite);
void FWS_TestFlashWidgetTransparency(void *suite);
void FWS_TestFlashWidgetPosition(void *suite);
void FWS_TestFlashWidgetTouch(void *suite);

/* Shared by the groups. */
XRTResult FWS_Create(FlashWidgetSuite *s, XRTClsId cls, void *out);
void FWS_AddStep(FlashWidgetSuite *s, UTStepFn fn);
void FWS_EndGroupStep(void *suite);

#ifdef __cplusplus
}
#endif

#endif
