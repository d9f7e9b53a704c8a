// Lookup of class-information records in the module information files.
#include "ClassRecords.h"

#include <atomic>
#include <cstring>
#include <new>

namespace moss::newkind {

std::optional<std::vector<uint8_t>> findClassRecord(const ModuleCatalog &catalog, XRTClsId cls) {
    if (const ModuleInfo *home = catalog.declaring(cls)) {
        if (const auto *bytes = home->mif.binary(kClassRecordKind, cls)) return *bytes;
    }
    for (const ModuleInfo &m : catalog.modules()) {
        if (const auto *bytes = m.mif.binary(kClassRecordKind, cls)) return *bytes;
    }
    return std::nullopt;
}

namespace {

struct RecordInfo {
    RecordInfo(const IModInfoVtbl *table, ClassRecordLookup l) : pvt(table), lookup(std::move(l)) {}
    const IModInfoVtbl *pvt;
    std::atomic<int32_t> count{1};
    ClassRecordLookup lookup;
};

RecordInfo *self(IModInfo *p) { return reinterpret_cast<RecordInfo *>(p); }
uint32_t addRef(IModInfo *p) { return static_cast<uint32_t>(++self(p)->count); }
uint32_t release(IModInfo *p) {
    int32_t n = --self(p)->count;
    if (n == 0) delete self(p);
    return static_cast<uint32_t>(n);
}
XRTResult queryInterface(IModInfo *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_BASE) {
        *out = p;
        addRef(p);
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}
XRTResult getModIds(IModInfo *, XRTModId *, uint32_t, uint32_t *) { return XRT_EUNSUPPORTED; }
XRTResult getModRsc(IModInfo *, XRTModId, uint32_t, uint32_t, uint32_t, void *, uint32_t, uint32_t *) {
    return XRT_EUNSUPPORTED;
}
XRTResult getModName(IModInfo *, XRTModId, char *, uint32_t, uint32_t *) { return XRT_EUNSUPPORTED; }
XRTResult getModFromClass(IModInfo *, XRTClsId, XRTModId *) { return XRT_EUNSUPPORTED; }
XRTResult getModFromName(IModInfo *, const char *, XRTModId *) { return XRT_EUNSUPPORTED; }
XRTResult getClassRecord(IModInfo *p, uint32_t kind, XRTClsId cls, void *buf, uint32_t bufSize, uint32_t *outSize) {
    if (outSize) *outSize = 0;
    if (kind != kClassRecordKind) return XRT_ECLASSNOTSUPPORT;
    auto record = self(p)->lookup ? self(p)->lookup(cls) : std::nullopt;
    if (!record) return XRT_ECLASSNOTSUPPORT;
    // The sized-answer pattern: copy what fits, always report the full size.
    if (buf && bufSize) std::memcpy(buf, record->data(), record->size() < bufSize ? record->size() : bufSize);
    if (outSize) *outSize = static_cast<uint32_t>(record->size());
    return XRT_SUCCESS;
}

const IModInfoVtbl kVtbl = {addRef,     release,         queryInterface,  getModIds,     getModRsc,
                            getModName, getModFromClass, getModFromName, getClassRecord};

} // namespace

IModInfo *makeClassRecordInfo(ClassRecordLookup lookup) {
    return reinterpret_cast<IModInfo *>(new (std::nothrow) RecordInfo(&kVtbl, std::move(lookup)));
}

} // namespace moss::newkind
