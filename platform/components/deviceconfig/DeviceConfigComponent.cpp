// The device configuration component (class XRTCLSID_DEVICECONFIG): items are binary resources of
// type 0x6000 in the built-in module "deviceconfig" (deviceconfig-format.md). Each object reads
// them when it is made.
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <xrt/IDeviceConfig.h>

#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace moss {

namespace {

constexpr uint32_t kItemResourceType = 0x6000;
constexpr const char *kModuleName = "deviceconfig";

// Holds the item bytes keyed by item ID; only makeDeviceConfig fills them, and getItem only reads
// them.
struct DeviceConfig : Counted<DeviceConfig, IDeviceConfig> {
    IDeviceConfig face;
    uint32_t references = 1;
    std::map<uint32_t, std::vector<uint8_t>> items;
};

XRTResult getItem(IDeviceConfig *p, uint32_t item, void *buffer, int32_t size) {
    // A null buffer is refused even for an empty item.
    if (!buffer || size < 0) return XRT_EBADPARM;
    const auto &items = DeviceConfig::self(p)->items;
    auto it = items.find(item);
    // An unknown item ID fails with XRT_EFAILED.
    if (it == items.end()) return XRT_EFAILED;
    // The buffer must hold the whole item: a 6-byte item fails with size 5 and succeeds with 6 or
    // more, copying 6 bytes.
    if (static_cast<size_t>(size) < it->second.size()) return XRT_EBUFFERTOOSMALL;
    if (!it->second.empty()) std::memcpy(buffer, it->second.data(), it->second.size());
    return XRT_SUCCESS;
}

const IDeviceConfigVtbl kTable = {DeviceConfig::addRef, DeviceConfig::release, DeviceConfig::queryInterface, getItem};

XRTResult makeDeviceConfig(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *c = new (std::nothrow) DeviceConfig;
    if (!c) return XRT_ENOMEMORY;
    c->face.pvt = &kTable;
    // Without the module the object has no items, so every getItem fails; resources of other types
    // are skipped, and each kept one is stored under its resource ID.
    if (const ModuleInfo *m = ctx.platform.catalog().byName(kModuleName))
        for (const auto &[key, bytes] : m->mif.binaries)
            if (key.first == kItemResourceType) c->items[key.second] = bytes;
    *out = &c->face;
    return XRT_SUCCESS;
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_DEVICECONFIG, "deviceconfig", makeDeviceConfig);

} // namespace moss
