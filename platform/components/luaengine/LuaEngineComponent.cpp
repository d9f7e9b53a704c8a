// The Lua engine component (class XRTCLSID_LUAENGINE): the function tables of ILuaState,
// ILuaStateEx and ILuaPort1 over one LuaEngine, its factory and registration.
//
// Every interface record is a LuaFace: the table, the object and the Lua thread it acts on. The
// object's own faces act on the main thread; a registered function gets a face on the stack of the
// thread that calls it. Registered functions run through one trampoline whose upvalue 1 is the
// module's function; the module's upvalue indices are shifted by one on the way in.
#include "LuaEngine.h"

#include "core/ComponentRegistry.h"
#include "core/Module.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <lua/ILuaState.h>
#include <xrt/ISignal.h>

#include <cstring>
#include <memory>
#include <new>

namespace moss {

namespace {

// Declared ahead because each LuaFace points back at the object that owns it.
struct LuaObject;

// pvt comes first, so a pointer to a LuaFace is handed out as the interface pointer itself and its
// function table is found through it. L names the Lua thread the calls act on.
struct LuaFace {
    const void *pvt;
    LuaObject *owner;
    lua_State *L;
};

// The three faces share one reference count, so a reference taken through any face can be given
// back through any other. references starts at 1 for the state face the factory returns.
struct LuaObject {
    LuaFace stateFace;
    LuaFace exFace;
    LuaFace portFace;
    uint32_t references = 1;
    bool releasePending = false; // the last reference went while a script call was running
    Platform *platform = nullptr;
    Module *caller = nullptr;
    std::unique_ptr<lua::LuaEngine> engine;
    // Held with its own reference and set when the engine's output has text to read. It may be
    // null, and then nothing is signalled.
    ISignal *readable = nullptr;

    // The engine, whose output callback reads readable, is destroyed before that signal is
    // released.
    ~LuaObject() {
        engine.reset();
        if (readable) ISignal_Release(readable);
    }
};

// These read the face a function-table entry was called with. eng assumes engine is set, which the
// factory ensures before it hands out any face.
LuaObject *obj(const void *face) { return static_cast<const LuaFace *>(face)->owner; }
lua_State *LOf(const void *face) { return static_cast<const LuaFace *>(face)->L; }
lua::LuaEngine &eng(const void *face) { return *obj(face)->engine; }

// A module's upvalue i is the closure's upvalue i + 1 (upvalue 1 holds the module's function).
int ix(int idx) { return idx < LUA_GLOBALSINDEX ? idx - 1 : idx; }

template <class Face>
uint32_t addRef(Face *self) {
    // Counts for the whole object, whichever face the call comes through.
    return ++obj(self)->references;
}

template <class Face>
uint32_t release(Face *self) {
    LuaObject *o = obj(self);
    // A count already at zero, as while a deferred release waits, returns 0 without touching the
    // object.
    if (o->references == 0) return 0;
    if (--o->references > 0) return o->references;
    if (o->engine && o->engine->callDepth() > 0) {
        o->releasePending = true; // a script still runs on this state: finish when it returns
        return 0;
    }
    // Deleting the object closes the Lua state through the engine's destructor.
    delete o;
    return 0;
}

XRTResult queryInterfaceOf(LuaObject *o, XRTIid iid, void **out);

template <class Face>
XRTResult queryInterface(Face *self, XRTIid iid, void **out) {
    // Every face answers the same queries, so any one of them reaches the other two.
    return queryInterfaceOf(obj(self), iid, out);
}

// ---- stack ----
template <class F>
int getTop(F *s) {
    // The stack functions act on the face's thread, which for a registered function is the thread
    // that called it.
    return lua_gettop(LOf(s));
}
template <class F>
void setTop(F *s, int idx) {
    lua_settop(LOf(s), idx);
}
template <class F>
void pop(F *s, int n) {
    lua_pop(LOf(s), n);
}
template <class F>
void pushValue(F *s, int idx) {
    // ix moves only upvalue pseudo-indices: a module's lua_upvalueindex(1) becomes
    // lua_upvalueindex(2), past the slot that holds the module's function. Stack indices and the
    // registry, environment and globals pseudo-indices pass through unchanged.
    lua_pushvalue(LOf(s), ix(idx));
}
template <class F>
void removeAt(F *s, int idx) {
    lua_remove(LOf(s), idx);
}
template <class F>
void insertAt(F *s, int idx) {
    lua_insert(LOf(s), idx);
}
template <class F>
int type(F *s, int idx) {
    return lua_type(LOf(s), ix(idx));
}

// ---- reading values ----
template <class F>
XRTResult toBoolean(F *s, int idx, int *out) {
    // Each reader clears *out first, so a failed read leaves 0 or null instead of the caller's old
    // value.
    if (!out) return XRT_EBADPARM;
    *out = 0;
    // Only a true boolean is read. nil and every other type fail rather than counting as false or
    // true.
    if (lua_type(LOf(s), ix(idx)) != LUA_TBOOLEAN) return XRT_EFAILED;
    *out = lua_toboolean(LOf(s), ix(idx));
    return XRT_SUCCESS;
}
template <class F>
XRTResult toInteger(F *s, int idx, int32_t *out) {
    if (!out) return XRT_EBADPARM;
    *out = 0;
    // lua_isnumber also accepts a string that converts to a number, so "12" reads as 12.
    if (!lua_isnumber(LOf(s), ix(idx))) return XRT_EFAILED;
    *out = static_cast<int32_t>(lua_tointeger(LOf(s), ix(idx)));
    return XRT_SUCCESS;
}
template <class F>
XRTResult toNumber(F *s, int idx, double *out) {
    if (!out) return XRT_EBADPARM;
    *out = 0;
    if (!lua_isnumber(LOf(s), ix(idx))) return XRT_EFAILED;
    *out = lua_tonumber(LOf(s), ix(idx));
    return XRT_SUCCESS;
}
template <class F>
XRTResult toLString(F *s, int idx, const char **out, size_t *len) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    if (len) *len = 0;
    // lua_isstring is also true for numbers, and lua_tolstring then turns that stack slot into a
    // string in place.
    if (!lua_isstring(LOf(s), ix(idx))) return XRT_EFAILED;
    *out = lua_tolstring(LOf(s), ix(idx), len);
    return *out ? XRT_SUCCESS : XRT_EFAILED;
}
template <class F>
XRTResult toUserdata(F *s, int idx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = lua_touserdata(LOf(s), ix(idx));
    // Light and full userdata give their pointer. Any other type gives null and a failure.
    return *out ? XRT_SUCCESS : XRT_EFAILED;
}

// ---- pushing values ----
template <class F>
void pushNil(F *s) {
    lua_pushnil(LOf(s));
}
template <class F>
void pushBoolean(F *s, int b) {
    lua_pushboolean(LOf(s), b);
}
template <class F>
void pushInteger(F *s, int32_t n) {
    lua_pushinteger(LOf(s), n);
}
template <class F>
void pushNumber(F *s, double n) {
    lua_pushnumber(LOf(s), n);
}
template <class F>
void pushLString(F *s, const char *p, size_t len) {
    // A null pointer pushes nil, so the stack still grows by one as the module expects.
    if (!p) return lua_pushnil(LOf(s));
    lua_pushlstring(LOf(s), p, len);
}
template <class F>
void pushString(F *s, const char *p) {
    lua_pushstring(LOf(s), p);
}
template <class F>
const char *pushVFString(F *s, const char *fmt, va_list args) {
    // A null format also pushes nil and returns null, keeping the stack count the same as on
    // success.
    if (!fmt) {
        lua_pushnil(LOf(s));
        return nullptr;
    }
    return lua_pushvfstring(LOf(s), fmt, args);
}
template <class F>
void pushLightUserdata(F *s, void *p) {
    lua_pushlightuserdata(LOf(s), p);
}

int trampoline(lua_State *L);

template <class F>
void pushCClosure(F *s, ILuaCFunction fn, int n) {
    lua_State *L = LOf(s);
    if (!fn || n < 0) return;
    // The module's function rides as a light userdata slid under the n upvalues, so it becomes
    // closure upvalue 1. With n = 2 the stack a b becomes fn a b, and the closure gets 3 upvalues,
    // with a as upvalue 2.
    lua_pushlightuserdata(L, reinterpret_cast<void *>(fn));
    lua_insert(L, -(n + 1));
    lua_pushcclosure(L, trampoline, n + 1);
}
template <class F>
void createTable(F *s, int narr, int nrec) {
    lua_createtable(LOf(s), narr, nrec);
}

// ---- tables ----
template <class F>
void getTable(F *s, int idx) {
    // Goes through the engine, so a metamethod error raised outside any script call is caught
    // there instead of ending the process.
    eng(s).getTable(LOf(s), ix(idx));
}
template <class F>
void getField(F *s, int idx, const char *k) {
    if (!k) return lua_pushnil(LOf(s));
    eng(s).getField(LOf(s), ix(idx), k);
}
template <class F>
void rawGetI(F *s, int idx, int n) {
    lua_State *L = LOf(s);
    if (!lua_istable(L, ix(idx))) return lua_pushnil(L); // raw access needs a table
    lua_rawgeti(L, ix(idx), n);
}
template <class F>
void setTable(F *s, int idx) {
    eng(s).setTable(LOf(s), ix(idx));
}
template <class F>
void setField(F *s, int idx, const char *k) {
    // A null key drops the value that would have been stored, leaving the stack as a finished
    // assignment would.
    if (!k) return lua_pop(LOf(s), 1);
    eng(s).setField(LOf(s), ix(idx), k);
}
template <class F>
void rawSetI(F *s, int idx, int n) {
    lua_State *L = LOf(s);
    // For a non-table the value is popped, as lua_rawseti would have done.
    if (!lua_istable(L, ix(idx))) return lua_pop(L, 1);
    lua_rawseti(L, ix(idx), n);
}
template <class F>
void concat(F *s, int n) {
    eng(s).concat(LOf(s), n);
}

// ---- calls ----
template <class F>
int pcall(F *s, int nargs, int nresults, int errfunc) {
    LuaObject *o = obj(s);
    const int status = o->engine->pcall(LOf(s), nargs, nresults, errfunc);
    // Deletion happens only here, once the outermost call has returned, because release kept the
    // object alive while the engine's call depth was above zero.
    if (o->releasePending && o->engine->callDepth() == 0) {
        // The last reference went during the call. The stack of a finished call is the module's
        // to pop, but nobody can reach this state any more.
        delete o;
    }
    // status was read before the delete, so nothing of o is used after it.
    return status;
}
template <class F>
int loadBuffer(F *s, const char *buf, size_t len, const char *name) {
    // A null buffer fails like a bad chunk does: a message on top and LUA_ERRSYNTAX.
    if (!buf) {
        lua_pushliteral(LOf(s), "no chunk");
        return LUA_ERRSYNTAX;
    }
    return lua::LuaEngine::loadText(LOf(s), buf, len, name ? name : "=?");
}
template <class F>
int error(F *s) {
    lua_State *L = LOf(s);
    if (!lua::LuaEngine::insideCall(L)) return 0; // nothing could catch it: the value stays on top
    return lua_error(L);
}
template <class F>
void where(F *s, int level) {
    luaL_where(LOf(s), level);
}
template <class F>
const char *checkLString(F *s, int narg, size_t *len) {
    lua_State *L = LOf(s);
    // Outside a call there is nowhere to raise an argument error, so a value that is not a string
    // just gives null.
    if (!lua::LuaEngine::insideCall(L)) return lua_isstring(L, narg) ? lua_tolstring(L, narg, len) : nullptr;
    return luaL_checklstring(L, narg, len);
}
template <class F>
int ref(F *s, int t) {
    lua_State *L = LOf(s);
    // For a non-table the value that luaL_ref would have taken is popped, and LUA_NOREF is
    // returned.
    if (!lua_istable(L, ix(t))) {
        lua_pop(L, 1);
        return LUA_NOREF;
    }
    return luaL_ref(L, ix(t));
}
template <class F>
void unref(F *s, int t, int r) {
    if (lua_istable(LOf(s), ix(t))) luaL_unref(LOf(s), ix(t), r);
}
template <class F>
void openLib(F *s, const char *libname, const ILuaReg *l, int nup) {
    lua_State *L = LOf(s);
    // Traced with nup = 2 and stack u1 u2: _LOADED and its entry are pushed, a new table is stored
    // in _LOADED, _LOADED is removed, and the table is slid under the upvalues, giving t u1 u2.
    if (libname) {
        // As luaL_openlib: the table is _LOADED[libname], made a global of that name when new.
        luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 1);
        lua_getfield(L, -1, libname);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            if (luaL_findtable(L, LUA_GLOBALSINDEX, libname, 1) != nullptr) {
                lua_pop(L, 2 + nup); // a non-table global of that name is in the way
                lua_pushnil(L);
                return;
            }
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, libname);
        }
        lua_remove(L, -2);
        lua_insert(L, -(nup + 1));
    }
    // Each entry gets its own copies of the nup upvalues, and its closure is stored into the table
    // just below them. The originals are popped at the end, leaving only the table.
    for (; l && l->name; ++l) {
        for (int i = 0; i < nup; ++i) lua_pushvalue(L, -nup);
        pushCClosure(s, l->func, nup);
        lua_setfield(L, -(nup + 2), l->name);
    }
    lua_pop(L, nup);
}

// ---- ILuaStateEx only ----
int32_t checkInteger(ILuaStateEx *s, int narg) {
    lua_State *L = LOf(s);
    // lua_tointeger yields 0 for a value that is not a number.
    if (!lua::LuaEngine::insideCall(L)) return static_cast<int32_t>(lua_tointeger(L, narg));
    return static_cast<int32_t>(luaL_checkinteger(L, narg));
}
int argError(ILuaStateEx *s, int narg, const char *message) {
    lua_State *L = LOf(s);
    // As with error, nothing outside a call could catch the raise, so this just returns 0.
    if (!lua::LuaEngine::insideCall(L)) return 0;
    return luaL_argerror(L, narg, message ? message : "");
}
int rawEqual(ILuaStateEx *s, int a, int b) { return lua_rawequal(LOf(s), ix(a), ix(b)); }
int next(ILuaStateEx *s, int idx) {
    lua_State *L = LOf(s);
    // For a non-table the key is popped and 0 is returned, as lua_next does when a traversal ends.
    if (!lua_istable(L, ix(idx))) {
        lua_pop(L, 1);
        return 0;
    }
    return lua_next(L, ix(idx));
}
// A limit of 0 restores the default.
void setInstructionLimit(ILuaStateEx *s, uint32_t limit) { eng(s).setInstructionLimit(limit); }

// The entries are in the order of the function table. The Ex table starts with the same entries,
// followed by its own.
#define ILUA_TABLE_ENTRIES(F)                                                                                          \
    addRef<F>, release<F>, queryInterface<F>, getTop<F>, setTop<F>, pop<F>, pushValue<F>, removeAt<F>, insertAt<F>,    \
        type<F>, toBoolean<F>, toInteger<F>, toNumber<F>, toLString<F>, toUserdata<F>, pushNil<F>, pushBoolean<F>,     \
        pushInteger<F>, pushNumber<F>, pushLString<F>, pushString<F>, pushVFString<F>, pushLightUserdata<F>,           \
        pushCClosure<F>, createTable<F>, getTable<F>, getField<F>, rawGetI<F>, setTable<F>, setField<F>, rawSetI<F>,   \
        concat<F>, pcall<F>, loadBuffer<F>, error<F>, where<F>, checkLString<F>, ref<F>, unref<F>, openLib<F>

const ILuaStateVtbl kStateTable = {ILUA_TABLE_ENTRIES(ILuaState)};
const ILuaStateExVtbl kExTable = {
    ILUA_TABLE_ENTRIES(ILuaStateEx), checkInteger, argError, rawEqual, next, setInstructionLimit};

// Runs every function a module registers. It rebuilds a face from the calling thread L, which may
// be a coroutine, and from the object the factory stored in the registry.
int trampoline(lua_State *L) {
    auto fn = reinterpret_cast<ILuaCFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    // The object is found through the registry entry the factory left there.
    lua_getfield(L, LUA_REGISTRYINDEX, "moss.luaobject");
    auto *owner = static_cast<LuaObject *>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // The face lives on the C stack, so it is valid only while fn runs.
    LuaFace frame{&kExTable, owner, L};
    return fn(reinterpret_cast<ILuaStateEx *>(&frame));
}

// ---- the output port ----
uint32_t portAddRef(ILuaPort1 *self) { return addRef(self); }
uint32_t portRelease(ILuaPort1 *self) { return release(self); }
XRTResult portQueryInterface(ILuaPort1 *self, XRTIid iid, void **out) { return queryInterfaceOf(obj(self), iid, out); }

XRTResult portRead(ILuaPort1 *self, char *buffer, int32_t size, int32_t *count) {
    if (count) *count = 0;
    // When there is nothing to read, the result is XRT_EFAILED with a count of 0.
    if (!buffer || size <= 0) return XRT_EBADPARM;
    const size_t n = eng(self).output().read(buffer, static_cast<size_t>(size));
    if (count) *count = static_cast<int32_t>(n);
    return n > 0 ? XRT_SUCCESS : XRT_EFAILED;
}

XRTResult portReadable(ILuaPort1 *self, ISignal *signal) {
    LuaObject *o = obj(self);
    // The new signal is referenced before the old one is released, so passing the current signal
    // again never lets its count reach zero in between. A null signal just drops the old one.
    if (signal) signal->pvt->AddRef(signal);
    if (o->readable) ISignal_Release(o->readable);
    o->readable = signal;
    // Output that is already waiting sets the signal at once, so a reader that registers late is
    // not left waiting.
    if (signal && o->engine->output().pending() > 0) ISignal_Set(signal);
    return XRT_SUCCESS;
}

const ILuaPort1Vtbl kPortTable = {portAddRef, portRelease, portQueryInterface, portRead, portReadable};

XRTResult queryInterfaceOf(LuaObject *o, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    LuaFace *face = nullptr;
    // XRTIID_BASE also gives the state face. Every success adds one reference to the shared count.
    if (iid == XRTIID_LuaState || iid == XRTIID_BASE)
        face = &o->stateFace;
    else if (iid == XRTIID_LuaStateEx)
        face = &o->exFace;
    else if (iid == XRTIID_LuaPort1)
        face = &o->portFace;
    if (!face) return XRT_ECLASSNOTSUPPORT;
    ++o->references;
    *out = face;
    return XRT_SUCCESS;
}

XRTResult makeLuaEngine(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *o = new (std::nothrow) LuaObject;
    if (!o) return XRT_ENOMEMORY;
    o->platform = &ctx.platform;
    o->caller = ctx.caller;
    Platform *platform = &ctx.platform;
    std::optional<std::filesystem::path> callerDir;
    // The caller's directory is captured by value, so later path resolution does not reach back
    // into the Module.
    if (ctx.caller) callerDir = ctx.caller->directory();
    lua::EngineHost host;
    host.resolvePath = [platform, callerDir](std::string_view path, std::string &why) {
        return platform->files().resolve(path, callerDir ? &*callerDir : nullptr, &why);
    };
    host.note = [platform](const std::string &text) { platform->trace().line(text); };
    o->engine = lua::LuaEngine::create(std::move(host));
    if (!o->engine) {
        delete o;
        return XRT_ENOMEMORY;
    }
    // The callback holds the raw object pointer. It lives inside the engine, which the object's
    // destructor destroys first.
    o->engine->output().setReadyCallback([o] {
        if (o->readable) ISignal_Set(o->readable);
    });
    // This registry entry is how trampoline finds the object from any thread of the state.
    lua_State *L = o->engine->state();
    lua_pushlightuserdata(L, o);
    lua_setfield(L, LUA_REGISTRYINDEX, "moss.luaobject");
    o->stateFace = {&kStateTable, o, L};
    o->exFace = {&kExTable, o, L};
    o->portFace = {&kPortTable, o, L};
    *out = &o->stateFace;
    return XRT_SUCCESS;
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_LUAENGINE, "luaengine", makeLuaEngine);

} // namespace moss
