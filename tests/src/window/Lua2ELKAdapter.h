/* Lua2ELKAdapter: the test module of elkwindowtests. One adapter object per class ID asked for; the
 * class ID names the script "fs:/~0x<id>/<id>.lua", which registers its cases and event handlers
 * through the "elk" and "elkLog" libraries. */
#ifndef WINDOW_LUA2ELKADAPTER_H
#define WINDOW_LUA2ELKADAPTER_H

#include "ELKExt.h"
#include "lua/ILuaState.h"
#include "xrt/ISignal.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LUA2ELK_TESTCASES "Lua2ELKAdapter.TestCaseList"
#define LUA2ELK_HANDLERS  "Lua2ELKAdapter.EventHandlers"

typedef struct Lua2ELKAdapter {
    ELKExtObject base;
    ILuaState *lua;      /* one reference; null once the engine is released */
    ILuaStateEx *luaEx;  /* one reference */
    int32_t caseCounter; /* calls of the run function so far */
    int32_t promptRef;   /* registry reference of the last prompt's script function */
    int32_t errorHandlerIndex;
    uint8_t async; /* a case of type "async" runs */
    ISignal *outSignal;
    ISignalCtl *outCtl;
    /* Copies of the texts handed to ELK with posted events (messages, prompts, URLs): ELK reads
     * them when it takes the event, after the script's strings may be gone. Freed when the next
     * case starts and when the module ends. */
    char **texts;
    uint32_t textCount;
    /* The object's own copy of the framework's table, whose Release first frees what the adapter
     * holds (ELK may release a module it never aborted: one made only to read its test list). */
    IELKExtVtbl table;
    uint32_t (*frameworkRelease)(IELKExt *ext);
} Lua2ELKAdapter;

/* The adapter's create function (any class ID): (class ID, shell, module, out) -> result code. */
XRTResult Lua2ELKAdapter_New(XRTClsId cls, IShell *shell, IModule *module, void **out);

/* The "elk" and "elkLog" libraries (Lua2ELKLibrary.cpp): registered with the adapter as upvalue. */
extern const ILuaReg g_lua2elkLibrary[];
extern const ILuaReg g_lua2elkLogLibrary[];

/* Shared with the libraries. */
Lua2ELKAdapter *Lua2ELK_FromUpvalue(ILuaStateEx *L);
void Lua2ELK_Abort(IELKExt *self);
void Lua2ELK_PromptCallback(void *user, int32_t button);
/* A copy of text that lives until the next case starts or the module ends (null when there is no
 * text or no memory). */
const char *Lua2ELK_KeepText(Lua2ELKAdapter *me, const char *text);
/* The text at a stack index, or null when it is not a string. */
const char *Lua2ELK_Text(ILuaStateEx *L, int idx);

#ifdef __cplusplus
}
#endif

#endif
