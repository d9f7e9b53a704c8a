// Lookup of class-information records in the module information files.
#include "newkind/ClassRecords.h"
#include "core/ObjectBase.h"

#include <cstring>

namespace moss::newkind {

// Looks in the module that declares `cls` first, so its own record wins over a record carried by
// any other module. The bytes are returned by value, so the caller owns them apart from the
// catalog.
std::optional<std::vector<uint8_t>> findClassRecord(const ModuleCatalog &catalog, XRTClsId cls) {
    if (const ModuleInfo *home = catalog.declaring(cls)) {
        if (const auto *bytes = home->mif.binary(kClassRecordKind, cls)) return *bytes;
    }
    // Fallback: walks the modules in catalog order, the declaring module included again, and the
    // first record found wins.
    for (const ModuleInfo &m : catalog.modules()) {
        if (const auto *bytes = m.mif.binary(kClassRecordKind, cls)) return *bytes;
    }
    return std::nullopt;
}

namespace {

// Holds the lookup that getClassRecord consults. Reference counting and queryInterface come from
// AtomicCountedObject, with `table` as the function table.
struct RecordInfo : AtomicCountedObject<RecordInfo, IModInfo> {
    static const IModInfoVtbl table;
    explicit RecordInfo(ClassRecordLookup l) : lookup(std::move(l)) {}
    ClassRecordLookup lookup;
};

// Every module query except the class-record one answers XRT_EUNSUPPORTED, so this object gives no
// module IDs, resources or names.
XRTResult getModIds(IModInfo *, XRTModId *, uint32_t, uint32_t *) { return XRT_EUNSUPPORTED; }
XRTResult getModRsc(IModInfo *, XRTModId, uint32_t, uint32_t, uint32_t, void *, uint32_t, uint32_t *) {
    return XRT_EUNSUPPORTED;
}
XRTResult getModName(IModInfo *, XRTModId, char *, uint32_t, uint32_t *) { return XRT_EUNSUPPORTED; }
XRTResult getModFromClass(IModInfo *, XRTClsId, XRTModId *) { return XRT_EUNSUPPORTED; }
XRTResult getModFromName(IModInfo *, const char *, XRTModId *) { return XRT_EUNSUPPORTED; }
// `*outSize` is zeroed first so that every failure reports size 0. A wrong kind, a missing lookup
// or an unknown class all give XRT_ECLASSNOTSUPPORT.
XRTResult getClassRecord(IModInfo *p, uint32_t kind, XRTClsId cls, void *buf, uint32_t bufSize, uint32_t *outSize) {
    if (outSize) *outSize = 0;
    if (kind != kClassRecordKind) return XRT_ECLASSNOTSUPPORT;
    const ClassRecordLookup &lookup = RecordInfo::self(p)->lookup;
    auto record = lookup ? lookup(cls) : std::nullopt;
    if (!record) return XRT_ECLASSNOTSUPPORT;
    // The sized-answer pattern: copy what fits, always report the full size.
    if (buf && bufSize) std::memcpy(buf, record->data(), record->size() < bufSize ? record->size() : bufSize);
    if (outSize) *outSize = static_cast<uint32_t>(record->size());
    return XRT_SUCCESS;
}

// The entries follow IModInfoVtbl's slot order: the three base operations first, then the module
// queries, with the class-record query last.
const IModInfoVtbl RecordInfo::table = {RecordInfo::addRef, RecordInfo::release, RecordInfo::queryInterface,
                                        getModIds,          getModRsc,           getModName,
                                        getModFromClass,    getModFromName,      getClassRecord};

} // namespace

// `info` starts null, so the result is null unless makeObject fills it in; otherwise the caller
// holds its one reference.
IModInfo *makeClassRecordInfo(ClassRecordLookup lookup) {
    IModInfo *info = nullptr;
    makeObject<RecordInfo>(&info, std::move(lookup));
    return info;
}

} // namespace moss::newkind
