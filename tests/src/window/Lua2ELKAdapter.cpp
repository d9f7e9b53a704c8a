/* Lua2ELKAdapter: runs ELK test cases written in Lua.
 *
 * The adapter creates the platform's Lua engine, opens the "elk" and "elkLog" libraries, runs the
 * module's script (which registers a test-case table and an event-handler table in the engine's
 * registry), turns the case table into an ELK test list, runs each case's function in protected
 * mode, hands application events to the script's handlers and copies the script's printed output
 * into the debug trace. Every function that walks the script stack checks that the stack top is
 * back where it was when it returns, traces a difference and repairs it. */
#include "Lua2ELKAdapter.h"

#include "XRTElkFactory.h"
#include "elk/ITestAgent.h"
#include "xrt/IDeviceConfig.h"
#include "xrt/XRT.h"

namespace {

#define H g_xrtHelpers

const int kScriptPathChars = 32;
const int kOutputBufferBytes = 128;

enum { kEvtStart = 0, kEvtStop = 1, kEvtSuspend = 2, kEvtResume = 3, kEvtUrl = 19, kEvtBrowse = 20, kEvtKey = 256 };

Lua2ELKAdapter *Me(IELKExt *ext)
{
    return (Lua2ELKAdapter *)(void *)ext;
}

void CheckTop(ILuaState *L, int noted, const char *what)
{
    const int top = ILUA_GetTop(L);
    if (top != noted) {
        XRT_TRACE("%s: top leaked, %d , current top: %d ", what, noted, top);
        ILUA_SetTop(L, noted);
    }
}

/* ---- the test-case table ---- */

/* Pushes the registered test-case table (or whatever is stored there). */
void PushCases(ILuaState *L)
{
    ILUA_GetField(L, ILUA_REGISTRYINDEX, LUA2ELK_TESTCASES);
}

int GetTestCaseCount(ILuaState *L)
{
    const int noted = ILUA_GetTop(L);
    int count = 0;
    PushCases(L);
    if (ILUA_Type(L, -1) == ILUA_TTABLE) {
        for (;;) {
            ILUA_RawGetI(L, -1, count + 1);
            const int type = ILUA_Type(L, -1);
            ILUA_Pop(L, 1);
            if (type != ILUA_TTABLE) {
                break;
            }
            ++count;
        }
    }
    ILUA_Pop(L, 1);
    CheckTop(L, noted, "GetTestCaseCount");
    return count;
}

/* Field `key` of case `index`, when it is a string; it stays owned by the table. */
const char *GetTestCaseInfo(ILuaState *L, int index, const char *key)
{
    const int noted = ILUA_GetTop(L);
    const char *text = nullptr;
    PushCases(L);
    if (ILUA_Type(L, -1) == ILUA_TTABLE) {
        ILUA_PushInteger(L, index);
        ILUA_GetTable(L, -2);
        if (ILUA_Type(L, -1) == ILUA_TTABLE) {
            ILUA_GetField(L, -1, key);
            if (ILUA_Type(L, -1) == ILUA_TSTRING) {
                ILUA_ToLString(L, -1, &text, nullptr);
            }
            ILUA_Pop(L, 1);
        }
        ILUA_Pop(L, 1);
    }
    ILUA_Pop(L, 1);
    CheckTop(L, noted, "GetTestCaseInfo");
    return text;
}

int32_t KindOfType(const char *type)
{
    if (type && H->strcmp(type, "int") == 0) {
        return ELK_KIND_VERDICT;
    }
    if (type && H->strcmp(type, "async") == 0) {
        return ELK_KIND_AUTO_WAIT;
    }
    return ELK_KIND_AUTO;
}

void Lua2ELKAdapter_CommonTest(IELKExt *ext);

ELKTestList *Lua2ELKAdapter_Start(IELKExt *ext, char *)
{
    Lua2ELKAdapter *me = Me(ext);
    ILuaState *L = me->lua;
    if (!L) {
        return nullptr; /* the script ended the module (elk.exit) */
    }
    const int noted = ILUA_GetTop(L);
    PushCases(L);
    if (ILUA_Type(L, -1) != ILUA_TTABLE) {
        ILUA_Pop(L, 1);
        return nullptr;
    }
    const int count = GetTestCaseCount(L);
    ELKTestList *list = (ELKTestList *)XRT_MALLOC(sizeof(ELKTestList));
    ILUA_Pop(L, 1);
    if (!list) {
        XRT_TRACE("Cannot malloc node list");
        return nullptr;
    }
    /* An empty table gives an empty list (a zero-size array would be no array at all). */
    if (count > 0) {
        const int capped = count > 0xFFFF ? 0xFFFF : count;
        list->entries = (ELKTestEntry *)XRT_MALLOC(sizeof(ELKTestEntry) * (size_t)capped);
        if (!list->entries) {
            XRT_FREE(list);
            XRT_TRACE("Cannot malloc test nodes");
            return nullptr;
        }
        for (int i = 1; i <= capped; ++i) {
            ELKTestEntry *entry = &list->entries[i - 1];
            const char *name = GetTestCaseInfo(L, i, "name");
            const char *type = GetTestCaseInfo(L, i, "type");
            entry->run = Lua2ELKAdapter_CommonTest;
            entry->resume = nullptr;
            entry->kind = KindOfType(type);
            entry->repeat = 1;
            H->strlcpy(entry->name, name ? name : "", sizeof(entry->name));
            entry->userValue = i; /* the case table entry this test entry runs */
        }
        list->count = (uint16_t)capped;
    }
    CheckTop(L, noted, "Lua2ELKAdapter_Start");
    return list;
}

/* ---- running a case ---- */

void FreeTexts(Lua2ELKAdapter *me)
{
    for (uint32_t i = 0; i < me->textCount; ++i) {
        XRT_FREE(me->texts[i]);
    }
    XRT_FREE(me->texts);
    me->texts = nullptr;
    me->textCount = 0;
}

void Lua2ELKAdapter_CommonTest(IELKExt *ext)
{
    Lua2ELKAdapter *me = Me(ext);
    ILuaState *L = me->lua;
    ++me->caseCounter;
    FreeTexts(me); /* ELK has taken every event the earlier cases posted */
    if (!L) {
        return;
    }
    /* ELK numbers the case it started (index + 1): that entry runs, also when ELK repeats, retries
     * or runs a selection of the cases. Outside a run the counter names the entry. */
    const int count = GetTestCaseCount(L);
    const int entryNo =
        (me->base.caseNumber >= 1 && me->base.caseNumber <= count) ? me->base.caseNumber : me->caseCounter;
    const int noted = ILUA_GetTop(L);
    PushCases(L);
    if (ILUA_Type(L, -1) != ILUA_TTABLE) {
        ILUA_Pop(L, 1);
        return;
    }
    const char *name = GetTestCaseInfo(L, entryNo, "name");
    const char *type = GetTestCaseInfo(L, entryNo, "type");
    me->async = (type && H->strcmp(type, "async") == 0) ? 1 : 0;
    IELKLOG_Start(me->base.log, 0, 1, name ? name : "");

    ILUA_PushInteger(L, entryNo);
    ILUA_GetTable(L, -2);
    if (ILUA_Type(L, -1) == ILUA_TTABLE) {
        ILUA_GetField(L, -1, "func");
        if (ILUA_Type(L, -1) == ILUA_TFUNCTION) {
            if (ILUA_PCall(L, 0, 0, me->errorHandlerIndex) != 0) {
                /* The error handler has logged it; the error value stays for the check below. */
            }
            if (!me->lua) {
                return; /* the script released the engine (elk.exit) */
            }
            ILUA_Pop(L, 2);
        } else {
            ILUA_Pop(L, 3);
        }
    } else {
        ILUA_Pop(L, 2);
    }
    CheckTop(L, noted, "Lua2ELKAdapter_CommonTest");
}

/* ---- the error handler (a script function with the adapter as upvalue) ---- */

int Lua2ELKAdapter_ErrorHandler(ILuaStateEx *L)
{
    Lua2ELKAdapter *me = Lua2ELK_FromUpvalue(L);
    const char *text = nullptr;
    if (ILUA_ToLString(L, -1, &text, nullptr) != XRT_SUCCESS || !text || !me) {
        return 1;
    }
    XRT_TRACE("%s", text);
    IELKLOG_LogStatus(me->base.log, ELKLOG_FAILED, text);
    if (me->async) {
        me->async = 0;
        IELKEXT_ResumeTest((IELKExt *)(void *)me);
    }
    return 1;
}

/* ---- events ---- */

void NotifyStepAside(Lua2ELKAdapter *me)
{
    IDeviceConfig *config = nullptr;
    if (ISHELL_CreateInstance(me->base.shell, XRTCLSID_DEVICECONFIG, &config) != XRT_SUCCESS || !config) {
        return;
    }
    uint32_t idle = 0;
    if (IDEVICECONFIG_GetItem(config, XRT_CFGITEM_IDLE_APPLET, &idle, (int32_t)sizeof(idle)) != XRT_SUCCESS) {
        idle = 0;
    }
    ISHELL_PostEvent(me->base.shell, 0, XRTCLSID_TESTAGENT, EVT_ELK_YIELD, 0, 0);
    /* Class 0 would mean the active applet, ELK itself: only a named applet is told. */
    if (idle != 0) {
        ISHELL_PostEvent(me->base.shell, 0, idle, EVT_ELK_YIELD, 0, 0);
    }
    IDEVICECONFIG_Release(config);
}

/* Calls handlers[field] with the arguments pushed by the caller (nargs of them) when it is a
 * function; true when it ran and left its one result on top. Otherwise everything is popped. */
XRTBool CallHandler(Lua2ELKAdapter *me, const char *field, int nargs, XRTBool *failed)
{
    ILuaState *L = me->lua;
    ILUA_GetField(L, -1 - nargs, field);
    if (ILUA_Type(L, -1) != ILUA_TFUNCTION) {
        ILUA_Pop(L, 1 + nargs);
        return 0;
    }
    ILUA_Insert(L, -1 - nargs);
    if (ILUA_PCall(L, nargs, 1, me->errorHandlerIndex) != 0) {
        *failed = 1; /* the error value is on top, above the handler table */
        return 0;
    }
    return 1;
}

XRTBool Lua2ELKAdapter_EventHook(IELKExt *ext, uint16_t evt, uint16_t wParam, XRTDWord dwParam)
{
    Lua2ELKAdapter *me = Me(ext);
    ILuaState *L = me->lua;
    if (!L) {
        return 0;
    }
    const int noted = ILUA_GetTop(L);
    XRTBool handled = 0;
    XRTBool failed = 0;
    XRTBool called = 0;
    ILUA_GetField(L, ILUA_REGISTRYINDEX, LUA2ELK_HANDLERS);
    if (ILUA_Type(L, -1) == ILUA_TTABLE) {
        if (evt <= kEvtResume) {
            handled = 1;
        }
        if (evt <= kEvtResume || evt == kEvtBrowse) {
            NotifyStepAside(me);
            ILUA_PushInteger(L, evt);
            const XRTAppStart *start = (const XRTAppStart *)dwParam;
            if (evt == kEvtStart && start && start->args) {
                ILUA_PushString(L, start->args);
            } else {
                ILUA_PushNil(L);
            }
            called = CallHandler(me, "onAppEvent", 2, &failed);
        } else if (evt == kEvtUrl) {
            const char *url = (const char *)dwParam;
            if (url) {
                ILUA_PushString(L, url);
            } else {
                ILUA_PushNil(L);
            }
            called = CallHandler(me, "onPostURL", 1, &failed);
        } else if (evt == kEvtKey) {
            ILUA_PushInteger(L, wParam);
            called = CallHandler(me, "onKey", 1, &failed);
        }
        if (!me->lua) {
            return handled; /* a handler ended the module (elk.exit) */
        }
        if (called) {
            if (ILUA_Type(L, -1) == ILUA_TBOOLEAN) {
                int b = 0;
                ILUA_ToBoolean(L, -1, &b);
                handled = handled || b;
            } else if (evt == kEvtStop && ILUA_Type(L, -1) == ILUA_TSTRING) {
                const char *answer = nullptr;
                ILUA_ToLString(L, -1, &answer, nullptr);
                if (answer && H->strcmp(answer, "background") == 0 && dwParam) {
                    *(uint8_t *)dwParam = 0; /* stay: the applet keeps running in the background */
                }
            }
            ILUA_Pop(L, 1);
        }
    }
    ILUA_Pop(L, 1); /* the handler table, or a failed handler's error value */
    const int top = ILUA_GetTop(L);
    if (top != noted) {
        XRT_TRACE("Top leak!  %d != %d", noted, top);
        ILUA_SetTop(L, noted);
    }
    (void)failed;
    return handled;
}

/* ---- the output port ---- */

void DrainOutput(Lua2ELKAdapter *me)
{
    if (!me->lua) {
        return;
    }
    void *port = nullptr;
    if (ILUA_QueryInterface(me->lua, XRTIID_LuaPort1, &port) != XRT_SUCCESS || !port) {
        return;
    }
    char buffer[kOutputBufferBytes];
    int32_t count = 0;
    /* One byte short of the buffer, so that every byte read is traced and the text ends. */
    while (ILuaPort1_Read((ILuaPort1 *)port, buffer, (int32_t)sizeof(buffer) - 1, &count) == XRT_SUCCESS) {
        if (count < 0 || count > (int32_t)sizeof(buffer) - 1) {
            break;
        }
        buffer[count] = 0;
        XRT_TRACE("%s", buffer);
    }
    ILuaPort1_Release((ILuaPort1 *)port);
}

void OnOutput(void *context)
{
    Lua2ELKAdapter *me = (Lua2ELKAdapter *)context;
    DrainOutput(me);
    if (me->outCtl) {
        ISignalCtl_Enable(me->outCtl);
    }
}

/* ---- creation ---- */

XRTResult Create(Lua2ELKAdapter *me, XRTClsId cls, ISignalCBFactory **factory, void **engine)
{
    IShell *shell = me->base.shell;
    XRTResult r = ISHELL_CreateInstance(shell, XRTCLSID_LUAENGINE, engine);
    if (r != XRT_SUCCESS || !*engine) {
        return r != XRT_SUCCESS ? r : XRT_EFAILED;
    }
    ILuaState *created = (ILuaState *)*engine;
    r = ILUA_QueryInterface(created, XRTIID_LuaState, (void **)&me->lua);
    if (r == XRT_SUCCESS) {
        r = ILUA_QueryInterface(created, XRTIID_LuaStateEx, (void **)&me->luaEx);
    }
    if (r == XRT_SUCCESS) {
        r = ISHELL_CreateInstance(shell, XRTCLSID_SIGNALCBFACTORY, (void **)factory);
    }
    if (r == XRT_SUCCESS) {
        r = ISignalCBFactory_CreateSignal(*factory, OnOutput, me, &me->outSignal, &me->outCtl);
    }
    if (r != XRT_SUCCESS) {
        return r;
    }
    ILuaState *L = me->lua;
    void *port = nullptr;
    if (ILUA_QueryInterface(L, XRTIID_LuaPort1, &port) == XRT_SUCCESS && port) {
        r = ILuaPort1_Readable((ILuaPort1 *)port, me->outSignal);
        ILuaPort1_Release((ILuaPort1 *)port);
        if (r != XRT_SUCCESS) {
            return r;
        }
    }

    ILUA_PushLightUserdata(L, me);
    ILUA_OpenLib(L, "elk", g_lua2elkLibrary, 1);
    ILUA_SetField(L, ILUA_GLOBALSINDEX, "elk");
    ILUA_PushLightUserdata(L, me);
    ILUA_OpenLib(L, "elkLog", g_lua2elkLogLibrary, 1);
    ILUA_SetField(L, ILUA_GLOBALSINDEX, "elkLog");

    ILUA_PushLightUserdata(L, me);
    ILUA_PushCClosure(L, Lua2ELKAdapter_ErrorHandler, 1);
    me->errorHandlerIndex = ILUA_GetTop(L);

    char path[kScriptPathChars];
    H->snprintf(path, sizeof(path), "fs:/~0x%08x/%08x.lua", (unsigned)cls, (unsigned)cls);
    ILUA_GetField(L, ILUA_GLOBALSINDEX, "dofile");
    ILUA_PushString(L, path);
    r = ILUA_PCall(L, 1, 0, me->errorHandlerIndex);
    if (r != 0) {
        const char *text = nullptr;
        ILUA_ToLString(L, -1, &text, nullptr);
        XRT_TRACE("%s", text ? text : "");
        ILUA_Pop(L, 1);
        return r;
    }
    return XRT_SUCCESS;
}

} // namespace

extern "C" Lua2ELKAdapter *Lua2ELK_FromUpvalue(ILuaStateEx *L)
{
    void *me = nullptr;
    if (ILUA_ToUserdata(L, ILUA_UPVALUEINDEX(1), &me) != XRT_SUCCESS) {
        return nullptr;
    }
    return (Lua2ELKAdapter *)me;
}

extern "C" const char *Lua2ELK_Text(ILuaStateEx *L, int idx)
{
    if (ILUA_Type(L, idx) != ILUA_TSTRING) {
        return nullptr;
    }
    const char *text = nullptr;
    ILUA_ToLString(L, idx, &text, nullptr);
    return text;
}

extern "C" const char *Lua2ELK_KeepText(Lua2ELKAdapter *me, const char *text)
{
    if (!text) {
        return nullptr;
    }
    char **grown = (char **)XRT_REALLOC(me->texts, sizeof(char *) * (me->textCount + 1));
    if (!grown) {
        return nullptr;
    }
    me->texts = grown;
    char *copy = XRT_STRDUP(text);
    if (copy) {
        me->texts[me->textCount++] = copy;
    }
    return copy;
}

extern "C" void Lua2ELK_Abort(IELKExt *ext)
{
    Lua2ELKAdapter *me = Me(ext);
    DrainOutput(me);
    if (me->outCtl) {
        ISignalCtl_Detach(me->outCtl);
    }
    XRT_RELEASEIF(me->outSignal);
    XRT_RELEASEIF(me->outCtl);
    XRT_RELEASEIF(me->lua);
    XRT_RELEASEIF(me->luaEx);
    me->async = 0;
    FreeTexts(me);
}

extern "C" void Lua2ELK_PromptCallback(void *user, int32_t button)
{
    Lua2ELKAdapter *me = (Lua2ELKAdapter *)user;
    ILuaState *L = me ? me->lua : nullptr;
    if (!L) {
        return;
    }
    const int noted = ILUA_GetTop(L);
    ILUA_RawGetI(L, ILUA_REGISTRYINDEX, me->promptRef);
    if (ILUA_Type(L, -1) == ILUA_TFUNCTION) {
        ILUA_PushInteger(L, (int16_t)button);
        if (ILUA_PCall(L, 1, 0, me->errorHandlerIndex) != 0 && me->lua) {
            ILUA_Pop(L, 1); /* the error value: the error handler has logged it */
        }
        if (!me->lua) {
            return;
        }
    } else {
        XRT_TRACE("Couldn't call the callback function!");
        ILUA_Pop(L, 1);
    }
    CheckTop(L, noted, "Lua2ELKAdapter_PromptCallback");
}

namespace {

/* The last reference goes: the engine, the signal and the kept texts go with it, whether or not
 * ELK aborted the module first. */
uint32_t Adapter_Release(IELKExt *ext)
{
    Lua2ELKAdapter *me = Me(ext);
    if (me->base.refs == 1) {
        Lua2ELK_Abort(ext);
    }
    return me->frameworkRelease(ext);
}

} // namespace

extern "C" XRTResult Lua2ELKAdapter_New(XRTClsId cls, IShell *shell, IModule *module, void **out)
{
    if (!out) {
        return XRT_ENOOUTPTR;
    }
    *out = nullptr;
    IELKExt *ext = nullptr;
    if (!ELKExt_New((int16_t)sizeof(Lua2ELKAdapter), cls, shell, module, &ext, Lua2ELKAdapter_Start, Lua2ELK_Abort,
                    Lua2ELKAdapter_EventHook)) {
        return XRT_EFAILED;
    }
    Lua2ELKAdapter *me = Me(ext);
    me->table = *me->base.pvt;
    me->frameworkRelease = me->table.Release;
    me->table.Release = Adapter_Release;
    me->base.pvt = &me->table;
    me->promptRef = ILUA_NOREF;
    ISignalCBFactory *factory = nullptr;
    void *engine = nullptr;
    const XRTResult r = Create(me, cls, &factory, &engine);
    XRT_RELEASEIF(engine);
    XRT_RELEASEIF(factory);
    if (r != XRT_SUCCESS) {
        /* A partly built adapter is not handed out: its release frees what it holds. */
        IELKEXT_Release(ext);
        return r;
    }
    *out = ext;
    return XRT_SUCCESS;
}
