/* The fixture of the ELK framework's tests on the simulator: the framework runs as the deliverable
 * "alpha" (its code linked into the test program, its test modules scripted, ElkScriptedModule.h)
 * on a throwaway device with the real platform underneath: files, timers, menus, text boxes, result
 * logs, the applet manager and its hand-overs. At the end of every test the device shuts down and
 * the module must have left no block allocated. */
#ifndef ELK_DEVICE_TEST_H
#define ELK_DEVICE_TEST_H

#include "ELKApp.h"
#include "ElkScriptedModule.h"
#include "XRTElkFactory.h"
#include "XRTModGen.h"

#include "core/WideText.h"
#include "components/menu/MenuInspection.h"
#include "testing/ElkHarness.h"
#include "components/textbox/TextInspection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace elk_testing {

/* The ELK applets the deliverable created, by class, so tests can look at their records. */
inline std::map<XRTClsId, ELKApp *> &CreatedApplets()
{
    static std::map<XRTClsId, ELKApp *> applets;
    return applets;
}

/* The argument strings the ELK applets were started with, by class, in order ("(null)": none). */
inline std::map<XRTClsId, std::vector<std::string>> &StartArgs()
{
    static std::map<XRTClsId, std::vector<std::string>> args;
    return args;
}

/* The applets' own event handler, and a table that notes each start's argument string before
 * handing the event on. (An applet's own table lives in its block: only its functions are kept.) */
typedef XRTBool (*AppletHandler)(IApplet *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
inline AppletHandler &OwnHandler()
{
    static AppletHandler handler = nullptr;
    return handler;
}
inline XRTBool NoteStartAndHandle(IApplet *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam)
{
    if (evt == EVT_APP_START && dwParam) {
        const XRTAppStart *start = (const XRTAppStart *)dwParam;
        StartArgs()[((ELKApp *)(void *)self)->ownClsId].push_back(start->args ? start->args : "(null)");
    }
    return OwnHandler()(self, evt, wParam, dwParam);
}
inline const IAppletVtbl *NotingTable(const IAppletVtbl *own)
{
    static IAppletVtbl table;
    OwnHandler() = own->HandleEvent;
    table = *own;
    table.HandleEvent = NoteStartAndHandle;
    return &table;
}

inline XRTResult CreateAndRecord(XRTClsId cls, IShell *shell, IModule *module, void **out)
{
    const XRTResult r = ELKMod_ClassFactory(cls, shell, module, out);
    if (r == XRT_SUCCESS && (cls == kKernelApplet || cls == kUserApplet)) {
        CreatedApplets()[cls] = (ELKApp *)*out;
        IApplet *applet = (IApplet *)*out;
        applet->pvt = NotingTable(applet->pvt);
    }
    return r;
}

/* The deliverable's module object while it is loaded. */
inline IModule *&LinkedModuleObject()
{
    static IModule *object = nullptr;
    return object;
}

/* The deliverable's entry: the generic module object with the ELK class factory behind it. */
inline XRTResult LinkedElkEntry(IShell *shell, const XRTHelpers *helpers, IModule **out)
{
    const XRTResult r = XRTModGen_New((int16_t)sizeof(XRTModGen), shell, helpers, out, CreateAndRecord, nullptr);
    LinkedModuleObject() = r == XRT_SUCCESS ? *out : nullptr;
    return r;
}

/* A menu the applet holds, as the platform's menu component sees it. */
struct MenuView {
    std::string title;
    std::vector<std::string> labels; /* "<id>:<text>" */
    uint16_t sel = 0;
    bool active = false;
};

inline MenuView View(IMenuCtl *menu)
{
    MenuView v;
    const moss::menu::MenuModel *model = moss::menu::inspectMenu(menu);
    EXPECT_NE(model, nullptr);
    if (!model) {
        return v;
    }
    v.title = model->title() ? moss::utf16ToUtf8(*model->title()) : "";
    for (const auto &item : model->items()) {
        v.labels.push_back(std::to_string(item.id) + ":" + moss::utf16ToUtf8(item.text));
    }
    v.sel = model->selectedId();
    v.active = model->active();
    return v;
}

inline std::string Text(ITextCtl *box)
{
    const moss::textbox::TextModel *model = moss::textbox::inspectText(box);
    EXPECT_NE(model, nullptr);
    return model ? moss::utf16ToUtf8(model->text()) : "";
}

class ElkDeviceTest : public ::testing::Test {
  protected:
    static constexpr const char *kFolder = "alpha";
    moss::testing::ElkHarness h{{}};

    void SetUp() override
    {
        ResetScripts();
        CreatedApplets().clear();
        StartArgs().clear();
    }
    void TearDown() override
    {
        if (bare_) {
            ELKApp_Teardown(bare_); /* what the platform's stop event would do */
            IAPPLET_Release((IApplet *)(void *)bare_);
            bare_ = nullptr;
        }
        scope_.reset();
        auto leaks = h.shutDown();
        EXPECT_TRUE(leaks.empty()) << moss::testing::ElkHarness::describe(leaks);
    }

    /* A script with the given cases for one of the deliverable's test modules. */
    void script(std::vector<ScriptedCase> cases, uint16_t listRepeat = 1, XRTClsId cls = kOwnModule,
                const char *name = "Alpha")
    {
        ModuleScript s;
        s.displayName = name;
        s.cases = std::move(cases);
        s.listRepeat = listRepeat;
        Scripts().scripts[cls] = s;
    }

    /* Puts the deliverable on the device: its applets, its own test module and every other module
     * the book scripts. Runs once, before the device boots. */
    void install()
    {
        if (installed_) {
            return;
        }
        installed_ = true;
        char line[96];
        std::string mif;
        std::snprintf(line, sizeof line, "class 0x%08X applet ELK\n", (unsigned)kKernelApplet);
        mif += line;
        if (Scripts().userApplet && declareUserApplet) {
            std::snprintf(line, sizeof line, "class 0x%08X applet ELKUser\n", (unsigned)Scripts().userApplet);
            mif += line;
        }
        std::snprintf(line, sizeof line, "class 0x%08X class Alpha\n", (unsigned)kOwnModule);
        mif += line;
        for (const auto &[cls, s] : Scripts().scripts) {
            if (cls != kOwnModule) {
                std::snprintf(line, sizeof line, "class 0x%08X class Scripted\n", (unsigned)cls);
                mif += line;
            }
        }
        h.linkModule(kFolder, mif + extraMif, LinkedElkEntry);
    }

    bool start(XRTClsId cls, const char *args)
    {
        install();
        return h.start(cls, args ? args : "");
    }
    void run()
    {
        h.runUntilIdle();
    }
    /* An event to a running applet, as the platform delivers it. */
    bool send(uint16_t evt, uint16_t wParam = 0, XRTDWord dwParam = 0, XRTClsId cls = kKernelApplet)
    {
        return h.platform().applets().dispatch(cls, evt, wParam, dwParam);
    }
    /* Starts an applet and runs the device until it has handled its start event. */
    bool startNow(XRTClsId cls, const char *args)
    {
        if (!start(cls, args)) {
            return false;
        }
        h.platform().loop().run([&] { return running(cls); }, moss::testing::ElkHarness::kRunLimitMs);
        return running(cls);
    }
    /* How many of the recorded posts went to `target` with `evt` (any target when 0). */
    int posts(uint16_t evt, XRTClsId target = 0) const
    {
        int n = 0;
        for (const auto &[cls, e] : posted_) {
            n += e == evt && (target == 0 || cls == target);
        }
        return n;
    }
    bool running(XRTClsId cls = kKernelApplet)
    {
        return h.platform().applets().isRunning(cls);
    }
    /* The record of a running ELK applet (null when it is not running). */
    ELKApp *app(XRTClsId cls = kKernelApplet)
    {
        auto it = CreatedApplets().find(cls);
        return running(cls) && it != CreatedApplets().end() ? it->second : nullptr;
    }

    /* A device path as the deliverable names it ("elk.pref", "fs:/shared/...", "Shared/tvk/..."). */
    std::string devicePath(const std::string &path) const
    {
        if (path.rfind("fs:/~/", 0) == 0) {
            return std::string(kFolder) + "/" + path.substr(6);
        }
        if (path.rfind("fs:/", 0) == 0) {
            return path.substr(4);
        }
        return std::string(kFolder) + "/" + path;
    }
    void writeFile(const std::string &path, const std::string &bytes)
    {
        h.writeDeviceFile(devicePath(path), bytes);
    }
    std::string readFile(const std::string &path) const
    {
        return h.readDeviceFile(devicePath(path));
    }
    bool exists(const std::string &path) const
    {
        return h.deviceFileExists(devicePath(path));
    }

    /* Status lines ELK wrote to its debug file. */
    std::vector<std::string> debugLines() const
    {
        std::vector<std::string> lines;
        std::string text = readFile(ELK_FILE_DEBUG);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos) {
                end = text.size();
            }
            if (end > at) {
                lines.push_back(text.substr(at, end - at));
            }
            at = end + 1;
        }
        return lines;
    }
    bool statusSeen(const std::string &text) const
    {
        for (const auto &l : debugLines()) {
            if (l == text) {
                return true;
            }
        }
        return false;
    }
    std::string lastStatus() const
    {
        auto lines = debugLines();
        return lines.empty() ? "" : lines.back();
    }
    /* The result log of a test module ("alpha" for "Alpha"). */
    std::vector<std::string> sessionRecords(const std::string &logName) const
    {
        return h.sessionRecords(kFolder, logName);
    }

    /* The deliverable loaded on the device, and the test going on as its code from here on (its
     * allocations are the module's): the module's own shell. */
    IShell *asModule()
    {
        install();
        moss::Platform &platform = h.platform();
        moss::Module *module = platform.module(kFolder);
        EXPECT_NE(module, nullptr);
        if (!module) {
            return nullptr;
        }
        std::string error;
        EXPECT_TRUE(module->load(error)) << error;
        if (!scope_) {
            scope_.emplace(platform, module);
        }
        return module->shell();
    }
    IModule *moduleObject()
    {
        return LinkedModuleObject();
    }
    /* Events posted through any shell from now on: (target, event). */
    std::vector<std::pair<XRTClsId, uint16_t>> &recordPosts()
    {
        install();
        if (!recording_) {
            recording_ = true;
            h.platform().applets().addPostObserver(
                [this](XRTClsId target, uint16_t evt, uint16_t, XRTDWord, bool) { posted_.emplace_back(target, evt); });
        }
        return posted_;
    }
    /* start() with the posts recorded from before the start on. */
    bool startRecording(XRTClsId cls, const char *args)
    {
        recordPosts();
        return start(cls, args);
    }
    /* Trace lines of the device that contain `fragment`. */
    size_t traced(const std::string &fragment)
    {
        size_t n = 0;
        for (const auto &l : h.platform().trace().lines()) {
            n += l.find(fragment) != std::string::npos;
        }
        return n;
    }

    /* An applet that is created on the device, has a file manager and a module list with these
     * names (class IDs 0x0B000001, 0x0B000002, ... in the order given), but is not started. The
     * test goes on as the deliverable's code: its allocations are the module's. */
    ELKApp *bareApplet(const std::vector<std::string> &names, XRTClsId cls = kKernelApplet)
    {
        IShell *shell = asModule();
        if (!shell) {
            return nullptr;
        }
        moss::Platform &platform = h.platform();
        moss::Module *module = platform.module(kFolder);
        void *obj = nullptr;
        EXPECT_EQ(platform.createInstance(cls, module, &obj), XRT_SUCCESS);
        bare_ = (ELKApp *)obj;
        if (!bare_) {
            return nullptr;
        }
        ISHELL_CreateInstance(shell, XRTCLSID_FILEMGR, &bare_->fileMgr);
        ELKCfg_NewModuleList(bare_);
        XRTClsId id = 0x0B000001;
        for (auto &n : names) {
            ELKCfg_AddModule(bare_, id++, n.c_str(), 0);
        }
        return bare_;
    }

    /* The applet after start-up, in the main menu: the run it starts at once is ended by the main
     * menu command before its first case. */
    void startAtMainMenu()
    {
        ASSERT_TRUE(startNow(kKernelApplet, nullptr));
        send(EVT_COMMAND, ELK_CMD_RESTART);
        run();
        ASSERT_NE(app(), nullptr) << ::testing::PrintToString(debugLines());
        ASSERT_EQ(app()->menuState, ELK_MS_MAIN);
        ASSERT_TRUE(Scripts().ranCases.empty() || Scripts().ranCases.back().rfind("abort:", 0) == 0);
        Scripts().ranCases.clear();
    }

    /* Module names of the run list with their run flags, in order. */
    std::vector<std::string> runList(ELKApp *app)
    {
        std::vector<std::string> out;
        for (int32_t i = app->runHead; i != ELK_NO_ENTRY; i = app->modules->entries[i].nextRun) {
            out.push_back(std::string(app->modules->entries[i].name) + "/" +
                          std::to_string(app->modules->entries[i].runFlags));
        }
        return out;
    }

    /* The test agent's configuration strings ("fs:/~0x01010001/testconfig.mar"), by ID. */
    void writeTestConfig(const std::map<uint16_t, std::string> &strings)
    {
        std::string text;
        for (const auto &[id, value] : strings) {
            text += "string " + std::to_string(id) + " \"" + value + "\"\n";
        }
        h.writeDeviceFile("testagent/testconfig.mar", text);
    }

    std::string extraMif;          /* more module information lines for the deliverable */
    bool declareUserApplet = true; /* false: the user-mode applet is not on the device */

  private:
    bool installed_ = false;
    ELKApp *bare_ = nullptr;
    std::optional<moss::CallScope> scope_;
    std::vector<std::pair<XRTClsId, uint16_t>> posted_;
    bool recording_ = false;
};

} // namespace elk_testing

#endif
