/* A stand-in platform for the ELK framework's tests.
 *
 * It gives the framework what the real platform gives an older-kind module: the helper table (over
 * a recording heap that reports leaks and can refuse allocations), a shell with a queue of posted
 * events, one-shot timers on a virtual clock and scheduled callbacks, files in a temporary folder,
 * and recording fakes of the objects ELK creates by class ID: result logs, menus, text boxes, the
 * display, the registry, the running-applet list and the module information component.
 *
 * The test module the framework loads is a scripted one (ElkScriptedModule.h).
 */
#ifndef ELK_FAKE_PLATFORM_H
#define ELK_FAKE_PLATFORM_H

#include "ELKApp.h"
#include "ElkScriptedModule.h"
#include "xrt/IModInfo.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace elk_testing {

struct PostedEvent {
    uint32_t flags;
    XRTClsId cls;
    uint16_t evt;
    uint16_t wParam;
    XRTDWord dwParam;
};

struct LogCall {
    int instance;      /* which ELKLog object */
    std::string op;    /* "Init", "SetOption", "LogStatus", "Start", "SetResult", ... */
    std::string text;  /* main text argument (formatted for the F forms) */
    int64_t a = 0;
    int64_t b = 0;
};

struct FakeMenuState {
    XRTClsId cls;
    std::u16string title;
    struct Item {
        uint16_t id;
        std::u16string text;
        XRTDWord data;
    };
    std::vector<Item> items;
    bool active = false;
    uint16_t sel = 0;
    XRTRect rect{};
    bool alive = true;
};

struct FakeTextState {
    std::u16string title;
    std::u16string text;
    bool active = false;
    uint32_t props = 0;
    XRTRect rect{};
    bool alive = true;
};

struct FakeModInfoModule {
    XRTModId id;
    std::string name;            /* empty: GetModName fails */
    XRTResult nameError = 0;
    std::map<uint32_t, std::vector<uint8_t>> records; /* 0x5000 resources by ID */
    XRTResult rscError = 0;      /* non-zero: GetModRsc answers this */
};

class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    static FakePlatform &current();

    IShell *shell();
    IModule *module();

    /* ---- configuration ---- */
    std::map<XRTClsId, ModuleScript> &scripts = Scripts().scripts; /* test modules by class */
    std::vector<std::pair<std::string, XRTClsId>> registry;    /* name, class */
    std::map<std::pair<std::string, uint16_t>, std::u16string> resStrings; /* ("" own | file, id) */
    std::set<XRTClsId> refuseClasses;                          /* creation fails */
    std::set<XRTClsId> appletClasses;                          /* LookupClass answers true */
    std::vector<FakeModInfoModule> modInfo;
    XRTResult modInfoIdsError = 0;
    bool logFsFull = false;
    XRTResult startAppletResult = XRT_SUCCESS;
    uint32_t platformVersion = 0x02000000;
    long failAllocAfter = -1;                                  /* N: the N+1-th allocation fails */
    XRTClsId &userApplet = Scripts().userApplet;               /* the fixture deliverable's; 0 none */

    /* ---- records ---- */
    std::vector<PostedEvent> posted;
    std::vector<std::pair<XRTClsId, std::string>> started;
    std::vector<int> closeRequests;
    std::vector<LogCall> logCalls;
    std::vector<std::string> &ranCases = Scripts().ranCases; /* "<module>:<case>" in run order */
    std::vector<std::string> traces;
    std::vector<uint32_t> pauses;
    std::vector<std::tuple<uint32_t, XRTClsId, uint32_t>> diags;
    std::vector<std::unique_ptr<FakeMenuState>> menus;
    std::vector<std::unique_ptr<FakeTextState>> texts;
    std::vector<std::string> shownTexts;  /* every text given to a text box, in order */
    std::vector<int32_t> &promptAnswers = Scripts().promptAnswers; /* buttons given to prompts */
    int liveLogs = 0;
    int liveObjects = 0;                  /* every fake object handed out and not released */

    /* ---- files (paths as the module gives them) ---- */
    std::filesystem::path hostPath(const std::string &fsPath) const;
    std::string readFile(const std::string &fsPath) const;
    void writeFile(const std::string &fsPath, const std::string &bytes);
    bool exists(const std::string &fsPath) const;
    std::vector<std::string> debugLines() const; /* "Shared/tvk/elk.dbg" */

    /* ---- heap ---- */
    size_t liveBlocks() const { return blocks_.size(); }
    std::vector<std::string> liveOrigins() const;
    long allocations() const { return allocCount_; }
    size_t blockSize(const void *p) const
    {
        auto it = blocks_.find(const_cast<void *>(p));
        return it == blocks_.end() ? 0 : it->second.first;
    }

    /* ---- the applet ---- */
    /* Creates the ELK applet of class cls through the deliverable's factory, without starting it. */
    bool create(XRTClsId cls);
    /* Creates the ELK applet of class cls through the deliverable's factory and starts it. */
    bool start(XRTClsId cls, const char *args, uint16_t startWord = 0);
    /* Sends one event straight to the applet. */
    bool send(uint16_t evt, uint16_t wParam = 0, XRTDWord dwParam = 0);
    /* Runs the loop: posted events, scheduled callbacks, timers (virtual time), until nothing is
     * left, the applet is gone, or maxSteps steps ran. */
    void run(int maxSteps = 10000);
    bool appletAlive() const { return applet_ != nullptr; }
    ELKApp *app() const { return (ELKApp *)(void *)applet_; }
    uint64_t now() const { return now_; }
    /* Pending timers (for assertions on what is armed). */
    size_t pendingTimers() const { return timers_.size(); }
    /* Menus of the given class that are alive, newest last. */
    FakeMenuState *lastMenu(XRTClsId cls);
    /* Last text drawn into a text box with this title (or text), or null. */
    int posts(uint16_t evt, XRTClsId cls = 0) const;
    std::vector<LogCall> callsOf(const std::string &op) const;
    /* Drops the applet without events (for tests that hand-drive teardown). */
    void releaseApplet();

    /* internals used by the fakes */
    struct Timer {
        uint64_t due;
        uint64_t seq;
        XRTTimerFn fn;
        void *ctx;
    };
    void *alloc(size_t n, bool zero);
    void *realloc(void *p, size_t n);
    void free(void *p);
    void label(void *p, const char *src, int line);
    std::vector<Timer> timers_;
    std::vector<XRTCallback *> callbacks_;
    std::vector<PostedEvent> queue_;
    uint64_t now_ = 1000;
    uint64_t seq_ = 0;
    IApplet *applet_ = nullptr;
    XRTClsId appletCls_ = 0;
    bool closePending_ = false;

private:
    std::filesystem::path root_;
    std::map<void *, std::pair<size_t, std::string>> blocks_;
    long allocCount_ = 0;
    XRTHelpers helpers_{};
    void deliverClose();
};

/* Wide text as std::u16string for comparisons. */
std::u16string W(const char *s);
std::string N(const std::u16string &s);

} // namespace elk_testing

#endif
