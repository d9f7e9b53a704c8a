/* The Lua engine (class XRTCLSID_LUAENGINE): one Lua 5.1 state per object, reached through
 * ILuaState, ILuaStateEx and the output port ILuaPort1.
 *
 * Every operation acts on the state's stack with Lua 5.1 meaning (indices, pseudo-indices, types).
 * Values are read through out parameters next to a result code: 0 when the value had the wanted
 * type, non-zero otherwise (the out value is then zeroed). ILuaStateEx offers every ILuaState
 * operation, in the same slots, and a few more; it is what the engine hands to a registered
 * function, acting on the stack of the call that runs it.
 *
 * A registered function reads its upvalues at ILUA_UPVALUEINDEX(1), (2), ... exactly as it pushed
 * them. Errors raised in a registered function (Error, CheckLString, ArgError) end that function
 * and are caught by the nearest PCall. Scripts print into the output port (ILuaPort1) instead of
 * the host's terminal; see platform/components/luaengine/lua-engine-format.md.
 */
#ifndef LUA_ILUASTATE_H
#define LUA_ILUASTATE_H

#include <stdarg.h>

#include "xrt/XRTBase.h"

#define XRTCLSID_LUAENGINE 0x0106EDABu
#define XRTIID_LuaState    0x0106EDA6u
#define XRTIID_LuaStateEx  0x0107F5D1u
#define XRTIID_LuaPort1    0x01056898u

/* Pseudo-indices and types as in Lua 5.1. */
#define ILUA_REGISTRYINDEX   (-10000)
#define ILUA_ENVIRONINDEX    (-10001)
#define ILUA_GLOBALSINDEX    (-10002)
#define ILUA_UPVALUEINDEX(i) (ILUA_GLOBALSINDEX - (i))

enum {
    ILUA_TNONE = -1,
    ILUA_TNIL = 0,
    ILUA_TBOOLEAN = 1,
    ILUA_TLIGHTUSERDATA = 2,
    ILUA_TNUMBER = 3,
    ILUA_TSTRING = 4,
    ILUA_TTABLE = 5,
    ILUA_TFUNCTION = 6,
    ILUA_TUSERDATA = 7,
    ILUA_TTHREAD = 8
};

/* PCall and Load results (0 success). */
enum { ILUA_OK = 0, ILUA_ERRRUN = 2, ILUA_ERRSYNTAX = 3, ILUA_ERRMEM = 4, ILUA_ERRERR = 5, ILUA_ERRFILE = 6 };

/* Reference results of Ref. */
#define ILUA_NOREF  (-2)
#define ILUA_REFNIL (-1)

typedef struct ILuaState ILuaState;
typedef struct ILuaStateEx ILuaStateEx;

/* A function a script may call: returns how many results it left on top of the stack. */
typedef int (*ILuaCFunction)(ILuaStateEx *L);

typedef struct ILuaReg {
    const char *name;
    ILuaCFunction func;
} ILuaReg;

/* The operations shared by both interfaces, for a table whose self type is Self. */
#define ILUA_STATE_OPS(Self)                                                                                           \
    XRT_BASE_OPS(Self);                                                                                                \
    int (*GetTop)(Self * self);                                                                                        \
    void (*SetTop)(Self * self, int idx);                                                                              \
    void (*Pop)(Self * self, int n);                                                                                   \
    void (*PushValue)(Self * self, int idx);                                                                           \
    void (*Remove)(Self * self, int idx);                                                                              \
    void (*Insert)(Self * self, int idx);                                                                              \
    int (*Type)(Self * self, int idx);                                                                                 \
    XRTResult (*ToBoolean)(Self * self, int idx, int *out);                                                            \
    XRTResult (*ToInteger)(Self * self, int idx, int32_t *out);                                                        \
    XRTResult (*ToNumber)(Self * self, int idx, double *out);                                                          \
    /* String or number (converted in place, as lua_tolstring); the text lives while the value is  \
     * on the stack or in a table. len may be null. */                   \
    XRTResult (*ToLString)(Self * self, int idx, const char **out, size_t *len);                                       \
    XRTResult (*ToUserdata)(Self * self, int idx, void **out);                                                         \
    void (*PushNil)(Self * self);                                                                                      \
    void (*PushBoolean)(Self * self, int b);                                                                           \
    void (*PushInteger)(Self * self, int32_t n);                                                                       \
    void (*PushNumber)(Self * self, double n);                                                                         \
    void (*PushLString)(Self * self, const char *s, size_t len);                                                       \
    void (*PushString)(Self * self, const char *s);                                                                    \
    const char *(*PushVFString)(Self * self, const char *fmt, va_list args);                                           \
    void (*PushLightUserdata)(Self * self, void *p);                                                                   \
    /* Pops n values and pushes a function with them as upvalues 1..n. */                                              \
    void (*PushCClosure)(Self * self, ILuaCFunction fn, int n);                                                        \
    void (*CreateTable)(Self * self, int narr, int nrec);                                                              \
    void (*GetTable)(Self * self, int idx);                                                                            \
    void (*GetField)(Self * self, int idx, const char *k);                                                             \
    void (*RawGetI)(Self * self, int idx, int n);                                                                      \
    void (*SetTable)(Self * self, int idx);                                                                            \
    void (*SetField)(Self * self, int idx, const char *k);                                                             \
    void (*RawSetI)(Self * self, int idx, int n);                                                                      \
    void (*Concat)(Self * self, int n);                                                                                \
    /* Calls the function below nargs arguments; errfunc is a stack index or 0. */                                     \
    int (*PCall)(Self * self, int nargs, int nresults, int errfunc);                                                   \
    /* Compiles a text chunk (binary chunks are refused) and pushes it, or the error message. */                       \
    int (*LoadBuffer)(Self * self, const char *buf, size_t len, const char *chunkName);                                \
    /* Raises the value on top as an error; does not return inside a registered function. */                           \
    int (*Error)(Self * self);                                                                                         \
    /* Pushes "chunk:line:" of the function at that call level (1: the caller of a registered     \
     * function). */                    \
    void (*Where)(Self * self, int level);                                                                             \
    /* Argument narg as text, or raises "bad argument" (inside a registered function). */                              \
    const char *(*CheckLString)(Self * self, int narg, size_t *len);                                                   \
    /* Pops the value on top and stores it in table t under a new reference. */                                        \
    int (*Ref)(Self * self, int t);                                                                                    \
    void (*Unref)(Self * self, int t, int ref);                                                                        \
    /* Registers functions in the table libname (created as a global when missing; null: the table \
     * on top below the upvalues), each with the nup values on top as upvalues; those are popped   \
     * and the library table is left on the stack. */                   \
    void (*OpenLib)(Self * self, const char *libname, const ILuaReg *l, int nup)

typedef struct ILuaStateVtbl {
    ILUA_STATE_OPS(ILuaState);
} ILuaStateVtbl;
struct ILuaState {
    const ILuaStateVtbl *pvt;
};

typedef struct ILuaStateExVtbl {
    ILUA_STATE_OPS(ILuaStateEx);
    int32_t (*CheckInteger)(ILuaStateEx *self, int narg);
    int (*ArgError)(ILuaStateEx *self, int narg, const char *message);
    int (*RawEqual)(ILuaStateEx *self, int idx1, int idx2);
    /* Table traversal as lua_next: pops a key, pushes the next key and value; 0 at the end. */
    int (*Next)(ILuaStateEx *self, int idx);
    /* How many virtual-machine instructions one outermost PCall may run before it fails with
     * "script stopped: instruction limit of N exceeded" (0: the engine's default). */
    void (*SetInstructionLimit)(ILuaStateEx *self, uint32_t limit);
} ILuaStateExVtbl;
struct ILuaStateEx {
    const ILuaStateExVtbl *pvt;
};

/* The output port: what scripts print, as bytes, in order. */
typedef struct ILuaPort1 ILuaPort1;
typedef struct ISignal ISignal;
typedef struct ILuaPort1Vtbl {
    XRT_BASE_OPS(ILuaPort1);
    /* Copies up to size bytes; 0 while it delivered at least one byte (count set), non-zero when
     * nothing is waiting (count 0). */
    XRTResult (*Read)(ILuaPort1 *self, char *buffer, int32_t size, int32_t *count);
    /* The signal is raised whenever output becomes readable (at once when some is waiting). The
     * port holds one reference to it; a null signal stops the notifications. */
    XRTResult (*Readable)(ILuaPort1 *self, ISignal *signal);
} ILuaPort1Vtbl;
struct ILuaPort1 {
    const ILuaPort1Vtbl *pvt;
};

#define ILUA_AddRef(p)                   ((p)->pvt->AddRef(p))
#define ILUA_Release(p)                  ((p)->pvt->Release(p))
#define ILUA_QueryInterface(p, iid, out) ((p)->pvt->QueryInterface((p), (iid), (out)))
#define ILUA_GetTop(p)                   ((p)->pvt->GetTop(p))
#define ILUA_SetTop(p, i)                ((p)->pvt->SetTop((p), (i)))
#define ILUA_Pop(p, n)                   ((p)->pvt->Pop((p), (n)))
#define ILUA_PushValue(p, i)             ((p)->pvt->PushValue((p), (i)))
#define ILUA_Remove(p, i)                ((p)->pvt->Remove((p), (i)))
#define ILUA_Insert(p, i)                ((p)->pvt->Insert((p), (i)))
#define ILUA_Type(p, i)                  ((p)->pvt->Type((p), (i)))
#define ILUA_ToBoolean(p, i, o)          ((p)->pvt->ToBoolean((p), (i), (o)))
#define ILUA_ToInteger(p, i, o)          ((p)->pvt->ToInteger((p), (i), (o)))
#define ILUA_ToNumber(p, i, o)           ((p)->pvt->ToNumber((p), (i), (o)))
#define ILUA_ToLString(p, i, o, l)       ((p)->pvt->ToLString((p), (i), (o), (l)))
#define ILUA_ToUserdata(p, i, o)         ((p)->pvt->ToUserdata((p), (i), (o)))
#define ILUA_PushNil(p)                  ((p)->pvt->PushNil(p))
#define ILUA_PushBoolean(p, b)           ((p)->pvt->PushBoolean((p), (b)))
#define ILUA_PushInteger(p, n)           ((p)->pvt->PushInteger((p), (n)))
#define ILUA_PushNumber(p, n)            ((p)->pvt->PushNumber((p), (n)))
#define ILUA_PushLString(p, s, l)        ((p)->pvt->PushLString((p), (s), (l)))
#define ILUA_PushString(p, s)            ((p)->pvt->PushString((p), (s)))
#define ILUA_PushVFString(p, f, a)       ((p)->pvt->PushVFString((p), (f), (a)))
#define ILUA_PushLightUserdata(p, u)     ((p)->pvt->PushLightUserdata((p), (u)))
#define ILUA_PushCClosure(p, f, n)       ((p)->pvt->PushCClosure((p), (f), (n)))
#define ILUA_CreateTable(p, a, r)        ((p)->pvt->CreateTable((p), (a), (r)))
#define ILUA_GetTable(p, i)              ((p)->pvt->GetTable((p), (i)))
#define ILUA_GetField(p, i, k)           ((p)->pvt->GetField((p), (i), (k)))
#define ILUA_RawGetI(p, i, n)            ((p)->pvt->RawGetI((p), (i), (n)))
#define ILUA_SetTable(p, i)              ((p)->pvt->SetTable((p), (i)))
#define ILUA_SetField(p, i, k)           ((p)->pvt->SetField((p), (i), (k)))
#define ILUA_RawSetI(p, i, n)            ((p)->pvt->RawSetI((p), (i), (n)))
#define ILUA_Concat(p, n)                ((p)->pvt->Concat((p), (n)))
#define ILUA_PCall(p, a, r, e)           ((p)->pvt->PCall((p), (a), (r), (e)))
#define ILUA_LoadBuffer(p, b, l, n)      ((p)->pvt->LoadBuffer((p), (b), (l), (n)))
#define ILUA_Error(p)                    ((p)->pvt->Error(p))
#define ILUA_Where(p, l)                 ((p)->pvt->Where((p), (l)))
#define ILUA_CheckLString(p, n, l)       ((p)->pvt->CheckLString((p), (n), (l)))
#define ILUA_Ref(p, t)                   ((p)->pvt->Ref((p), (t)))
#define ILUA_Unref(p, t, r)              ((p)->pvt->Unref((p), (t), (r)))
#define ILUA_OpenLib(p, n, l, u)         ((p)->pvt->OpenLib((p), (n), (l), (u)))
#define ILUAEX_CheckInteger(p, n)        ((p)->pvt->CheckInteger((p), (n)))
#define ILUAEX_ArgError(p, n, m)         ((p)->pvt->ArgError((p), (n), (m)))
#define ILUAEX_RawEqual(p, a, b)         ((p)->pvt->RawEqual((p), (a), (b)))
#define ILUAEX_Next(p, i)                ((p)->pvt->Next((p), (i)))
#define ILUAEX_SetInstructionLimit(p, n) ((p)->pvt->SetInstructionLimit((p), (n)))

#define ILuaPort1_AddRef(p)        ((p)->pvt->AddRef(p))
#define ILuaPort1_Release(p)       ((p)->pvt->Release(p))
#define ILuaPort1_Read(p, b, s, c) ((p)->pvt->Read((p), (b), (s), (c)))
#define ILuaPort1_Readable(p, s)   ((p)->pvt->Readable((p), (s)))

#endif
