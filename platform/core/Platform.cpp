// The simulated device (see Platform.h).
#include "core/Platform.h"

#include "core/HelperTable.h"

#include <cstdio>

namespace moss {

namespace {
// Set by the constructor and restored by the destructor. It is what Platform::active() answers to
// the helper functions, which have no platform argument of their own.
Platform *g_active = nullptr;

// Formats the ID as "0x" plus eight upper-case hex digits, so 0x0F000003 becomes "0x0F000003". The
// ten characters plus the terminator fit in the 16-byte buffer.
std::string hexId(XRTClsId cls) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", cls);
    return text;
}
} // namespace

Platform *Platform::active() { return g_active; }

// Members initialise in declaration order, so options_ is already moved in when components_,
// clock_ and the rest read it. loop_ is declared after clock_ and is built on it.
Platform::Platform(PlatformOptions options)
    : options_(std::move(options)),
      components_(options_.components ? options_.components : &ComponentRegistry::global()), clock_(options_.realtime),
      loop_(clock_), files_(options_.deviceDir), screen_(options_.screenWidth, options_.screenHeight),
      shellTimers_(*this), applets_(*this), trace_(options_.traceToStderr), random_(options_.randomSeed),
      startTime_(options_.startTime ? *options_.startTime : std::time(nullptr)) {
    // Remembering the platform that was active lets one platform be built while another lives. The
    // destructor hands control back to it.
    previousActive_ = g_active;
    g_active = this;
    if (options_.failAllocation) heap_.failAllocation(*options_.failAllocation, options_.failMode);
    files_.setFreeSpace(options_.freeSpace);
    // The lookup reads catalog_, which only boot fills, so before boot every class ID resolves to
    // nullopt.
    files_.setClassDirectoryLookup([this](XRTClsId cls) -> std::optional<std::filesystem::path> {
        if (const ModuleInfo *m = catalog_.declaring(cls)) return m->directory;
        return std::nullopt;
    });
    // Heap problems are prefixed with the name of the module whose code runs now, as a test
    // expects with "leaky: free of". They are prefixed with "platform" when no module runs.
    heap_.setProblemSink([this](const std::string &message) {
        std::string who = currentModule_ ? currentModule_->name() : std::string("platform");
        diagnostic(who + ": " + message);
    });
}

// shutdown ignores a second call, so an explicit shutdown before destruction is harmless. The
// previous platform is restored only if no later one replaced this as active.
Platform::~Platform() {
    shutdown();
    if (g_active == this) g_active = previousActive_;
}

const XRTHelpers *Platform::helpers() const { return helperTable(); }

// Modules are rebuilt even when the scan reports errors, so modules from valid files stay usable.
// The scan's result is still returned.
bool Platform::boot(std::vector<std::string> &errors) {
    bool ok = catalog_.scan(files_.root(), *components_, errors);
    rebuildModules();
    return ok;
}

// Clearing destroys every Module object. restart unloads them first, before calling boot.
void Platform::rebuildModules() {
    modules_.clear();
    for (const ModuleInfo &info : catalog_.modules()) modules_.push_back(std::make_unique<Module>(*this, info));
}

Module *Platform::module(const std::string &name) {
    for (auto &m : modules_)
        if (m->name() == name) return m.get();
    return nullptr;
}

Module *Platform::moduleById(uint32_t id) {
    for (auto &m : modules_)
        if (m->id() == id) return m.get();
    return nullptr;
}

// This is a linear scan, and the first declaring module wins. The catalog reports a class declared
// twice as a boot error.
Module *Platform::moduleDeclaring(XRTClsId cls) {
    for (auto &m : modules_)
        if (m->info().declares(cls)) return m.get();
    return nullptr;
}

// A module that declares any applet uses its own folder. A service module uses the active applet's
// module folder, and falls back to its own folder when no applet runs or the active class has no
// declaring module.
std::filesystem::path Platform::applicationDirectory(const Module &caller) {
    for (const DeclaredClass &c : caller.info().mif.classes)
        if (c.kind == ClassKind::Applet) return caller.directory();
    const XRTClsId active = applets_.active();
    if (const ModuleInfo *app = active ? catalog_.declaring(active) : nullptr) return app->directory;
    return caller.directory();
}

std::vector<Module *> Platform::modules() {
    std::vector<Module *> out;
    for (auto &m : modules_) out.push_back(m.get());
    return out;
}

// *out is cleared before any lookup, so every failure path leaves it null. A module's own
// declaration takes precedence over a platform component with the same ID.
XRTResult Platform::createInstance(XRTClsId cls, Module *caller, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    if (Module *m = moduleDeclaring(cls)) return m->createInstance(cls, caller, out);
    if (const ComponentEntry *entry = components_->find(cls)) {
        // A built-in applet goes through its home module so that the module's instance path is
        // used. If no module has that name, the component factory serves it directly.
        if (entry->kind == ComponentKind::Applet) {
            // Built-in applets live in their module (declared by a .mif or added by the catalog).
            if (Module *home = module(entry->moduleName)) return home->createInstance(cls, caller, out);
        }
        return entry->factory(ComponentContext{*this, cls, caller}, out);
    }
    return XRT_ECLASSNOTSUPPORT;
}

// c cannot be null here because moduleDeclaring only returns a module that declares cls. On the
// component path, m stays null when no module carries the entry's module name.
bool Platform::isApplet(XRTClsId cls, Module **moduleOut) {
    Module *m = moduleDeclaring(cls);
    if (m) {
        const DeclaredClass *c = m->info().declares(cls);
        if (c->kind != ClassKind::Applet) return false;
    } else {
        const ComponentEntry *entry = components_->find(cls);
        if (!entry || entry->kind != ComponentKind::Applet) return false;
        m = module(entry->moduleName);
    }
    if (moduleOut) *moduleOut = m;
    return true;
}

bool Platform::startApplet(XRTClsId cls, const char *args, std::string &error) {
    Module *m = nullptr;
    if (!isApplet(cls, &m)) {
        // Tells a declared non-applet class apart from an ID nobody declares, as in "class
        // 0x0F000003 is not an applet".
        error = moduleDeclaring(cls) ? "class " + hexId(cls) + " is not an applet" : "unknown class ID " + hexId(cls);
        return false;
    }
    // A component applet without a home module has nothing to load.
    if (m && !m->load(error)) return false;
    applets_.start(cls, args);
    return true;
}

EventLoop::RunEnd Platform::runUntilIdle(std::optional<uint64_t> limitMs) { return loop_.run({}, limitMs); }

// Applets close first, then queued loop work and shell timers are dropped. This leaves nothing
// queued to call into a module after it is unloaded, when leaks are reported.
void Platform::unloadModules() {
    applets_.closeAllNow();
    loop_.clear();
    shellTimers_.clear();
    for (auto &m : modules_) m->unload();
}

bool Platform::restart(std::vector<std::string> &errors) {
    // Device states hear of the restart while applets and modules are still alive, so they can end
    // running work first.
    for (auto &[type, state] : deviceStates_) state->deviceRestarting();
    unloadModules();
    screen_.reset();
    return boot(errors);
}

// Device states are cleared only after every module has unloaded.
void Platform::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    unloadModules();
    modules_.clear();
    deviceStates_.clear();
}

void Platform::diagnostic(const std::string &message) {
    if (diagnosticSink_)
        diagnosticSink_(message);
    else
        std::fprintf(stderr, "mossim: %s\n", message.c_str());
}

// Two origins of 1 block/24 bytes and 1 block/5 bytes give "module leaky leaked 2 block(s), 29
// byte(s):". One indented line per origin follows, and then the report is kept.
void Platform::recordLeaks(LeakReport report) {
    size_t blocks = 0, bytes = 0;
    for (const auto &o : report.origins) {
        blocks += o.blocks;
        bytes += o.bytes;
    }
    diagnostic("module " + report.module + " leaked " + std::to_string(blocks) + " block(s), " + std::to_string(bytes) +
               " byte(s):");
    for (const auto &o : report.origins)
        diagnostic("  " + o.origin + ": " + std::to_string(o.blocks) + " block(s), " + std::to_string(o.bytes) +
                   " byte(s)");
    leakReports_.push_back(std::move(report));
}

// Integer division drops partial seconds, so a clock at 1999 ms adds just 1 second to the start
// time.
std::time_t Platform::deviceTime() const { return startTime_ + static_cast<std::time_t>(clock_.nowMs() / 1000); }

} // namespace moss
