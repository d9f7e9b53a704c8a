// The IShell function table every module's shell shares (see ShellObject.h). Each operation finds
// the platform and the calling module through the shell object it was called on.
#include "core/ShellObject.h"

#include "core/MifParser.h"
#include "core/Platform.h"

#include <algorithm>
#include <cstring>

namespace moss {

namespace {

// The cast holds because `base` is the first member of ShellObject, so a module's IShell pointer
// is the ShellObject's address.
ShellObject &self(IShell *shell) { return *reinterpret_cast<ShellObject *>(shell); }

uint32_t shellAddRef(IShell *shell) { return ++self(shell).references; }

// The platform owns every shell; a module releasing its last reference does not free it.
uint32_t shellRelease(IShell *shell) {
    ShellObject &s = self(shell);
    // The count stops at zero and the object is never freed here; the platform owns it.
    if (s.references > 0) --s.references;
    return s.references;
}

XRTResult shellCreateInstance(IShell *shell, XRTClsId cls, void **out) {
    ShellObject &s = self(shell);
    // Passes the calling module so the platform knows who created the instance.
    return s.platform->createInstance(cls, s.module, out);
}

XRTBool shellLookupClass(IShell *shell, XRTClsId cls, XRTClassInfo *out) {
    ShellObject &s = self(shell);
    Module *module = nullptr;
    // The information record describes applets; other classes are not looked up here.
    if (!s.platform->isApplet(cls, &module)) return 0;
    if (out) {
        // Zeroing first keeps moduleName terminated, since strncpy copies at most its size less
        // one.
        std::memset(out, 0, sizeof *out);
        out->clsId = cls;
        out->kind = 1;
        if (module) std::strncpy(out->moduleName, module->name().c_str(), sizeof out->moduleName - 1);
    }
    return 1;
}

XRTResult shellStartApplet(IShell *shell, XRTClsId cls, const char *args) {
    ShellObject &s = self(shell);
    // Non-applet classes are refused; for applets the start itself is not awaited and success is
    // returned at once.
    if (!s.platform->isApplet(cls)) return XRT_ECLASSNOTSUPPORT;
    s.platform->applets().start(cls, args);
    return XRT_SUCCESS;
}

XRTResult shellCloseApplet(IShell *shell, int all) {
    ShellObject &s = self(shell);
    // Closes on behalf of the calling module; a nonzero `all` is passed on as true.
    return s.platform->applets().close(s.module, all != 0);
}

XRTBool shellPostEvent(IShell *shell, uint32_t flags, XRTClsId cls, uint16_t evt, uint16_t wParam, XRTDWord dwParam) {
    return self(shell).platform->applets().post(flags, cls, evt, wParam, dwParam) ? 1 : 0;
}

XRTResult shellSetTimer(IShell *shell, int32_t ms, XRTTimerFn fn, void *context) {
    ShellObject &s = self(shell);
    // The timer is charged to the calling module, which becomes its owner in ShellTimers.
    return s.platform->shellTimers().setTimer(s.module, ms, fn, context);
}

XRTResult shellCancelTimer(IShell *shell, XRTTimerFn fn, void *context) {
    // No module is given, so a matching (fn, context) pair is cancelled whichever module set it.
    return self(shell).platform->shellTimers().cancelTimer(fn, context);
}

void shellScheduleCallback(IShell *shell, XRTCallback *record) {
    ShellObject &s = self(shell);
    s.platform->shellTimers().schedule(s.module, record);
}

XRTClsId shellActiveApplet(IShell *shell) { return self(shell).platform->applets().active(); }

XRTClsId shellGetHandler(IShell *shell, uint32_t type, const char *key) {
    if (!key) return 0;
    return self(shell).platform->catalog().handler(type, key);
}

void shellGetDeviceInfo(IShell *shell, XRTDeviceInfo *out) {
    if (!out) return;
    Platform &p = *self(shell).platform;
    std::memset(out, 0, sizeof *out);
    out->cxScreen = static_cast<uint16_t>(p.screen().width());
    out->cyScreen = static_cast<uint16_t>(p.screen().height());
    out->colorDepth = 16;
    // The menu row is the font height plus 4: with the 9-pixel cell that makes a 13-pixel menu
    // rect across the screen.
    int row = p.screen().fontHeight(0) + 4;
    out->menuRect = XRTRect{0, 0, static_cast<int16_t>(p.screen().width()), static_cast<int16_t>(row)};
    out->memory = 16u * 1024u * 1024u;
    out->platformId = 0x4D4F5353; // "MOSS"
}

int shellLoadResString(IShell *shell, const char *resFile, uint16_t id, XRTWChar *buf, int bufBytes) {
    ShellObject &s = self(shell);
    const std::u16string *text = nullptr;
    // Holds the parsed file for the rest of the call, because `text` may point into it.
    std::optional<ResourceFile> parsed;
    // A null file name means the calling module's own resources; the platform's own shell has none
    // and gets -1.
    if (!resFile) {
        if (!s.module) return -1;
        text = s.module->info().mif.string(id);
    } else {
        // A relative name is resolved against the calling module's directory when there is one.
        const std::filesystem::path *dir = s.module ? &s.module->directory() : nullptr;
        auto path = s.platform->files().resolve(resFile, dir);
        if (!path) return -1;
        ParseError error;
        parsed = parseResourceFile(*path, error);
        if (!parsed) {
            // A missing file is an ordinary "absent"; a broken one deserves a note.
            std::error_code ec;
            if (std::filesystem::exists(*path, ec)) s.platform->diagnostic(error.message);
            return -1;
        }
        text = parsed->string(id);
    }
    // An absent string and an unusable buffer both return 0, the same as an empty string.
    if (!text) return 0;
    if (!buf || bufBytes < static_cast<int>(sizeof(XRTWChar))) return 0;
    // One character is kept for the terminator: a buffer holding 5 characters gives room 4, so a
    // 10-character string is cut to 4 and 4 is returned.
    size_t room = static_cast<size_t>(bufBytes) / sizeof(XRTWChar) - 1;
    size_t n = std::min(room, text->size());
    std::memcpy(buf, text->data(), n * sizeof(XRTWChar));
    buf[n] = 0;
    return static_cast<int>(n);
}

// Positional initialisation: the order here must match the function order of IShellVtbl.
const IShellVtbl kShellTable = {
    shellAddRef,       shellRelease,    shellCreateInstance, shellLookupClass,   shellStartApplet,
    shellCloseApplet,  shellPostEvent,  shellSetTimer,       shellCancelTimer,   shellScheduleCallback,
    shellActiveApplet, shellGetHandler, shellGetDeviceInfo,  shellLoadResString,
};

} // namespace

// The count starts at 1 for the holder it is handed to.
void initShellObject(ShellObject &shell, Platform &platform, Module *module) {
    shell.base.pvt = &kShellTable;
    shell.platform = &platform;
    shell.module = module;
    shell.references = 1;
}

} // namespace moss
