/* The run's screen: the progress header with its gauge and kind, the message box, and the verdict
 * menu. Run control decides when; this file decides how it looks. */
#include "ELKApp.h"

namespace {

// Bounds the case title and the wide buffers in SetTextBox and ELKTest_DrawProgress, so longer
// names are cut to fit.
const int kCaseTitleChars = 132;

// True only when there is a list, it has entries, and current is within 0..count-1. Every read of
// entries[current] in this file goes through this check.
XRTBool CaseIsCurrent(const ELKApp *app)
{
    return app->testList && app->testList->entries && app->current >= 0 && app->current < app->testList->count;
}

const ELKTestEntry *CurrentEntry(const ELKApp *app)
{
    return CaseIsCurrent(app) ? &app->testList->entries[app->current] : nullptr;
}

// A null title leaves the box's title as it was, and a null text shows an empty box. Both strings
// are widened into a zeroed buffer sized in bytes, so long text is cut rather than overrun.
void SetTextBox(ELKApp *app, ITextCtl *box, const char *title, const char *text)
{
    if (!box) {
        return;
    }
    XRTWChar wide[kCaseTitleChars + 1];
    if (title) {
        ELK_H->memset(wide, 0, sizeof(wide));
        ELK_H->widen(title, wide, (int)sizeof(wide));
        ITEXTCTL_SetTitle(box, wide);
    }
    ELK_H->memset(wide, 0, sizeof(wide));
    ELK_H->widen(text ? text : "", wide, (int)sizeof(wide));
    ITEXTCTL_SetText(box, wide, -1);
    ITEXTCTL_SetActive(box, 1);
    ITEXTCTL_Redraw(box);
    (void)app;
}

} // namespace

extern "C" {

void ELKDraw_ShowMenu(ELKApp *app)
{
    if (app->menu) {
        IMENUCTL_SetActive(app->menu, 1);
        IMENUCTL_Redraw(app->menu);
    }
}

// The rect is read before the menu goes inactive, so exactly its area is cleared.
void ELKDraw_HideVerdictMenu(ELKApp *app)
{
    if (app->menu) {
        XRTRect rect;
        IMENUCTL_GetRect(app->menu, &rect);
        IMENUCTL_SetActive(app->menu, 0);
        ELKUI_ClearRect(app, &rect);
    }
}

void ELKDraw_Update(ELKApp *app)
{
    if (ELK_DISPLAY(app)) {
        IDISPLAY_Update(ELK_DISPLAY(app));
    }
}

// Clamps done into 0..total and multiplies in 64 bits, so a large count cannot overflow. For
// example, 3 of 8 gives 300 / 8 = 37, rounded down.
int32_t ELKTest_Percent(int32_t done, int32_t total)
{
    if (total <= 0) {
        return 0; /* nothing to run: no division */
    }
    if (done < 0) {
        done = 0;
    }
    if (done > total) {
        done = total;
    }
    return (int32_t)((int64_t)done * 100 / total);
}

// Any earlier menu is released first, and on failure app->menu is left null. Without a current
// case the menu is sized but empty. Kinds whose properties ask for a continue verdict get Continue
// and Retry; all others get Pass, Fail and Retry.
void ELKTest_BuildVerdictMenu(ELKApp *app)
{
    XRT_RELEASEIF(app->menu);
    if (ISHELL_CreateInstance(ELK_SHELL(app), XRTCLSID_SOFTKEYCTL, &app->menu) != XRT_SUCCESS || !app->menu) {
        app->menu = nullptr;
        ELKApp_Status(app, "Memory Alloc Failed");
        return;
    }
    IMENUCTL_SetRect(app->menu, &app->menuRect);
    const ELKTestEntry *entry = CurrentEntry(app);
    if (!entry) {
        return;
    }
    XRTWChar label[16];
    struct Item {
        uint16_t id;
        const char *text;
    };
    static const Item kContinue[] = {{ELK_CMD_CONTINUE, "Continue"}, {ELK_CMD_RETRY, "Retry"}};
    static const Item kPassFail[] = {{ELK_CMD_PASS, "Pass"}, {ELK_CMD_FAIL, "Fail"}, {ELK_CMD_RETRY, "Retry"}};
    const XRTBool continueVerdict = ELKKind_Props(entry->kind)->continueVerdict;
    const Item *items = continueVerdict ? kContinue : kPassFail;
    const int n = continueVerdict ? 2 : 3;
    for (int i = 0; i < n; ++i) {
        ELK_H->memset(label, 0, sizeof(label));
        ELK_H->widen(items[i].text, label, (int)sizeof(label));
        IMENUCTL_AddItem(app->menu, items[i].id, label, 0);
    }
}

// The title reads "name.progress" once progress is nonzero, e.g. "Open.2". The gauge starts 5
// pixels in and 3.5 lines down, is the screen width less 10, and is half a line high (at least 1).
// On a 240-wide screen, 3 of 8 cases fills 230 * 37 / 100 = 85 pixels.
void ELKTest_DrawProgress(ELKApp *app)
{
    IDisplay *display = ELK_DISPLAY(app);
    const ELKTestEntry *entry = CurrentEntry(app);
    if (!display || !entry) {
        return;
    }
    IDISPLAY_ClearScreen(display);
    char caseTitle[kCaseTitleChars + 1];
    if (app->progress != 0) {
        ELK_H->snprintf(caseTitle, sizeof(caseTitle), "%s.%d", entry->name, (int)app->progress);
    } else {
        ELK_H->snprintf(caseTitle, sizeof(caseTitle), "%s", entry->name);
    }
    SetTextBox(app, app->titleBox, app->modName, caseTitle);
    SetTextBox(app, app->modeBox, nullptr, ELKApp_IsUserApplet(app) ? "User Mode" : "Kernel Mode");

    const int line = ELKUI_LineHeight(app);
    const int width = (int)app->device.cxScreen - 10;
    XRTRect gauge = {5, (int16_t)(line * 7 / 2), (int16_t)(width > 0 ? width : 0),
                     (int16_t)(line / 2 > 0 ? line / 2 : 1)};
    IDISPLAY_DrawFrame(display, &gauge, 0x000000);
    XRTRect fill = gauge;
    fill.dx = (int16_t)(gauge.dx * ELKTest_Percent(app->casesRun, app->casesToRun) / 100);
    if (fill.dx > 0) {
        IDISPLAY_FillRect(display, &fill, 0x2060C0);
    }
    XRTWChar label[32];
    ELK_H->memset(label, 0, sizeof(label));
    ELK_H->widen(ELKTest_KindLabel(entry->kind), label, (int)sizeof(label));
    IDISPLAY_DrawText(display, XRT_FONT_NORMAL, label, -1, 5, gauge.y + gauge.dy + 2, nullptr, XRT_DT_LEFT);
    IDISPLAY_Update(display);
}

// The header is redrawn only while cases remain to run and one is current. The menu is redrawn
// only when active, so a hidden verdict menu stays hidden.
void ELKTest_Refresh(ELKApp *app)
{
    if (app->casesToRun > 0 && CaseIsCurrent(app)) {
        ELKTest_DrawProgress(app);
    }
    if (app->msgBox) {
        ITEXTCTL_Redraw(app->msgBox);
    }
    if (app->menu && IMENUCTL_IsActive(app->menu)) {
        IMENUCTL_Redraw(app->menu);
    }
}

// Progress is stored before drawing so the header shows the new step. A noTitle case has its title
// and mode boxes reset after the header is drawn.
void ELKTest_Progress(void *context, uint16_t, uint16_t progress, XRTDWord)
{
    ELKApp *app = (ELKApp *)context;
    app->progress = progress;
    const ELKTestEntry *entry = CurrentEntry(app);
    if (!entry) {
        return;
    }
    if (!entry->noHeader) {
        ELKTest_DrawProgress(app);
    }
    if (entry->noTitle) {
        ELKUI_ResetBox(app->titleBox);
        ELKUI_ResetBox(app->modeBox);
    }
}

// A null text sets the box to an empty string.
void ELKTest_ShowMessage(ELKApp *app, const XRTWChar *text)
{
    if (!app->msgBox) {
        return;
    }
    static const XRTWChar kEmpty[1] = {0};
    ITEXTCTL_SetText(app->msgBox, text ? text : kEmpty, -1);
    ITEXTCTL_SetFont(app->msgBox, XRT_FONT_NORMAL);
    ITEXTCTL_Redraw(app->msgBox);
    ITEXTCTL_SetActive(app->msgBox, 1);
}

} // extern "C"
