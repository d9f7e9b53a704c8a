// One Lua 5.1 state as the device offers it to modules: a bounded heap, a bounded number of
// instructions per call from the module, output into a LuaOutput instead of the host's terminal,
// and files only through device paths ("fs:/...") that the host maps. The libraries a script gets
// are listed in lua-engine-format.md.
#pragma once

#include "LuaOutput.h"

#include <lua.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace moss::lua {

struct EngineHost {
    // Maps a script's device path to a host path; nullopt (with a reason) when refused.
    std::function<std::optional<std::filesystem::path>(std::string_view path, std::string &why)> resolvePath;
    // Notes for the device's trace (errors that had nowhere else to go).
    std::function<void(const std::string &)> note;
};

struct EngineLimits {
    size_t heapBytes = 32u * 1024 * 1024;
    uint32_t instructionsPerCall = 50u * 1000 * 1000;
    size_t scriptFileBytes = 4u * 1024 * 1024;
};

class LuaEngine {
public:
    // nullptr when the state cannot be made.
    static std::unique_ptr<LuaEngine> create(EngineHost host, EngineLimits limits = {});
    ~LuaEngine();
    LuaEngine(const LuaEngine &) = delete;
    LuaEngine &operator=(const LuaEngine &) = delete;

    lua_State *state() const { return L_; }
    LuaOutput &output() { return output_; }
    const EngineHost &host() const { return host_; }
    const EngineLimits &limits() const { return limits_; }

    // The engine an arbitrary thread of this state belongs to.
    static LuaEngine *of(lua_State *L);

    // A protected call from the module (lua_pcall semantics). The outermost one starts a fresh
    // instruction budget and arms the heap limit.
    int pcall(lua_State *L, int nargs, int nresults, int errfunc);
    int callDepth() const { return callDepth_; }
    // True while Lua code runs below a protected call: errors raised now are caught there.
    static bool insideCall(lua_State *L);

    void setInstructionLimit(uint32_t limit) {
        limits_.instructionsPerCall = limit ? limit : EngineLimits{}.instructionsPerCall;
    }

    // Compiles a text chunk; binary (precompiled) chunks are refused, because the virtual machine
    // does not verify them.
    static int loadText(lua_State *L, const char *text, size_t len, const char *chunkName);

    // Loads a script from a device path: pushes the function, or an error message (non-zero result).
    int loadDeviceFile(lua_State *L, std::string_view path);

    // Table and concatenation operations for a module calling from outside any call: a metamethod
    // error there would end the process, so they run protected and an error is noted and gives nil.
    void getTable(lua_State *L, int idx);
    void getField(lua_State *L, int idx, const char *k);
    void setTable(lua_State *L, int idx);
    void setField(lua_State *L, int idx, const char *k);
    void concat(lua_State *L, int n);

private:
    LuaEngine(EngineHost host, EngineLimits limits);
    static void *allocate(void *ud, void *ptr, size_t osize, size_t nsize);
    static void countHook(lua_State *L, lua_Debug *ar);
    bool openLibraries();
    int protectedTail(lua_State *L, int nargs, int nresults, const char *what);

    EngineHost host_;
    EngineLimits limits_;
    lua_State *L_ = nullptr;
    LuaOutput output_;
    size_t heapInUse_ = 0;
    int callDepth_ = 0;
    uint64_t instructionsUsed_ = 0;
    bool budgetSpent_ = false;
};

} // namespace moss::lua
