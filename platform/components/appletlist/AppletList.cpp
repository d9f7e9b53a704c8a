// The running-applet list component (class XRTCLSID_APPLETLIST): a snapshot of the running
// applets' class IDs, the active one first (see include/xrt/IAppletList.h).
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <xrt/IAppletList.h>

#include <vector>

namespace moss {

namespace {

// Holds a copy of the running list taken at creation; applets started or stopped afterwards do not
// change it.
struct AppletList : CountedObject<AppletList, IAppletList> {
    static const IAppletListVtbl table;
    explicit AppletList(std::vector<XRTClsId> running) : classes(std::move(running)) {}
    std::vector<XRTClsId> classes;
};

uint32_t count(IAppletList *p) { return static_cast<uint32_t>(AppletList::self(p)->classes.size()); }

// A null `out` or an index at or beyond the count gives XRT_EBADPARM and leaves `out` untouched.
XRTResult getAt(IAppletList *p, uint32_t index, XRTClsId *out) {
    const auto &classes = AppletList::self(p)->classes;
    if (!out || index >= classes.size()) return XRT_EBADPARM;
    *out = classes[index];
    return XRT_SUCCESS;
}

// The entries must follow the order of the fields of IAppletListVtbl.
const IAppletListVtbl AppletList::table = {AppletList::addRef, AppletList::release, AppletList::queryInterface, count,
                                           getAt};

// The snapshot is taken here, once per created object.
XRTResult makeAppletList(const ComponentContext &ctx, void **out) {
    return makeObject<AppletList>(out, ctx.platform.applets().running());
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_APPLETLIST, "appletlist", makeAppletList);

} // namespace moss
