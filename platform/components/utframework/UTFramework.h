// The unit-test runtime object: scheduler (hooks, steps, Wait/Resume, a time-out for a Wait that
// nothing ends), groups, test contexts with their cleanup functions, the record writer and image
// comparison against reference pictures. Records go to the platform's UtJournal.
#pragma once

#include "StepQueue.h"
#include "UtJournal.h"

#include "core/EventLoop.h"

#include <ut/IUTFramework.h>

#include <memory>
#include <string>
#include <vector>

namespace moss {
class Module;
}

namespace moss::ut {

struct UTFramework {
    IUTFramework face; // first: the data the steps read directly
    struct LogFacet {
        IUTLog face;
        UTFramework *owner;
    } logFacet;
    struct SchedulerFacet {
        IUTScheduler face;
        UTFramework *owner;
    } schedulerFacet;
    Platform *platform = nullptr;
    Module *owner = nullptr;
    StepQueue queue;
    std::vector<std::string> groups; // open groups, innermost last
    bool started = false, waiting = false, pumpQueued = false, over = false;
    EventLoop::TimerId waitTimer = 0;
    UTContextCleanupFn contextCleanup = nullptr;
    std::vector<uint8_t> contextBlock;
    std::shared_ptr<UTFramework *> alive;

    static IUTFramework *create(Platform &platform, Module *owner);
    ~UTFramework();

    UtJournal &journal();
    // `description` names the check the same whether it passes or fails; `detail` says why it failed
    // (counts, paths), apart from its name.
    void record(uint32_t flags, std::string kind, std::string description, std::string actual, std::string expected,
                const char *file, int line, std::vector<UtPicture> pictures = {}, std::string detail = {});
    // An image comparison named by its label.
    void recordImage(uint32_t flags, std::string label, std::string detail, std::string actual, std::string expected,
                     const char *file, int line, std::vector<UtPicture> pictures = {});
    void schedulePump();
    void pump();
    void wait();
    void resume();
    void dropContext();
    XRTResult compareImage(const UTRect *rect, const char *reference, const char *name, const char *file, int line);
};

} // namespace moss::ut
