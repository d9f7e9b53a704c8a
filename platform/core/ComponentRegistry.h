// Platform components by class ID: the table the shell consults when a module asks for an object
// the device provides itself (display, file manager, registry, result log, menus, test agents ...).
//
// A component registers once, at static-initialisation time, with a factory. The factory receives
// a context naming the platform and the module that asks, and hands out a new object (one
// reference owned by the caller) through an out pointer. Nothing throws across a factory: failures
// are result codes.
//
//   static XRTResult makeWidget(const moss::ComponentContext &ctx, void **out) { ... }
//   MOSS_REGISTER_COMPONENT(XRTCLSID_WIDGET, "widget", makeWidget);
//
// Built-in applets (objects with the IApplet table) register with MOSS_REGISTER_APPLET and name the
// module they belong to; that module's directory (device/<module>/) is their "fs:/~/".
#pragma once

#include <xrt/XRTBase.h>

#include <functional>
#include <map>
#include <string>

namespace moss {

class Platform;
class Module;

struct ComponentContext {
    Platform &platform;
    XRTClsId clsId; // the class asked for (one factory may serve several)
    Module *caller; // module whose shell asked; null when the platform itself asks
};

using ComponentFactory = std::function<XRTResult(const ComponentContext &ctx, void **out)>;

enum class ComponentKind { Object, Applet };

struct ComponentEntry {
    XRTClsId clsId = 0;
    std::string name; // short name for listings and diagnostics
    ComponentKind kind = ComponentKind::Object;
    std::string moduleName; // applets: the built-in module they belong to
    ComponentFactory factory;
};

class ComponentRegistry {
public:
    // The process-wide table that MOSS_REGISTER_* fill. Tests may build their own instances.
    static ComponentRegistry &global();

    // Registers a plain component. A second registration of one class ID replaces the first
    // (tests use that to stand in their own doubles); returns true so it can seed a static.
    bool add(XRTClsId clsId, std::string name, ComponentFactory factory);
    // Registers a built-in applet belonging to the built-in module `moduleName`.
    bool addApplet(XRTClsId clsId, std::string name, std::string moduleName, ComponentFactory factory);
    void remove(XRTClsId clsId);

    const ComponentEntry *find(XRTClsId clsId) const;
    const std::map<XRTClsId, ComponentEntry> &entries() const { return entries_; }

private:
    std::map<XRTClsId, ComponentEntry> entries_;
};

} // namespace moss

#ifndef MOSS_CONCAT
#define MOSS_CONCAT_INNER(a, b) a##b
#define MOSS_CONCAT(a, b) MOSS_CONCAT_INNER(a, b)
#endif

#define MOSS_REGISTER_COMPONENT(clsId, name, factory)                                                                  \
    [[maybe_unused]] static const bool MOSS_CONCAT(mossComponentRegistered_, __LINE__) =                               \
        ::moss::ComponentRegistry::global().add((clsId), (name), (factory))

#define MOSS_REGISTER_APPLET(clsId, name, moduleName, factory)                                                         \
    [[maybe_unused]] static const bool MOSS_CONCAT(mossAppletRegistered_, __LINE__) =                                  \
        ::moss::ComponentRegistry::global().addApplet((clsId), (name), (moduleName), (factory))
