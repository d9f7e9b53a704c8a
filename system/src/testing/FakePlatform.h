/* A small stand-in for the platform side of the older-kind contract, for the runtime's own tests:
 * a helper table over a recording heap (sizes asked of malloc, origins given to set_alloc_origin,
 * blocks still live, a switch that refuses the next allocation), a shell with a reference count
 * whose display creation can be made to fail, and a module object. Releases and frees are written
 * to one journal so a test can check their order. */
#ifndef XRT_TESTING_FAKEPLATFORM_H
#define XRT_TESTING_FAKEPLATFORM_H

#include "xrt/XRT.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace xrt_testing {

enum class DisplayMode { Delivered, Refused, RefusedWithObject };

struct Allocation {
    std::size_t size;
    std::string origin; // "source:line", empty until labelled
};

class FakePlatform {
  public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    const XRTHelpers *helpers() const
    {
        return &helpers_;
    }
    IShell *shell()
    {
        return &shell_.base;
    }
    IModule *module()
    {
        return &module_.base;
    }

    int32_t shellRefs() const
    {
        return shell_.refs;
    }
    int32_t moduleRefs() const
    {
        return module_.refs;
    }
    int32_t liveDisplays() const
    {
        return liveDisplays_;
    }

    std::vector<std::size_t> mallocSizes;    // every size asked of malloc, in order
    std::map<void *, Allocation> liveBlocks; // blocks not yet freed
    std::vector<std::string> journal;        // "free", "shell.release", "module.release", ...
    bool failNextMalloc = false;
    DisplayMode displayMode = DisplayMode::Delivered;

    static FakePlatform *current()
    {
        return current_;
    }

    // Records a journal entry (also used by test hooks).
    void note(const std::string &entry)
    {
        journal.push_back(entry);
    }

  private:
    struct Shell {
        IShell base;
        int32_t refs;
    };
    struct Module {
        IModule base;
        int32_t refs;
    };

    static FakePlatform *current_;
    XRTHelpers helpers_{};
    IShellVtbl shellVtbl_{};
    IModuleVtbl moduleVtbl_{};
    Shell shell_{};
    Module module_{};
    int32_t liveDisplays_ = 0;

    friend struct FakePlatformAccess;
};

} // namespace xrt_testing

#endif
