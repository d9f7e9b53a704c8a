// One loaded newer-kind image: the shared library, its bound imports and its module object.
//
// Loading checks that the library exports exactly IMod_New and ModImage_SymbolFixup, binds the
// imports by name (refusing those it is told to leave unbound), refuses the image when a required
// import stays unbound, and asks IMod_New for the module object.
#pragma once

#include "newkind/ImportServices.h"

#include <mod/IMod.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace moss::newkind {

class ModuleImage {
public:
    // null with a one-line `error` when the image cannot be used.
    static std::unique_ptr<ModuleImage> load(const std::filesystem::path &library, HostEnvironment *env,
                                             const std::set<std::string> &unboundImports, std::string &error);
    ~ModuleImage(); // releases the module object, then unloads the library
    ModuleImage(const ModuleImage &) = delete;
    ModuleImage &operator=(const ModuleImage &) = delete;

    XRTResult createInstance(XRTClsId cls, IBase *requestContext, void **out);
    // Gives up the platform's reference to the module object (before the environment ends).
    void releaseModuleObject();

    IMod *moduleObject() const { return module_; }
    const std::vector<std::string> &refusedImports() const { return refused_; }
    const std::filesystem::path &library() const { return library_; }

private:
    ModuleImage(std::filesystem::path library, void *handle) : library_(std::move(library)), handle_(handle) {}

    std::filesystem::path library_;
    void *handle_;
    IMod *module_ = nullptr;
    std::vector<std::string> refused_;
};

} // namespace moss::newkind
