// The test agent applets.
#include "TestAgent.h"

#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <xrt/IApplet.h>
#include <xrt/IShell.h>
#include <elk/ITestAgent.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <new>
#include <system_error>

namespace moss::testagent {

std::string journalLine(uint64_t ms, XRTClsId agent, uint16_t evt, uint16_t wParam, XRTDWord dwParam,
                        const char *startArgs) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "t=%llu.%03u agent=0x%08X evt=0x%04X w=0x%04X dw=0x%llX",
                  static_cast<unsigned long long>(ms / 1000), static_cast<unsigned>(ms % 1000), agent, evt, wParam,
                  static_cast<unsigned long long>(dwParam));
    std::string line = buf;
    if (startArgs) {
        line += " args=\"";
        for (const char *c = startArgs; *c && line.size() < 1024; ++c) {
            if (*c == '"' || *c == '\\') line += '\\';
            line += (*c == '\n' || *c == '\r') ? ' ' : *c;
        }
        line += '"';
    }
    return line + "\n";
}

std::optional<StartRequest> parseStartRequest(std::string_view args) {
    size_t start = args.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    args.remove_prefix(start);
    size_t end = args.find_first_of(" \t");
    std::string_view word = args.substr(0, end);
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    uint32_t cls = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), cls, base);
    if (ec != std::errc{} || ptr != word.data() + word.size() || cls == 0) return std::nullopt;
    StartRequest request{cls, {}};
    if (end != std::string_view::npos) {
        std::string_view rest = args.substr(end);
        size_t first = rest.find_first_not_of(" \t");
        if (first != std::string_view::npos) request.arguments = std::string(rest.substr(first));
    }
    return request;
}

namespace {

struct Agent : Counted<Agent, IApplet> {
    IApplet face;
    uint32_t references = 1;
    Platform *platform;
    XRTClsId clsId;
    std::filesystem::path directory;
    XRTClsId served = 0; // the ELK applet last brought back

    void journal(uint16_t evt, uint16_t w, XRTDWord dw, const char *args) {
        std::string line = journalLine(platform->loop().now(), clsId, evt, w, dw, args);
        // Journalling is the agent's own business: it does not use up the device's space, but like
        // every write for the device it never follows a link out of it.
        std::string why;
        auto file = platform->files().resolveForWrite("events.log", &directory, DeviceFiles::Writer::Platform, &why);
        if (!file) {
            platform->diagnostic("test agent: cannot write its journal: " + why);
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(directory, ec);
        std::ofstream(*file, std::ios::app) << line;
    }

    // Where a delegate event goes: the applet last brought back, or else the topmost other applet
    // that runs (an applet that is about to step aside has not done so yet when the agent is
    // started for an event that came quickly).
    XRTClsId deliveryTarget() {
        AppletManager &applets = platform->applets();
        if (served && applets.isRunning(served)) return served;
        for (XRTClsId cls : applets.running()) {
            if (cls != XRTCLSID_TESTAGENT && cls != XRTCLSID_USERTESTAGENT) return served = cls;
        }
        return 0;
    }

    void start(const char *args) {
        AppletManager &applets = platform->applets();
        if (auto request = args ? parseStartRequest(args) : std::nullopt) {
            std::string error;
            if (!platform->startApplet(request->clsId,
                                       request->arguments.empty() ? nullptr : request->arguments.c_str(), error)) {
                platform->diagnostic("test agent: " + error);
            }
        } else {
            for (XRTClsId cls : applets.backgrounded()) {
                if (cls == clsId) continue;
                applets.bringBack(cls);
                served = cls;
            }
        }
        // It never keeps the screen. Queued behind the starts above, so what it started comes to
        // the top first; with nothing started, the applet it was started over is resumed.
        applets.sendToBackground(clsId);
    }
};

XRTBool HandleEvent(IApplet *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam) {
    Agent *a = Agent::self(self);
    const XRTAppStart *startRecord = evt == EVT_APP_START ? reinterpret_cast<const XRTAppStart *>(dwParam) : nullptr;
    const char *args = startRecord ? startRecord->args : nullptr;
    a->journal(evt, wParam, dwParam, evt == EVT_APP_START ? (args ? args : "") : nullptr);
    if (evt == EVT_APP_START) {
        a->start(args);
    } else if (isDelegateEvent(evt)) {
        if (XRTClsId target = a->deliveryTarget())
            a->platform->applets().post(XRT_POST_ASYNC, target, evt, wParam, dwParam);
    }
    return 1;
}

const IAppletVtbl kTable = {Agent::addRef, Agent::release, HandleEvent};

XRTResult makeAgent(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *a = new (std::nothrow) Agent;
    if (!a) return XRT_ENOMEMORY;
    a->face.pvt = &kTable;
    a->platform = &ctx.platform;
    a->clsId = ctx.clsId;
    if (Module *m = ctx.platform.moduleDeclaring(ctx.clsId)) {
        a->directory = m->directory();
    } else {
        a->directory = ctx.platform.files().root() / "testagent";
    }
    *out = &a->face;
    return XRT_SUCCESS;
}

} // namespace

MOSS_REGISTER_APPLET(XRTCLSID_TESTAGENT, "TestAgent", "testagent", makeAgent);
MOSS_REGISTER_APPLET(XRTCLSID_USERTESTAGENT, "UserTestAgent", "testagent", makeAgent);

} // namespace moss::testagent
