// One module at run time (see Module.h).
#include "core/Module.h"

#include "core/Platform.h"

namespace moss {

Module::Module(Platform &platform, const ModuleInfo &info) : platform_(platform), info_(info) {
    initShellObject(shell_, platform, this);
}

Module::~Module() { unload(); }

bool Module::load(std::string &error) {
    if (binding_) return true;
    const ModuleLoader *loader = ModuleKinds::global().find(info_.kind);
    if (!loader) {
        error = "module " + info_.name + ": unknown kind '" + info_.kind + "'";
        return false;
    }
    binding_ = (*loader)(platform_, *this, error);
    // An entry that failed may still have allocated.
    if (!binding_) releaseLeaks();
    return binding_ != nullptr;
}

XRTResult Module::createInstance(XRTClsId cls, Module *caller, void **out) {
    std::string error;
    if (!load(error)) {
        platform_.diagnostic(error);
        return XRT_EFAILED;
    }
    return binding_->createInstance(cls, caller, out);
}

void Module::unload() {
    if (!binding_) return;
    binding_.reset();
    releaseLeaks();
}

void Module::releaseLeaks() {
    // What is left is leaked: report it by origin, then give the memory back.
    LeakReport report{info_.name, platform_.heap().summarize(this)};
    if (!report.origins.empty()) platform_.recordLeaks(std::move(report));
    platform_.heap().releaseAll(this);
}

} // namespace moss
