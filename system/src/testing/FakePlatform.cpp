/* The recording stand-in for the platform used by the runtime's tests. */
#include "FakePlatform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace xrt_testing {

// The one instance that the static callbacks below reach. The constructor sets it, so the newest
// FakePlatform wins, and the destructor clears it only while it still points at that instance.
FakePlatform *FakePlatform::current_ = nullptr;

// These static functions are the plain function pointers placed in the helper table and the
// vtables. They ignore their self arguments and reach the platform state through current_, which
// they may touch as a friend.
struct FakePlatformAccess {
    static FakePlatform &p()
    {
        // Requires a live FakePlatform; with none, current_ is null and this dereferences it.
        return *FakePlatform::current_;
    }

    static void *Malloc(size_t n)
    {
        FakePlatform &fp = p();
        // Each request is recorded, including one that is then refused.
        fp.mallocSizes.push_back(n);
        if (fp.failNextMalloc) {
            // The switch is one-shot: only the next malloc fails, and later ones succeed.
            fp.failNextMalloc = false;
            return nullptr;
        }
        // A zero-size request still gets a distinct one-byte block, but liveBlocks records the
        // requested size, 0.
        void *block = std::calloc(1, n ? n : 1);
        fp.liveBlocks[block] = Allocation{n, {}};
        return block;
    }

    static void Free(void *block)
    {
        // Freeing null is a no-op and writes nothing to the journal.
        if (!block) {
            return;
        }
        FakePlatform &fp = p();
        fp.liveBlocks.erase(block);
        fp.note("free");
        std::free(block);
    }

    // Realloc is not recorded in mallocSizes and ignores failNextMalloc. A known block keeps its
    // origin label under its new address.
    static void *Realloc(void *block, size_t n)
    {
        FakePlatform &fp = p();
        Allocation a{n, {}};
        auto it = fp.liveBlocks.find(block);
        const bool known = it != fp.liveBlocks.end();
        if (known) {
            a.origin = it->second.origin;
        }
        void *moved = std::realloc(block, n ? n : 1);
        // On failure the old entry stays, since the old block is still allocated.
        if (moved) {
            if (known) {
                fp.liveBlocks.erase(it);
            }
            fp.liveBlocks[moved] = a;
        }
        return moved;
    }

    static void *SetAllocOrigin(void *block, const char *source, int line)
    {
        if (block) {
            auto it = p().liveBlocks.find(block);
            if (it != p().liveBlocks.end()) {
                it->second.origin = std::string(source) + ":" + std::to_string(line);
            }
        }
        // The block is returned unchanged, so the call can wrap an allocation expression.
        return block;
    }

    static void DbgPrintf(const char *, ...)
    {
    }

    // The shell.
    static uint32_t ShellAddRef(IShell *)
    {
        // The count belongs to the platform and nothing is freed at zero; tests read it through
        // shellRefs().
        return (uint32_t)++p().shell_.refs;
    }
    static uint32_t ShellRelease(IShell *)
    {
        // The journal entry is written before the count drops, even when that takes it below zero.
        p().note("shell.release");
        return (uint32_t)--p().shell_.refs;
    }

    struct Display {
        // The interface comes first, so an IDisplay pointer converts back to its Display.
        IDisplay base;
        int32_t refs;
    };
    static uint32_t DisplayAddRef(IDisplay *d)
    {
        return (uint32_t)++((Display *)(void *)d)->refs;
    }
    static uint32_t DisplayRelease(IDisplay *d)
    {
        Display *disp = (Display *)(void *)d;
        p().note("display.release");
        // Only the last release deletes the object and lowers the live-display count.
        if (--disp->refs == 0) {
            --p().liveDisplays_;
            delete disp;
            return 0;
        }
        return (uint32_t)disp->refs;
    }
    static XRTResult DisplayQI(IDisplay *, XRTIid, void **out)
    {
        *out = nullptr;
        return XRT_ECLASSNOTSUPPORT;
    }
    static const IDisplayVtbl *displayVtbl()
    {
        static IDisplayVtbl vt = [] {
            // Built once and shared by every display; the entries not set here stay null.
            IDisplayVtbl v{};
            v.AddRef = DisplayAddRef;
            v.Release = DisplayRelease;
            v.QueryInterface = DisplayQI;
            return v;
        }();
        return &vt;
    }

    static XRTResult ShellCreateInstance(IShell *, XRTClsId cls, void **out)
    {
        FakePlatform &fp = p();
        *out = nullptr;
        // RefusedWithObject still creates a display and returns it with XRT_EFAILED, so the caller
        // must release it before liveDisplays drops.
        if (cls != XRTCLSID_DISPLAY || fp.displayMode == DisplayMode::Refused) {
            return XRT_ECLASSNOTSUPPORT;
        }
        // Each new display starts with one reference, held by the caller.
        Display *d = new Display{{displayVtbl()}, 1};
        ++fp.liveDisplays_;
        *out = d;
        return fp.displayMode == DisplayMode::Delivered ? XRT_SUCCESS : XRT_EFAILED;
    }

    // The module.
    static uint32_t ModuleAddRef(IModule *)
    {
        return (uint32_t)++p().module_.refs;
    }
    static uint32_t ModuleRelease(IModule *)
    {
        p().note("module.release");
        return (uint32_t)--p().module_.refs;
    }
    static XRTResult ModuleCreateInstance(IModule *, IShell *, XRTClsId, void **out)
    {
        *out = nullptr;
        return XRT_ECLASSNOTSUPPORT;
    }
    static void ModuleFreeResources(IModule *)
    {
    }
};

FakePlatform::FakePlatform()
{
    // The instance is published first, so the thunks assigned below already find it.
    current_ = this;
    using A = FakePlatformAccess;
    helpers_.memmove = std::memmove;
    helpers_.memset = std::memset;
    helpers_.strlen = std::strlen;
    helpers_.strcmp = std::strcmp;
    helpers_.malloc = A::Malloc;
    helpers_.free = A::Free;
    helpers_.realloc = A::Realloc;
    helpers_.set_alloc_origin = A::SetAllocOrigin;
    helpers_.dbgprintf = A::DbgPrintf;

    shellVtbl_.AddRef = A::ShellAddRef;
    shellVtbl_.Release = A::ShellRelease;
    shellVtbl_.CreateInstance = A::ShellCreateInstance;
    shell_.base.pvt = &shellVtbl_;
    // The platform's own reference, so one caller's AddRef/Release pair brings the count back to
    // 1.
    shell_.refs = 1;

    moduleVtbl_.AddRef = A::ModuleAddRef;
    moduleVtbl_.Release = A::ModuleRelease;
    moduleVtbl_.CreateInstance = A::ModuleCreateInstance;
    moduleVtbl_.FreeResources = A::ModuleFreeResources;
    module_.base.pvt = &moduleVtbl_;
    module_.refs = 1;
}

FakePlatform::~FakePlatform()
{
    // Blocks left live are freed here without journal entries.
    for (auto &entry : liveBlocks) {
        std::free(entry.first);
    }
    if (current_ == this) {
        current_ = nullptr;
    }
    // The global helper pointer is cleared whoever set it.
    g_xrtHelpers = nullptr;
}

} // namespace xrt_testing
