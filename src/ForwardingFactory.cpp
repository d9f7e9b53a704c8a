// The forwarding factory: serves a class by creating the object its class-information record
// names, in this process through the request's local creator or in another process through the
// platform's remote creator, as the placement service decides.
#include <mod/ForwardingFactory.h>
#include <mod/ModString.h>
#include <xrt/IModInfo.h>

namespace {

constexpr uint32_t kFullRecordBytes = 20;
constexpr uint32_t kShortRecordBytes = 12;

// Reads the record for `cls` from the module information component.
XRTResult queryClassRecord(HostEnvironment *env, XRTClsId cls, ModClassRecord *record)
{
    IModInfo *info = nullptr;
    XRTResult result = HostEnvironment_CreateInstance(env, XRTCLSID_ModInfo, &info);
    if (result == XRT_SUCCESS && !info) result = XRT_EFAILED;
    if (result != XRT_SUCCESS) return result;
    uint32_t answer[kFullRecordBytes / 4] = {};
    uint32_t length = 0;
    result = IMODINFO_GetClassRecord(info, MOD_CLASSRECORD_KIND, cls, answer, kFullRecordBytes, &length);
    IMODINFO_Release(info);
    if (result != XRT_SUCCESS) return result;
    return ModClassRecord_Read(answer, length, cls, record);
}

// 1 when the placement service says the class lives elsewhere; a service that cannot be had or
// cannot answer leaves the class in this process.
int32_t placedRemotely(HostEnvironment *env, uint32_t placementWord)
{
    Placement *placement = nullptr;
    if (HostEnvironment_CreateInstance(env, XRTCLSID_PLACEMENT, &placement) != XRT_SUCCESS || !placement) return 0;
    int32_t isRemote = 0;
    XRTResult result = placement->pvt->Check(placement, placementWord, &isRemote);
    IBASE_Release(placement);
    return result == XRT_SUCCESS && isRemote == 1;
}

XRTResult createRemotely(HostEnvironment *env, const ModClassRecord &record, IBase *requestContext,
                         ObjectHolder **holder)
{
    RemoteCreator *creator = nullptr;
    XRTResult result = HostEnvironment_CreateInstance(env, XRTCLSID_REMOTECREATOR, &creator);
    if (result == XRT_SUCCESS && !creator) result = XRT_EFAILED;
    if (result != XRT_SUCCESS) return result;
    result = creator->pvt->Create(creator, record.targetCls, record.resultIid, requestContext, holder);
    IBASE_Release(creator);
    return result;
}

} // namespace

extern "C" {

XRTResult ModClassRecord_Read(const void *answer, uint32_t length, XRTClsId cls, ModClassRecord *record)
{
    if (!answer || !record) return XRT_EBADPARM;
    *record = ModClassRecord{};
    if (length == kFullRecordBytes) {
        mod_layout_copy(record, answer, "LLLLL", MOD_LAYOUT_SAME_ORDER);
    } else if (length == kShortRecordBytes) {
        mod_layout_copy(record, answer, "LLL", MOD_LAYOUT_SAME_ORDER);
        record->targetCls = cls;
        record->resultIid = XRTIID_BASE;
    } else {
        return XRT_EBADRECORD;
    }
    return record->flags != 0 ? XRT_SUCCESS : XRT_EBADRECORD;
}

XRTResult ModForwardingFactory(HostEnvironment *env, XRTClsId cls, IBase *requestContext, void **out)
{
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    if (!env || !requestContext) return XRT_EBADPARM;

    LocalCreator *local = nullptr;
    XRTResult result = IBASE_QueryInterface(requestContext, XRTIID_LocalCreator, reinterpret_cast<void **>(&local));
    if (result == XRT_SUCCESS && !local) result = XRT_EFAILED;
    if (result != XRT_SUCCESS) return result;

    ModClassRecord record{};
    result = queryClassRecord(env, cls, &record);
    if (result == XRT_SUCCESS) {
        ObjectHolder *holder = nullptr;
        if (placedRemotely(env, record.placement)) {
            result = createRemotely(env, record, requestContext, &holder);
        } else {
            result = local->pvt->Create(local, cls, record.resultIid, &holder);
        }
        if (result == XRT_SUCCESS && !holder) result = XRT_EFAILED;
        if (result == XRT_SUCCESS) result = holder->pvt->GetObject(holder, record.resultIid, out);
        XRT_RELEASEIF(holder);
    }
    IBASE_Release(local);
    return result;
}

} // extern "C"
