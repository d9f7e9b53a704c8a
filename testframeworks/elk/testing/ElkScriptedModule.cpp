/* The scripted test module of the ELK framework's tests (see ElkScriptedModule.h). */
#include "ElkScriptedModule.h"

extern "C" const XRTHelpers *g_xrtHelpers;

namespace elk_testing {

// Returns one function-local book, so every caller, including the fake platform's reference
// members, shares the same scripts and records.
ScriptBook &Scripts()
{
    static ScriptBook book;
    return book;
}

void ResetScripts()
{
    // Assigns a default-constructed book: scripts and records empty, userApplet back to
    // kUserApplet.
    Scripts() = ScriptBook{};
}

namespace {

/* ---- scripted test modules ---------------------------------------------------------------- */

const ScriptedCase *CurrentSpec(IELKExt *ext)
{
    // The cast holds because ScriptedModule starts with the framework's ELKExtObject, so the ext
    // pointer is also the record's address.
    ScriptedModule *m = (ScriptedModule *)(void *)ext;
    auto it = Scripts().scripts.find(m->cls);
    if (it == Scripts().scripts.end()) {
        return nullptr;
    }
    // Matches by case name, so with duplicate names the first case wins.
    for (auto &c : it->second.cases) {
        if (c.name == m->base.caseName) {
            return &c;
        }
    }
    return nullptr;
}

void PromptAnswer(void *, int32_t button)
{
    Scripts().promptAnswers.push_back(button);
}

void RunScripted(IELKExt *ext)
{
    ScriptedModule *m = (ScriptedModule *)(void *)ext;
    const ScriptedCase *scripted = CurrentSpec(ext);
    // Records the case before the spec check, so a case without a spec still appears; operator[]
    // adds an empty script if the class is absent.
    Scripts().ranCases.push_back(Scripts().scripts[m->cls].displayName + ":" + m->base.caseName);
    if (!scripted) {
        return;
    }
    switch (scripted->action) {
    case Action::Nothing:
        break;
    case Action::Resume:
        IELKEXT_ResumeTest(ext);
        break;
    case Action::LogPass:
        IELKLOG_SetResult(m->base.log, ELKLOG_SUCCESS, 1, nullptr);
        break;
    case Action::Yield:
        IELKEXT_Yield(ext);
        break;
    case Action::Prompt:
        IELKEXT_Prompt(ext, "T", "Q", "Yes:No", PromptAnswer);
        break;
    }
}

void ResumeScripted(IELKExt *ext)
{
    ScriptedModule *m = (ScriptedModule *)(void *)ext;
    Scripts().ranCases.push_back("resume:" + std::string(m->base.caseName));
}

ELKTestList *ScriptedList(IELKExt *ext, char *nameBuf)
{
    ScriptedModule *m = (ScriptedModule *)(void *)ext;
    const ModuleScript &script = Scripts().scripts[m->cls];
    if (script.noList) {
        return nullptr;
    }
    ELKTestList *list = (ELKTestList *)XRT_MALLOC(sizeof(ELKTestList));
    if (!list) {
        return nullptr;
    }
    for (auto &c : script.cases) {
        // A case whose ELKExt_AddTest fails is skipped, so it gets no repeat count.
        if (!ELKExt_AddTest(list, RunScripted, c.withResume ? ResumeScripted : nullptr, c.kind, c.name.c_str(),
                            c.holdVerdict, 0)) {
            continue;
        }
        // The entry just added is the last one, at count - 1.
        list->entries[list->count - 1].repeat = c.repeat;
    }
    list->repeat = script.listRepeat;
    // The display name is cut to fit ELK_MODNAME_MAX.
    g_xrtHelpers->strlcpy(nameBuf, script.displayName.c_str(), ELK_MODNAME_MAX);
    return list;
}

void AbortScripted(IELKExt *ext)
{
    ScriptedModule *m = (ScriptedModule *)(void *)ext;
    Scripts().ranCases.push_back("abort:" + Scripts().scripts[m->cls].displayName);
}

XRTBool HookScripted(IELKExt *ext, uint16_t evt, uint16_t, XRTDWord)
{
    ScriptedModule *m = (ScriptedModule *)(void *)ext;
    // Claims only EVT_ELK_VERDICT, and only for scripts that set hookTakesVerdicts; every other
    // event goes back to the framework.
    return evt == EVT_ELK_VERDICT && Scripts().scripts[m->cls].hookTakesVerdicts;
}

} // namespace

XRTResult CreateScriptedModule(XRTClsId cls, IShell *shell, IModule *module, void **out)
{
    *out = nullptr;
    // *out is already null here, so on failure the caller never sees a stale pointer.
    if (!Scripts().scripts.count(cls)) {
        return XRT_EFAILED;
    }
    IELKExt *ext = nullptr;
    // Asks for sizeof(ScriptedModule) so the cls field after base fits in the allocation.
    if (!ELKExt_New(sizeof(ScriptedModule), cls, shell, module, &ext, ScriptedList, AbortScripted, HookScripted)) {
        return XRT_EFAILED;
    }
    ((ScriptedModule *)(void *)ext)->cls = cls;
    *out = ext;
    return XRT_SUCCESS;
}

} // namespace elk_testing
