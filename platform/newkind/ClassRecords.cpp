// Lookup of class-information records in the module information files.
#include "ClassRecords.h"
#include "core/ObjectBase.h"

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

struct RecordInfo : AtomicCounted<RecordInfo, IModInfo> {
    RecordInfo(const IModInfoVtbl *table, ClassRecordLookup l) : pvt(table), lookup(std::move(l)) {}
    const IModInfoVtbl *pvt;
    std::atomic<uint32_t> references{1};
    ClassRecordLookup lookup;
};

RecordInfo *self(IModInfo *p) { return reinterpret_cast<RecordInfo *>(p); }
constexpr auto addRef = &RecordInfo::addRef;
constexpr auto release = &RecordInfo::release;
constexpr auto queryInterface = &RecordInfo::queryInterface;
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

const IModInfoVtbl kVtbl = {addRef,     release,         queryInterface, getModIds,     getModRsc,
                            getModName, getModFromClass, getModFromName, getClassRecord};

} // namespace

IModInfo *makeClassRecordInfo(ClassRecordLookup lookup) {
    return reinterpret_cast<IModInfo *>(new (std::nothrow) RecordInfo(&kVtbl, std::move(lookup)));
}

} // namespace moss::newkind
