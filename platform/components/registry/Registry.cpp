// The registry component (class XRTCLSID_REGISTRY): the named entries that the device's module
// information files publish ("registry" statements), in module order, then file order. Each object
// holds a snapshot taken when it was created, so a walk is never disturbed by a restart.
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <xrt/IRegistry.h>

#include <vector>

namespace moss {

namespace {

struct Registry : CountedObject<Registry, IRegistry> {
    static const IRegistryVtbl table;
    explicit Registry(std::vector<RegistryEntry> snapshot) : entries(std::move(snapshot)) {}
    std::vector<RegistryEntry> entries;
};

XRTResult enumerate(IRegistry *p, XRTRegistryEnumFn fn, void *context) {
    if (!fn) return XRT_EBADPARM;
    // A copy: the callback may release the registry.
    std::vector<RegistryEntry> entries = Registry::self(p)->entries;
    for (const RegistryEntry &e : entries) {
        XRTRegistryEntry view{e.name.c_str(), e.clsId, e.value.c_str()};
        if (!fn(context, &view)) break;
    }
    return XRT_SUCCESS;
}

XRTResult find(IRegistry *p, const char *name, XRTClsId *out) {
    if (!name || !out) return XRT_EBADPARM;
    for (const RegistryEntry &e : Registry::self(p)->entries)
        if (e.name == name) {
            *out = e.clsId;
            return XRT_SUCCESS;
        }
    *out = 0;
    return XRT_EFAILED;
}

uint32_t count(IRegistry *p) { return static_cast<uint32_t>(Registry::self(p)->entries.size()); }

const IRegistryVtbl Registry::table = {
    Registry::addRef, Registry::release, Registry::queryInterface, enumerate, find, count};

XRTResult makeRegistry(const ComponentContext &ctx, void **out) {
    return makeObject<Registry>(out, ctx.platform.catalog().registryEntries());
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_REGISTRY, "registry", makeRegistry);

} // namespace moss
