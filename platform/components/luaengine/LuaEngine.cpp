#include "LuaEngine.h"

#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace moss::lua {

namespace {

constexpr int kHookEvery = 1000; // instructions between two looks at the budget
constexpr char kBinaryChunkMark = '\033';

// ---- functions that replace the host-facing parts of the standard libraries ----

void appendValueText(lua_State *L, int idx, std::string &out) {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, idx);
    lua_call(L, 1, 1);
    size_t len = 0;
    const char *s = lua_tolstring(L, -1, &len);
    if (!s) luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
    out.append(s, len);
    lua_pop(L, 1);
}

// print(...): the values through tostring, tab-separated, one line, into the output.
int scriptPrint(lua_State *L) {
    const int n = lua_gettop(L);
    std::string line;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) line += '\t';
        appendValueText(L, i, line);
    }
    line += '\n';
    LuaEngine::of(L)->output().append(line);
    return 0;
}

// io.write(...): strings and numbers as they are, into the output.
int scriptWrite(lua_State *L) {
    const int n = lua_gettop(L);
    std::string text;
    for (int i = 1; i <= n; ++i) {
        size_t len = 0;
        const char *s = luaL_checklstring(L, i, &len);
        text.append(s, len);
    }
    LuaEngine::of(L)->output().append(text);
    return 0;
}

int scriptDofile(lua_State *L) {
    const char *path = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (LuaEngine::of(L)->loadDeviceFile(L, path) != 0) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

int scriptLoadfile(lua_State *L) {
    const char *path = luaL_checkstring(L, 1);
    if (LuaEngine::of(L)->loadDeviceFile(L, path) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int loadResult(lua_State *L, int status) {
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int scriptLoadstring(lua_State *L) {
    size_t len = 0;
    const char *s = luaL_checklstring(L, 1, &len);
    const char *name = luaL_optstring(L, 2, s);
    return loadResult(L, LuaEngine::loadText(L, s, len, name));
}

// load(reader [, name]): the pieces are joined first, so that a binary chunk is seen as one.
int scriptLoad(lua_State *L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char *name = luaL_optstring(L, 2, "=(load)");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
        size_t len = 0;
        lua_tolstring(L, -1, &len);
        if (len == 0) {
            lua_pop(L, 1);
            break;
        }
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    size_t len = 0;
    const char *text = lua_tolstring(L, -1, &len);
    return loadResult(L, LuaEngine::loadText(L, text, len, name));
}

// The operations a top-level module call runs protected (see LuaEngine::getTable & co.).
int thunkGetTable(lua_State *L) {
    lua_gettable(L, 1);
    return 1;
}
int thunkGetField(lua_State *L) {
    lua_getfield(L, 1, static_cast<const char *>(lua_touserdata(L, 2)));
    return 1;
}
int thunkSetTable(lua_State *L) {
    lua_settable(L, 1);
    return 0;
}
int thunkSetField(lua_State *L) {
    lua_setfield(L, 1, static_cast<const char *>(lua_touserdata(L, 2)));
    return 0;
}
int thunkConcat(lua_State *L) {
    lua_concat(L, lua_gettop(L));
    return 1;
}

int absIndex(lua_State *L, int idx) { return (idx > 0 || idx <= LUA_REGISTRYINDEX) ? idx : lua_gettop(L) + idx + 1; }

void removeGlobal(lua_State *L, const char *table, const char *field) {
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_setfield(L, -2, field);
    }
    lua_pop(L, 1);
}

int openOne(lua_State *L, lua_CFunction open, const char *name) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    return lua_pcall(L, 1, 0, 0);
}

} // namespace

LuaEngine::LuaEngine(EngineHost host, EngineLimits limits) : host_(std::move(host)), limits_(limits) {}

std::unique_ptr<LuaEngine> LuaEngine::create(EngineHost host, EngineLimits limits) {
    std::unique_ptr<LuaEngine> engine(new (std::nothrow) LuaEngine(std::move(host), limits));
    if (!engine) return nullptr;
    engine->L_ = lua_newstate(&LuaEngine::allocate, engine.get());
    if (!engine->L_) return nullptr;
    if (!engine->openLibraries()) return nullptr;
    // Threads made later (coroutines) copy the hook, so every script instruction is counted.
    lua_sethook(engine->L_, &LuaEngine::countHook, LUA_MASKCOUNT, kHookEvery);
    return engine;
}

LuaEngine::~LuaEngine() {
    if (L_) lua_close(L_);
}

LuaEngine *LuaEngine::of(lua_State *L) {
    void *ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<LuaEngine *>(ud);
}

void *LuaEngine::allocate(void *ud, void *ptr, size_t osize, size_t nsize) {
    auto *engine = static_cast<LuaEngine *>(ud);
    if (nsize == 0) {
        std::free(ptr);
        engine->heapInUse_ -= osize;
        return nullptr;
    }
    // The limit binds while scripts run; outside a call the module's own requests always succeed,
    // because a memory error there would have no protected call to land in.
    if (engine->callDepth_ > 0 && nsize > osize && engine->heapInUse_ - osize + nsize > engine->limits_.heapBytes)
        return nullptr;
    void *p = std::realloc(ptr, nsize);
    if (p) engine->heapInUse_ = engine->heapInUse_ - osize + nsize;
    return p;
}

void LuaEngine::countHook(lua_State *L, lua_Debug *) {
    LuaEngine *engine = of(L);
    if (engine->callDepth_ == 0) return;
    engine->instructionsUsed_ += engine->budgetSpent_ ? 1 : kHookEvery;
    if (engine->instructionsUsed_ <= engine->limits_.instructionsPerCall) return;
    if (!engine->budgetSpent_) {
        // From now on stop at every instruction, so that a script catching the error with its own
        // pcall cannot go on: the next instruction outside that pcall fails again.
        engine->budgetSpent_ = true;
        lua_sethook(L, &LuaEngine::countHook, LUA_MASKCOUNT, 1);
    }
    luaL_error(L, "script stopped: instruction limit of %s exceeded",
               std::to_string(engine->limits_.instructionsPerCall).c_str());
}

bool LuaEngine::insideCall(lua_State *L) {
    lua_Debug ar;
    return lua_getstack(L, 0, &ar) != 0;
}

int LuaEngine::pcall(lua_State *L, int nargs, int nresults, int errfunc) {
    if (callDepth_ == 0) {
        instructionsUsed_ = 0;
        budgetSpent_ = false;
    }
    ++callDepth_;
    const int status = lua_pcall(L, nargs, nresults, errfunc);
    --callDepth_;
    if (callDepth_ == 0 && status == LUA_ERRMEM)
        lua_gc(L_, LUA_GCCOLLECT, 0); // give the failed call's garbage back before the next one
    if (callDepth_ == 0 && budgetSpent_) {
        budgetSpent_ = false;
        lua_sethook(L_, &LuaEngine::countHook, LUA_MASKCOUNT, kHookEvery);
        if (L != L_) lua_sethook(L, &LuaEngine::countHook, LUA_MASKCOUNT, kHookEvery);
    }
    return status;
}

int LuaEngine::loadText(lua_State *L, const char *text, size_t len, const char *chunkName) {
    if (len > 0 && text[0] == kBinaryChunkMark) {
        lua_pushfstring(L, "%s: precompiled chunks are not accepted", chunkName ? chunkName : "?");
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, text, len, chunkName);
}

int LuaEngine::loadDeviceFile(lua_State *L, std::string_view path) {
    const std::string shown(path);
    std::string why;
    std::optional<std::filesystem::path> host;
    if (shown.rfind("fs:/", 0) != 0) {
        why = "only device paths (fs:/...) can be loaded";
    } else if (host_.resolvePath) {
        host = host_.resolvePath(path, why);
    } else {
        why = "no file system";
    }
    if (!host) {
        lua_pushfstring(L, "cannot open %s: %s", shown.c_str(), why.c_str());
        return LUA_ERRFILE;
    }
    std::ifstream in(*host, std::ios::binary);
    if (!in) {
        lua_pushfstring(L, "cannot open %s", shown.c_str());
        return LUA_ERRFILE;
    }
    std::string text;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > limits_.scriptFileBytes) {
            lua_pushfstring(L, "cannot read %s: larger than %d bytes", shown.c_str(), (int)limits_.scriptFileBytes);
            return LUA_ERRFILE;
        }
    }
    // A first line starting with '#' (an interpreter line) is skipped, as the stand-alone
    // interpreter does; the line break stays so line numbers hold.
    size_t start = 0;
    if (!text.empty() && text[0] == '#') {
        start = text.find('\n');
        if (start == std::string::npos) start = text.size();
    }
    const std::string chunkName = "@" + shown;
    return loadText(L, text.data() + start, text.size() - start, chunkName.c_str());
}

bool LuaEngine::openLibraries() {
    // No package (C libraries, host paths), no debug (it could remove the instruction hook).
    if (openOne(L_, luaopen_base, "") || openOne(L_, luaopen_table, LUA_TABLIBNAME) ||
        openOne(L_, luaopen_string, LUA_STRLIBNAME) || openOne(L_, luaopen_math, LUA_MATHLIBNAME) ||
        openOne(L_, luaopen_os, LUA_OSLIBNAME))
        return false;
    lua_register(L_, "print", scriptPrint);
    lua_register(L_, "dofile", scriptDofile);
    lua_register(L_, "loadfile", scriptLoadfile);
    lua_register(L_, "loadstring", scriptLoadstring);
    lua_register(L_, "load", scriptLoad);
    // newproxy is the only way a 5.1 script makes an object with a finalizer; a finalizer could
    // run (and fail) in the middle of any allocation the module makes outside a script call.
    lua_pushnil(L_);
    lua_setglobal(L_, "newproxy");
    for (const char *f : {"exit", "execute", "remove", "rename", "tmpname", "getenv", "setlocale"})
        removeGlobal(L_, LUA_OSLIBNAME, f);
    // io offers only write, into the output: no host files, no processes.
    lua_newtable(L_);
    lua_pushcfunction(L_, scriptWrite);
    lua_setfield(L_, -2, "write");
    lua_setglobal(L_, LUA_IOLIBNAME);
    return true;
}

// ---- protected top-level operations ----

int LuaEngine::protectedTail(lua_State *L, int nargs, int nresults, const char *what) {
    const int status = pcall(L, nargs, nresults, 0); // bounded like any script call
    if (status == 0) return 0;
    const char *msg = lua_tostring(L, -1);
    if (host_.note) host_.note(std::string("lua: ") + what + " failed outside a script call: " + (msg ? msg : "?"));
    lua_pop(L, 1);
    for (int i = 0; i < nresults; ++i) lua_pushnil(L);
    return status;
}

void LuaEngine::getTable(lua_State *L, int idx) {
    if (insideCall(L)) return lua_gettable(L, idx);
    idx = absIndex(L, idx);
    lua_pushcfunction(L, thunkGetTable);
    lua_pushvalue(L, idx);
    lua_pushvalue(L, -3); // the key
    protectedTail(L, 2, 1, "indexing");
    lua_remove(L, -2); // the key
}

void LuaEngine::getField(lua_State *L, int idx, const char *k) {
    if (insideCall(L)) return lua_getfield(L, idx, k);
    idx = absIndex(L, idx);
    lua_pushcfunction(L, thunkGetField);
    lua_pushvalue(L, idx);
    lua_pushlightuserdata(L, const_cast<char *>(k));
    protectedTail(L, 2, 1, "indexing");
}

void LuaEngine::setTable(lua_State *L, int idx) {
    if (insideCall(L)) return lua_settable(L, idx);
    idx = absIndex(L, idx);
    lua_pushcfunction(L, thunkSetTable);
    lua_pushvalue(L, idx);
    lua_pushvalue(L, -4); // key
    lua_pushvalue(L, -4); // value
    protectedTail(L, 3, 0, "assignment");
    lua_pop(L, 2);
}

void LuaEngine::setField(lua_State *L, int idx, const char *k) {
    if (insideCall(L)) return lua_setfield(L, idx, k);
    idx = absIndex(L, idx);
    lua_pushcfunction(L, thunkSetField);
    lua_pushvalue(L, idx);
    lua_pushlightuserdata(L, const_cast<char *>(k));
    lua_pushvalue(L, -4); // value
    protectedTail(L, 3, 0, "assignment");
    lua_pop(L, 1);
}

void LuaEngine::concat(lua_State *L, int n) {
    if (insideCall(L) || n < 2) return lua_concat(L, n);
    lua_pushcfunction(L, thunkConcat);
    lua_insert(L, -(n + 1));
    protectedTail(L, n, 1, "concatenation");
}

} // namespace moss::lua
