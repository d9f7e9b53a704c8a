/* The script libraries of the Lua adapter: "elk" (the ELK applet) and "elkLog" (the module's result
 * log). Every function is a closure whose upvalue 1 is the adapter object. A function reads its
 * arguments by position from the top of the stack, so a one-argument function takes the last value
 * passed; a text argument that is missing or not a string counts as no text. */
#include "Lua2ELKAdapter.h"

#include "xrt/XRT.h"

namespace {

#define H g_xrtHelpers

const uint32_t kUrlHandlerType = 0x01010100u;
const int kSchemeChars = 63;

int32_t StatusOfWord(const char *word)
{
    static const struct {
        const char *word;
        int32_t status;
    } kWords[] = {{"SUCCESS", ELKLOG_SUCCESS},
                  {"FAILED", ELKLOG_FAILED},
                  {"UNSUPPORTED", ELKLOG_UNSUPPORTED},
                  {"POSTPROGRESS", ELKLOG_POSTPROGRESS}};
    for (const auto &w : kWords) {
        if (word && H->strcmp(word, w.word) == 0) {
            return w.status;
        }
    }
    return 0;
}

IELKExt *Ext(Lua2ELKAdapter *me)
{
    return (IELKExt *)(void *)me;
}

/* ---- elk ---- */

int ElkMsgInt(ILuaStateEx *L)
{
    Lua2ELKAdapter *me = Lua2ELK_FromUpvalue(L);
    if (me) {
        /* The message is shown when ELK takes the posted event: the text must outlive the script's. */
        IELKEXT_ShowMessage(Ext(me), Lua2ELK_KeepText(me, Lua2ELK_Text(L, -1)));
    }
    return 0;
}

int ElkRefresh(ILuaStateEx *L)
{
    Lua2ELKAdapter *me = Lua2ELK_FromUpvalue(L);
    if (me) {
        IELKEXT_Refresh(Ext(me));
    }
    return 0;
}

int ElkPrompt(ILuaStateEx *L)
{
    Lua2ELKAdapter *me = Lua2ELK_FromUpvalue(L);
    if (!me) {
        return 0;
    }
    const char *title = Lua2ELK_Text(L, -4);
    const char *text = Lua2ELK_Text(L, -3);
    const char *buttons = Lua2ELK_Text(L, -2);
    if (ILUA_Type(L, -1) == ILUA_TFUNCTION) {
        ILUA_PushValue(L, -1);
        const int ref = ILUA_Ref(L, ILUA_REGISTRYINDEX);
        ILUA_Unref(L, ILUA_REGISTRYINDEX, me->promptRef);
        me->promptRef = ILUA_NOREF;
        if (ref <= 0) {
            return 0; /* no reference: no prompt whose answer would go nowhere */
        }
        me->promptRef = ref;
    } else {
        /* No function: the answer must not reach the function of an earlier prompt. */
        ILUA_Unref(L, ILUA_REGISTRYINDEX, me->promptRef);
        me->promptRef = ILUA_NOREF;
    }
    IELKEXT_Prompt(Ext(me), Lua2ELK_KeepText(me, title), Lua2ELK_KeepText(me, text), Lua2ELK_KeepText(me, buttons),
                   Lua2ELK_PromptCallback);
    return 0;
}

int ElkStatus(ILuaStateEx *L)
{
    Lua2ELKAdapter *me = Lua2ELK_FromUpvalue(L);
    if (me) {
        IELKEXT_Status(Ext(me), Lua2ELK_Text(L, -1));
    }
    return 0;
}

int ElkResumeTest(ILuaStateEx *L)
{
    Lua2ELKAdapter *me = Lua2ELK_FromUpvalue(L);
    if (me) {
        me->async = 0;
        XRT_TRACE("Calling IELKEXT_ResumeTest()");
        IELKEXT_ResumeTest(Ext(me));
    }
    return 0;
}

int ElkExit(ILuaStateEx *L)
{
    Lua2ELKAdapter *me = Lua2ELK_FromUpvalue(L);
    if (me) {
        IELKLOG_End(me->base.log);
        IELKEXT_Abort(Ext(me));
    }
    return 0;
}

int StoreTable(ILuaStateEx *L, const char *key)
{
    if (ILUA_Type(L, -1) == ILUA_TTABLE) {
        ILUA_PushValue(L, -1);
        ILUA_SetField(L, ILUA_REGISTRYINDEX, key);
    }
    return 0;
}

int ElkSetTestCaseList(ILuaStateEx *L)
{
    return StoreTable(L, LUA2ELK_TESTCASES);
}

int ElkRegHandlers(ILuaStateEx *L)
{
    return StoreTable(L, LUA2ELK_HANDLERS);
}

int ElkSendURL(ILuaStateEx *L)
{
    Lua2ELKAdapter *me = Lua2ELK_FromUpvalue(L);
    size_t len = 0;
    const char *url = ILUA_CheckLString(L, -1, &len);
    if (!me || !url) {
        return 0;
    }
    XRT_TRACE("%s", url);
    XRTBool sent = 0;
    const char *colon = nullptr;
    for (const char *p = url; *p; ++p) {
        if (*p == ':') {
            colon = p;
            break;
        }
    }
    if (colon && colon - url <= kSchemeChars) {
        char scheme[kSchemeChars + 1];
        H->memmove(scheme, url, (size_t)(colon - url));
        scheme[colon - url] = 0;
        const XRTClsId handler = ISHELL_GetHandler(me->base.shell, kUrlHandlerType, scheme);
        if (handler != 0) {
            /* The receiver reads the URL later, from the posted event: it gets a copy that lives. */
            const char *copy = Lua2ELK_KeepText(me, url);
            sent = copy && ISHELL_PostEvent(me->base.shell, 0, handler, EVT_SEND_URL, 0, (XRTDWord)copy);
        }
    }
    if (!sent) {
        XRT_TRACE("send failed for this URL: %s", url);
    }
    return 0;
}

int ElkGetHandler(ILuaStateEx *L)
{
    Lua2ELKAdapter *me = Lua2ELK_FromUpvalue(L);
    int32_t type = 0;
    ILUA_ToInteger(L, -2, &type);
    const char *mime = Lua2ELK_Text(L, -1);
    if (!mime) {
        ILUA_Where(L, 1);
        ILUA_PushString(L, "Invalid mime type");
        ILUA_Concat(L, 2);
        return ILUA_Error(L);
    }
    const XRTClsId cls = me ? ISHELL_GetHandler(me->base.shell, (uint32_t)type, mime) : 0;
    if (cls == 0) {
        ILUA_PushBoolean(L, 0);
    } else {
        ILUA_PushNumber(L, (double)cls); /* class IDs above 0x7FFFFFFF stay positive */
    }
    return 1;
}

/* ---- elkLog ---- */

IELKLog *Log(ILuaStateEx *L)
{
    Lua2ELKAdapter *me = Lua2ELK_FromUpvalue(L);
    return me ? me->base.log : nullptr;
}

int LogStart(ILuaStateEx *L)
{
    IELKLog *log = Log(L);
    const char *name = Lua2ELK_Text(L, -1);
    if (log && name) {
        IELKLOG_Start(log, 0, 1, name);
    }
    return 0;
}

int LogLog(ILuaStateEx *L)
{
    IELKLog *log = Log(L);
    const char *text = Lua2ELK_Text(L, -1);
    if (log && text) {
        IELKLOG_Log(log, text);
    }
    return 0;
}

int LogLogStatus(ILuaStateEx *L)
{
    IELKLog *log = Log(L);
    /* The status word and the text are the last two values: a call with the word alone has no
     * text, and logs nothing (the word is not taken for the text of a result of status 0). */
    if (ILUA_GetTop(L) < 2) {
        XRT_TRACE("elkLog.logStatus: a status word and a text are needed; nothing logged");
        return 0;
    }
    const char *text = Lua2ELK_Text(L, -1);
    if (log && text) {
        IELKLOG_LogStatus(log, StatusOfWord(Lua2ELK_Text(L, -2)), text);
    }
    return 0;
}

int LogSetOption(ILuaStateEx *L)
{
    IELKLog *log = Log(L);
    const char *word = Lua2ELK_Text(L, -1);
    if (log) {
        IELKLOG_SetOption(log, (word && H->strcmp(word, "failed") == 0) ? ELKLOG_FILTER_FAILED : ELKLOG_FILTER_ALL);
    }
    return 0;
}

int LogWriteModVersion(ILuaStateEx *L)
{
    IELKLog *log = Log(L);
    const char *text = Lua2ELK_Text(L, -1);
    if (log && text) {
        IELKLOG_WriteModVersion(log, text);
    }
    return 0;
}

int LogCleanup(ILuaStateEx *L)
{
    IELKLog *log = Log(L);
    if (log) {
        IELKLOG_Cleanup(log, 1);
    }
    return 0;
}

int LogEnd(ILuaStateEx *L)
{
    IELKLog *log = Log(L);
    if (log) {
        IELKLOG_End(log);
    }
    return 0;
}

} // namespace

extern "C" const ILuaReg g_lua2elkLibrary[] = {{"msgInt", ElkMsgInt},
                                               {"refresh", ElkRefresh},
                                               {"prompt", ElkPrompt},
                                               {"status", ElkStatus},
                                               {"resumeTest", ElkResumeTest},
                                               {"exit", ElkExit},
                                               {"setTestCaseList", ElkSetTestCaseList},
                                               {"sendURL", ElkSendURL},
                                               {"regHandlers", ElkRegHandlers},
                                               {"getHandler", ElkGetHandler},
                                               {nullptr, nullptr}};

extern "C" const ILuaReg g_lua2elkLogLibrary[] = {{"start", LogStart},
                                                  {"log", LogLog},
                                                  {"logStatus", LogLogStatus},
                                                  {"setOption", LogSetOption},
                                                  {"writeModVersion", LogWriteModVersion},
                                                  {"cleanup", LogCleanup},
                                                  {"end", LogEnd},
                                                  {nullptr, nullptr}};
