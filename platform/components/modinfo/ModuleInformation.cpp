// The module information component (class XRTCLSID_ModInfo): what the device's module information
// files say about the installed modules, by module ID (the catalog's IDs, 1 to n in name order).
//
// Sized answers follow one pattern: the full size always goes to *outSize; without a buffer (or
// with size 0) nothing is copied; with one, what fits is copied, and a text that is cut stays
// terminated.
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"
#include "core/WideText.h"

#include <xrt/IModInfo.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

namespace moss::modinfo {
namespace {

struct ModInfo : CountedObject<ModInfo, IModInfo> {
    static const IModInfoVtbl table;
    explicit ModInfo(Platform &p) : platform(&p) {}
    Platform *platform;
};

const ModuleCatalog &catalogOf(IModInfo *p) { return ModInfo::self(p)->platform->catalog(); }

// Copies `bytes` by the sized-answer pattern. `terminator` is the size of the text's terminating
// unit (0 for binary data), kept in place when the copy is cut.
void answer(const std::vector<uint8_t> &bytes, size_t terminator, void *buf, uint32_t bufSize, uint32_t *outSize) {
    if (outSize) *outSize = static_cast<uint32_t>(bytes.size());
    if (!buf || bufSize == 0) return;
    size_t n = std::min<size_t>(bytes.size(), bufSize);
    if (terminator && n < bytes.size()) {
        n = n / terminator * terminator; // whole units only
        if (n < terminator) return;      // no room even for the terminator
        std::memcpy(buf, bytes.data(), n - terminator);
        std::memset(static_cast<uint8_t *>(buf) + n - terminator, 0, terminator);
        return;
    }
    std::memcpy(buf, bytes.data(), n);
}

XRTResult GetModIds(IModInfo *self, XRTModId *ids, uint32_t count, uint32_t *outCount) {
    const auto &modules = catalogOf(self).modules();
    if (!ids) {
        if (!outCount) return XRT_ENOOUTPTR;
        *outCount = static_cast<uint32_t>(modules.size());
        return XRT_SUCCESS;
    }
    uint32_t written = 0;
    for (const ModuleInfo &m : modules) {
        if (written == count) break;
        ids[written++] = m.id;
    }
    if (outCount) *outCount = written;
    return XRT_SUCCESS;
}

XRTResult GetModRsc(IModInfo *self, XRTModId mod, uint32_t type, uint32_t id, uint32_t asText, void *buf,
                    uint32_t bufSize, uint32_t *outSize) {
    const ModuleInfo *m = catalogOf(self).byId(mod);
    if (!m) return XRT_EFAILED;
    if (type == XRT_RT_STRING) {
        const std::u16string *s = id <= 0xFFFF ? m->mif.string(static_cast<uint16_t>(id)) : nullptr;
        if (!s) return XRT_ENORESOURCE;
        std::vector<uint8_t> bytes;
        if (asText) {
            std::string narrow = utf16ToUtf8(*s);
            bytes.assign(narrow.begin(), narrow.end());
            bytes.push_back(0);
            answer(bytes, 1, buf, bufSize, outSize);
        } else {
            bytes.resize((s->size() + 1) * sizeof(char16_t), 0);
            std::memcpy(bytes.data(), s->data(), s->size() * sizeof(char16_t));
            answer(bytes, sizeof(char16_t), buf, bufSize, outSize);
        }
        return XRT_SUCCESS;
    }
    const std::vector<uint8_t> *bytes = m->mif.binary(type, id);
    if (!bytes) return XRT_ENORESOURCE;
    answer(*bytes, 0, buf, bufSize, outSize);
    return XRT_SUCCESS;
}

XRTResult GetModName(IModInfo *self, XRTModId mod, char *buf, uint32_t bufSize, uint32_t *outSize) {
    const ModuleInfo *m = catalogOf(self).byId(mod);
    if (!m) return XRT_EFAILED;
    std::vector<uint8_t> bytes(m->name.begin(), m->name.end());
    bytes.push_back(0);
    answer(bytes, 1, buf, bufSize, outSize);
    return XRT_SUCCESS;
}

XRTResult GetModFromClass(IModInfo *self, XRTClsId cls, XRTModId *out) {
    if (!out) return XRT_ENOOUTPTR;
    const ModuleInfo *m = catalogOf(self).declaring(cls);
    if (!m) return XRT_EFAILED;
    *out = m->id;
    return XRT_SUCCESS;
}

XRTResult GetModFromName(IModInfo *self, const char *name, XRTModId *out) {
    if (!out) return XRT_ENOOUTPTR;
    if (!name) return XRT_EBADPARM;
    for (const ModuleInfo &m : catalogOf(self).modules()) {
        if (strcasecmp(m.name.c_str(), name) == 0) {
            *out = m.id;
            return XRT_SUCCESS;
        }
    }
    return XRT_EFAILED;
}

// The record a module information file gives for the class (a "binary 0x0102C306 <class>"
// statement), from the declaring module first; else, for a class the device serves, the record
// of a class that lives in the caller's process.
XRTResult GetClassRecord(IModInfo *self, uint32_t kind, XRTClsId cls, void *buf, uint32_t bufSize, uint32_t *outSize) {
    if (kind != XRT_CLASSRECORD_INFO) return XRT_EBADPARM;
    ModInfo *info = ModInfo::self(self);
    const ModuleCatalog &catalog = info->platform->catalog();
    const std::vector<uint8_t> *record = nullptr;
    if (const ModuleInfo *home = catalog.declaring(cls)) record = home->mif.binary(kind, cls);
    for (size_t i = 0; !record && i < catalog.modules().size(); ++i)
        record = catalog.modules()[i].mif.binary(kind, cls);
    if (record) {
        answer(*record, 0, buf, bufSize, outSize);
        return XRT_SUCCESS;
    }
    if (!catalog.declaring(cls) && !info->platform->components().find(cls)) return XRT_ECLASSNOTSUPPORT;
    const uint32_t words[5] = {1, 0, 0, cls, XRTIID_BASE};
    std::vector<uint8_t> bytes(sizeof words);
    for (size_t w = 0; w < 5; ++w) {
        for (size_t b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    }
    answer(bytes, 0, buf, bufSize, outSize);
    return XRT_SUCCESS;
}

const IModInfoVtbl ModInfo::table = {
    ModInfo::addRef, ModInfo::release, ModInfo::queryInterface, GetModIds,      GetModRsc,
    GetModName,      GetModFromClass,  GetModFromName,          GetClassRecord,
};

XRTResult makeModInfo(const ComponentContext &ctx, void **out) { return makeObject<ModInfo>(out, ctx.platform); }

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_ModInfo, "module information", makeModInfo);

} // namespace moss::modinfo
