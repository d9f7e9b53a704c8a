// A built-in applet for tests: records every event it gets and can be told to decline its start or
// refuse a stop. Register it in a copy of the component table (see registerRecordingApplet).
#pragma once

#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"

#include <xrt/IApplet.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace moss::testing {

struct AppletEvent {
    XRTClsId applet;
    uint16_t evt;
    uint16_t wParam;
    std::string args; // start events: the argument string ("<null>" when none)
    bool operator==(const AppletEvent &) const = default;
};

struct AppletScript {
    bool declineStart = false;
    bool refuseStop = false;
    // Runs inside the handler after recording, e.g. to call the shell.
    std::function<void(XRTClsId self, uint16_t evt, uint16_t wParam, XRTDWord dwParam)> onEvent;
};

struct EventJournal {
    std::vector<AppletEvent> events;
    int released = 0;
};

struct RecordingApplet : Counted<RecordingApplet, IApplet> {
    IApplet face;
    uint32_t references = 1;
    XRTClsId cls = 0;
    std::shared_ptr<EventJournal> journal;
    std::shared_ptr<AppletScript> script;
    ~RecordingApplet() { ++journal->released; }

    static XRTBool handle(IApplet *p, uint16_t evt, uint16_t w, XRTDWord dw) {
        RecordingApplet &a = *self(p);
        AppletEvent e{a.cls, evt, w, {}};
        if (evt == EVT_APP_START) {
            const auto *start = reinterpret_cast<const XRTAppStart *>(dw);
            e.args = start && start->args ? start->args : "<null>";
        }
        a.journal->events.push_back(e);
        auto script = a.script; // the hook may release the applet
        auto journal = a.journal;
        if (script->onEvent) script->onEvent(a.cls, evt, w, dw);
        if (evt == EVT_APP_START) return script->declineStart ? 0 : 1;
        if (evt == EVT_APP_STOP && script->refuseStop) *reinterpret_cast<uint8_t *>(dw) = 0;
        return 1;
    }
};

inline const IAppletVtbl kRecordingAppletTable = {RecordingApplet::addRef, RecordingApplet::release,
                                                  RecordingApplet::handle};

// Registers applet `cls` of built-in module `module` in `registry`; returns its script to tune.
inline std::shared_ptr<AppletScript> registerRecordingApplet(ComponentRegistry &registry, XRTClsId cls,
                                                             const std::string &module,
                                                             std::shared_ptr<EventJournal> journal) {
    auto script = std::make_shared<AppletScript>();
    registry.addApplet(cls, "recording", module, [cls, journal, script](const ComponentContext &, void **out) {
        auto *a = new RecordingApplet;
        a->face.pvt = &kRecordingAppletTable;
        a->cls = cls;
        a->journal = journal;
        a->script = script;
        *out = &a->face;
        return XRT_SUCCESS;
    });
    return script;
}

} // namespace moss::testing
