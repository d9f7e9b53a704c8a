// The class-ID table of platform components (see ComponentRegistry.h).
#include "core/ComponentRegistry.h"

namespace moss {

ComponentRegistry &ComponentRegistry::global() {
    // Function-local so registrations from other translation units' static initialisers always
    // find it constructed.
    static ComponentRegistry registry;
    return registry;
}

bool ComponentRegistry::add(XRTClsId clsId, std::string name, ComponentFactory factory) {
    entries_[clsId] = ComponentEntry{clsId, std::move(name), ComponentKind::Object, {}, std::move(factory)};
    return true;
}

bool ComponentRegistry::addApplet(XRTClsId clsId, std::string name, std::string moduleName, ComponentFactory factory) {
    entries_[clsId] =
        ComponentEntry{clsId, std::move(name), ComponentKind::Applet, std::move(moduleName), std::move(factory)};
    return true;
}

void ComponentRegistry::remove(XRTClsId clsId) { entries_.erase(clsId); }

const ComponentEntry *ComponentRegistry::find(XRTClsId clsId) const {
    auto it = entries_.find(clsId);
    return it == entries_.end() ? nullptr : &it->second;
}

} // namespace moss
