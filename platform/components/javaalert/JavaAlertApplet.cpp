// The MIDlet alert screen (class 0x01088FDC): a built-in applet the Java application manager's
// clients start while a MIDlet has an alert to show. It shows a one-line notice and goes away by
// itself after a moment, or at once on any key, handing the screen back to what ran before.
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <jams/IMIDletAlert.h>
#include <xrt/IApplet.h>
#include <xrt/IShell.h>

#include <new>

namespace moss::javaalert {

namespace {

// How long the notice stays on the screen (device time).
constexpr uint64_t kShowMs = 1500;

struct AlertApplet : CountedObject<AlertApplet, IApplet> {
    static const IAppletVtbl table;
    explicit AlertApplet(Platform &p) : platform(&p) {}
    Platform *platform;
    EventLoop::TimerId closeTimer = 0;

    ~AlertApplet() {
        if (closeTimer) platform->loop().cancelTimer(closeTimer);
    }

    void close() {
        if (closeTimer) platform->loop().cancelTimer(closeTimer);
        closeTimer = 0;
        platform->applets().close(platform->moduleDeclaring(jams_XRTCLSID_MIDletAlert), false);
    }

    void show() {
        Screen &screen = platform->screen();
        screen.clear();
        screen.drawText(0, u"MIDlet alert", 4, 4, nullptr, 0);
        screen.update();
        closeTimer = platform->loop().addTimer(kShowMs, [this] {
            closeTimer = 0;
            close();
        });
    }
};

XRTBool HandleEvent(IApplet *self, uint16_t evt, uint16_t, XRTDWord) {
    AlertApplet *a = AlertApplet::self(self);
    switch (evt) {
    case EVT_APP_START: a->show(); return 1;
    case EVT_KEY: a->close(); return 1;
    default: return 0;
    }
}

const IAppletVtbl AlertApplet::table = {AlertApplet::addRef, AlertApplet::release, HandleEvent};

XRTResult makeAlertApplet(const ComponentContext &ctx, void **out) {
    return makeObject<AlertApplet>(out, ctx.platform);
}

} // namespace

MOSS_REGISTER_APPLET(jams_XRTCLSID_MIDletAlert, "JavaAlert", "javaalert", makeAlertApplet);

} // namespace moss::javaalert
