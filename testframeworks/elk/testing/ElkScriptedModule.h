/* The scripted test module of the ELK framework's tests.
 *
 * The framework's tests run the framework as a deliverable whose test modules are scripted: each
 * test describes the modules' cases (name, kind, what the case does when it runs) in the script
 * book, and the book records which cases ran, in order, and the buttons given to prompts.
 */
#ifndef ELK_SCRIPTED_MODULE_H
#define ELK_SCRIPTED_MODULE_H

#include "ELKExt.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace elk_testing {

/* Identity of the test deliverable (ElkFixtureModule.cpp defines ELKMod_* with these). */
constexpr XRTClsId kOwnModule = 0x0AAA0001u;
constexpr XRTClsId kKernelApplet = 0x0AAA0010u;
constexpr XRTClsId kUserApplet = 0x0AAA0011u;
constexpr const char *kOwnModuleName = "Alpha";

/* What a scripted case does when its run function is called. */
enum class Action {
    Nothing, /* return (kind 0 ends here; waiting kinds wait) */
    Resume,  /* IELKEXT_ResumeTest at once */
    LogPass, /* SetResult(SUCCESS) then return */
    Yield,   /* IELKEXT_Yield */
    Prompt,  /* IELKEXT_Prompt("T", "Q", "Yes:No") */
};

struct ScriptedCase {
    std::string name;
    int32_t kind = 0;
    Action action = Action::Nothing;
    uint16_t repeat = 1;
    uint8_t holdVerdict = 0;
    bool withResume = false; /* has a resume function */
};

struct ModuleScript {
    std::string displayName;
    std::vector<ScriptedCase> cases;
    uint16_t listRepeat = 1;
    bool noList = false;            /* GetTestList answers null */
    bool hookTakesVerdicts = false; /* event hook answers true to 0x7004 */
};

/* What the tests script and what the scripted modules record. */
struct ScriptBook {
    std::map<XRTClsId, ModuleScript> scripts; /* test modules by class */
    std::vector<std::string> ranCases;        /* "<module>:<case>", "resume:<case>", "abort:<module>" */
    std::vector<int32_t> promptAnswers;       /* buttons given to scripted prompts' callbacks */
    XRTClsId userApplet = kUserApplet;        /* the deliverable's user-mode applet; 0 none */
};

/* The one book of the test program; a test starts from an empty one (ResetScripts). */
ScriptBook &Scripts();
void ResetScripts();

/* Creates the scripted test module of class cls (the book must describe it); XRT_EFAILED otherwise. */
XRTResult CreateScriptedModule(XRTClsId cls, IShell *shell, IModule *module, void **out);

/* The scripted module's record (the framework's fields first). */
struct ScriptedModule {
    ELKExtObject base;
    XRTClsId cls;
};

} // namespace elk_testing

#endif
