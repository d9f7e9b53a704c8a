/* Shared pieces of the ELK framework tests: a fixture that owns the fake platform and checks, at
 * the end of every test, that the applet left no block and no object behind. */
#ifndef ELK_TEST_SUPPORT_H
#define ELK_TEST_SUPPORT_H

#include "ElkFakePlatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace elk_testing {

class ElkTest : public ::testing::Test {
protected:
    FakePlatform p;

    void TearDown() override
    {
        if (p.appletAlive()) {
            ELKApp_Teardown(p.app()); /* what the platform's stop event would do */
        }
        p.releaseApplet();
        EXPECT_EQ(p.liveBlocks(), 0u) << "leaked: " << ::testing::PrintToString(p.liveOrigins());
        EXPECT_EQ(p.liveObjects, 0) << "objects not released";
    }

    /* A script with the given cases for the deliverable's own module. */
    void script(std::vector<ScriptedCase> cases, uint16_t listRepeat = 1, XRTClsId cls = kOwnModule,
                const char *name = "Alpha")
    {
        ModuleScript s;
        s.displayName = name;
        s.cases = std::move(cases);
        s.listRepeat = listRepeat;
        p.scripts[cls] = s;
    }

    /* An applet that is created, has a file manager and a module list with these names (class IDs
     * 0x0B000001, 0x0B000002, ... in the order given), but is not started. */
    ELKApp *bareApplet(const std::vector<std::string> &names, XRTClsId cls = kKernelApplet)
    {
        EXPECT_TRUE(p.create(cls));
        ELKApp *app = p.app();
        ISHELL_CreateInstance(p.shell(), XRTCLSID_FILEMGR, &app->fileMgr);
        ELKCfg_NewModuleList(app);
        XRTClsId id = 0x0B000001;
        for (auto &n : names) {
            ELKCfg_AddModule(app, id++, n.c_str(), 0);
        }
        return app;
    }

    /* The applet after start-up, in the main menu: a pending resume record makes it wait for the
     * resume command, which is then replaced by "back to the main menu". */
    void startAtMainMenu()
    {
        p.writeFile(ELK_FILE_PREF, std::string(40, '\0'));
        ASSERT_TRUE(p.start(kKernelApplet, nullptr));
        p.queue_.clear();
        p.send(EVT_COMMAND, ELK_CMD_RESTART);
        ASSERT_EQ(p.app()->menuState, ELK_MS_MAIN);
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

    std::string lastStatus()
    {
        auto lines = p.debugLines();
        return lines.empty() ? "" : lines.back();
    }

    bool statusSeen(const std::string &text)
    {
        for (auto &l : p.debugLines()) {
            if (l == text) {
                return true;
            }
        }
        return false;
    }
};

} // namespace elk_testing

#endif
