// The component-test harness as a platform component (XRTCLSID_RDXHARNESS): a harness object a
// caller may hand to a test module's setup to drive it by hand. `mossim rdx` drives whole runs.
#include "HarnessObject.h"

#include "core/ComponentRegistry.h"
#include "core/Platform.h"

namespace moss {

namespace {

XRTResult makeHarness(const ComponentContext &, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = rdx::newHarnessObject(std::make_shared<rdx::HarnessState>());
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_RDXHARNESS, "component-test harness", makeHarness);

} // namespace moss
