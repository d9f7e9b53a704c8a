// The Lua engine through its interface tables, on a booted device: output into the port, the
// libraries a script may and may not reach, device paths, the instruction and heap bounds, and
// registered functions with their upvalues and errors.
#include "testing/TestDevice.h"

#include <lua/ILuaState.h>
#include <xrt/ISignal.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace moss {
namespace {

// Signal callback: counts its runs in the int that ctx points to.
void countRun(void *ctx) { ++*static_cast<int *>(ctx); }

class LuaEngineTest : public ::testing::Test {
protected:
    // Each test gets a freshly booted device and an engine made through the shell of the "hello"
    // module. An ASSERT failing here stops the test, so TearDown releases only the interfaces
    // already obtained.
    void SetUp() override {
        booted = testing::boot(testing::testOptions(device.root()));
        shell = booted->platform->module("hello")->shell();
        ASSERT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_LUAENGINE, &engine), XRT_SUCCESS);
        ASSERT_EQ(ILUA_QueryInterface(engine, XRTIID_LuaStateEx, reinterpret_cast<void **>(&ex)), XRT_SUCCESS);
        ASSERT_EQ(ILUA_QueryInterface(engine, XRTIID_LuaPort1, reinterpret_cast<void **>(&port)), XRT_SUCCESS);
    }
    void TearDown() override {
        if (port) ILuaPort1_Release(port);
        if (ex) ILUA_Release(ex);
        if (engine) ILUA_Release(engine);
    }

    // Runs a chunk; "" on success, else the error text. Leaves the stack as it found it.
    std::string run(const std::string &chunk) {
        // The top is saved so that the error message, and anything a chunk leaves, is popped again
        // at the end; later checks that the top is 0 rely on this.
        const int top = ILUA_GetTop(engine);
        std::string result;
        // The call runs only if loading succeeded; on either failure the message is at index -1.
        if (ILUA_LoadBuffer(engine, chunk.data(), chunk.size(), "=test") != 0 || ILUA_PCall(engine, 0, 0, 0) != 0) {
            const char *msg = nullptr;
            ILUA_ToLString(engine, -1, &msg, nullptr);
            result = msg ? msg : "?";
            // An empty message is replaced so that a failure can never read as the "" of success.
            if (result.empty()) result = "(empty error)";
        }
        ILUA_SetTop(engine, top);
        return result;
    }
    // The 7-byte buffer makes longer output come out in several reads. The loop stops only when
    // Read reports something other than success, and that last read must report zero bytes.
    std::string drain() {
        std::string out;
        char buf[7];
        int32_t n = 0;
        while (ILuaPort1_Read(port, buf, sizeof buf, &n) == XRT_SUCCESS) out.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(n, 0);
        return out;
    }

    testing::FixtureDevice device;
    std::unique_ptr<testing::BootedPlatform> booted;
    IShell *shell = nullptr;
    ILuaState *engine = nullptr;
    ILuaStateEx *ex = nullptr;
    ILuaPort1 *port = nullptr;
};

TEST_F(LuaEngineTest, PrintAndWriteGoToThePortAndRaiseItsSignal) {
    ISignalCBFactory *factory = nullptr;
    ASSERT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_SIGNALCBFACTORY, &factory), XRT_SUCCESS);
    ISignal *signal = nullptr;
    ISignalCtl *ctl = nullptr;
    int runs = 0;
    // The port raises this signal when output becomes readable; runs counts how often that
    // happened.
    ASSERT_EQ(ISignalCBFactory_CreateSignal(factory, countRun, &runs, &signal, &ctl), XRT_SUCCESS);
    ISignalCBFactory_Release(factory);
    ASSERT_EQ(ILuaPort1_Readable(port, signal), XRT_SUCCESS);

    EXPECT_EQ(run("print('a', 1, nil, true) io.write('x', 2.5, '\\n') print()"), "");
    booted->platform->runUntilIdle();
    // All output of one chunk, from three calls, is expected to run the callback once by the time
    // the loop is idle.
    EXPECT_EQ(runs, 1);
    // print separates values with tabs and ends with a newline, io.write adds nothing, and an
    // empty print gives a lone newline.
    EXPECT_EQ(drain(), "a\t1\tnil\ttrue\nx2.5\n\n");
    EXPECT_EQ(drain(), "");

    // A __tostring that returns a table makes print fail with a non-empty error.
    EXPECT_NE(run("print(setmetatable({}, {__tostring = function() return {} end}))"), "");
    // The signal is detached from the port before it is released.
    ILuaPort1_Readable(port, nullptr);
    ISignal_Release(signal);
    ISignalCtl_Release(ctl);
}

TEST_F(LuaEngineTest, ScriptsReachNothingOfTheHost) {
    // Host access a script must not find; each name is checked as a global expression that must be
    // nil.
    const char *absent[] = {"os.exit", "os.execute", "os.getenv", "os.remove", "os.rename", "os.setlocale", "io.popen",
                            "io.open", "io.lines",   "io.read",   "require",   "package",   "debug",        "newproxy"};
    // Builds e.g. "assert(os.exit == nil)"; the name is added to the failure text.
    for (const char *name : absent) EXPECT_EQ(run(std::string("assert(") + name + " == nil)"), "") << name;
    const char *present[] = {"string.format", "table.insert", "math.floor", "os.time", "coroutine.wrap", "pcall"};
    for (const char *name : present) EXPECT_EQ(run(std::string("assert(") + name + " ~= nil)"), "") << name;
}

TEST_F(LuaEngineTest, FilesOnlyThroughDevicePaths) {
    const auto hello = booted->platform->module("hello")->directory();
    // The first line starts with '#', which the Lua loader skips. The chunk counts its runs in the
    // global shared and returns two values.
    testing::writeFile(hello / "lib.lua", "#!/ignored\nshared = (shared or 0) + 1\nreturn 'ok', 2\n");
    testing::writeFile(hello / "bad.lua", "x = = 1\n");
    // Starts with the escape byte and "Lua", the header of a precompiled chunk.
    testing::writeFile(hello / "bin.lua", std::string("\033Lua\x51", 5));
    // Lies outside the device root, so no device path may reach it.
    testing::writeFile(device.outside() / "secret.lua", "leaked = true\n");

    // The file written into the module's directory is reached as fs:/~/, and dofile passes on both
    // return values.
    EXPECT_EQ(run("local a, b = dofile('fs:/~/lib.lua') assert(a == 'ok' and b == 2 and shared == 1)"), "");
    // Globals persist between run calls on the same engine, so the second execution makes shared
    // 2.
    EXPECT_EQ(run("local f = assert(loadfile('fs:/~/lib.lua')) f() assert(shared == 2)"), "");

    struct Refused {
        const char *chunk;
        const char *message;
    } cases[] = {
        {"dofile('fs:/~/bad.lua')", "fs:/~/bad.lua:1:"},
        {"dofile('fs:/~/bin.lua')", "precompiled chunks are not accepted"},
        {"dofile('fs:/~/missing.lua')", "cannot open fs:/~/missing.lua"},
        {"dofile('fs:/../outside/secret.lua')", "cannot open fs:/../outside/secret.lua"},
        {"dofile('lib.lua')", "only device paths"},
        {"dofile('/etc/passwd')", "only device paths"},
        {"dofile()", "bad argument #1 to 'dofile'"},
        {"assert(loadstring(string.dump(function() end)))", "precompiled chunks are not accepted"},
        {"local s = string.dump(function() end) assert(load(function() local r = s s = nil return r end))",
         "precompiled chunks are not accepted"},
    };
    // Each refused chunk must fail with a message containing the expected text; on failure the
    // chunk is run again to show what it said instead.
    for (const auto &c : cases)
        EXPECT_NE(run(c.chunk).find(c.message), std::string::npos) << c.chunk << ": " << run(c.chunk);
    // The outside file never ran.
    EXPECT_EQ(run("assert(leaked == nil)"), "");
}

TEST_F(LuaEngineTest, EndlessScriptsStopAtTheInstructionLimitAndTheStateStaysUsable) {
    // Every chunk below loops without end, so each must be stopped by this bound.
    ILUAEX_SetInstructionLimit(ex, 200000);
    const char *loops[] = {
        "while true do end",
        "local function f() return f() end f()",
        "while true do pcall(function() while true do end end) end",
        "local co = coroutine.wrap(function() while true do end end) co()",
    };
    // The four loops are plain, a tail call that never grows the stack, a loop that keeps calling
    // pcall, and one inside a coroutine. Their errors must reach run, so neither pcall nor the
    // coroutine may absorb the limit.
    for (const char *chunk : loops) {
        const std::string m = run(chunk);
        EXPECT_NE(m.find("instruction limit of 200000 exceeded"), std::string::npos) << chunk << ": " << m;
    }
    // The state still runs ordinary code after the limit: 1 + 2 + ... + 1000 = 500500.
    EXPECT_EQ(run("local n = 0 for i = 1, 1000 do n = n + i end assert(n == 500500)"), "");
}

TEST_F(LuaEngineTest, HeapIsBoundedWhileScriptsRun) {
    // Each step keeps about a megabyte alive, so the loop must end with the allocator's error long
    // before 1e9 steps.
    EXPECT_NE(run("local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000000) .. i end").find("not enough memory"),
              std::string::npos);
    // After the failure the memory is reclaimable and a small chunk runs.
    EXPECT_EQ(run("local t = {} for i = 1, 100 do t[i] = i end"), "");
}

// Registered functions: upvalue 1 is what the module pushed; errors with a position prefix.
int registeredWhere(ILuaStateEx *L) {
    // Returns no results when the module pushed no pointer.
    void *up = nullptr;
    if (ILUA_ToUserdata(L, ILUA_UPVALUEINDEX(1), &up) != XRT_SUCCESS || up == nullptr) return 0;
    // Only a string as the last argument is accepted. With get(nil) the top is nil; with get() the
    // stack is empty and the type at -1 is not a string either.
    if (ILUA_Type(L, -1) != ILUA_TSTRING) {
        // Pushes the position of the calling Lua code ("test:1: " for chunk name "=test"), so the
        // concatenation gives "test:1: Invalid thing".
        ILUA_Where(L, 1);
        ILUA_PushString(L, "Invalid thing");
        ILUA_Concat(L, 2);
        return ILUA_Error(L);
    }
    // Returns the int the upvalue points to, 42 in the test.
    ILUA_PushInteger(L, *static_cast<int *>(up));
    return 1;
}

TEST_F(LuaEngineTest, RegisteredLibrariesSeeTheirUpvalueAndRaiseErrors) {
    int value = 42;
    const ILuaReg lib[] = {{"get", registeredWhere}, {nullptr, nullptr}};
    // The single upvalue that OpenLib gives each function in lib.
    ILUA_PushLightUserdata(engine, &value);
    ILUA_OpenLib(engine, "mylib", lib, 1);
    ILUA_SetField(engine, ILUA_GLOBALSINDEX, "mylib");
    // Nothing stays on the stack once the library table is stored as a global.
    EXPECT_EQ(ILUA_GetTop(engine), 0);

    EXPECT_EQ(run("assert(mylib.get('x') == 42)"), "");
    EXPECT_EQ(run("mylib.get(nil)"), "test:1: Invalid thing");
    // pcall returns false and the message; select(2, ...) picks the message, which must end in the
    // error text.
    EXPECT_EQ(run("assert(select(2, pcall(mylib.get)):match('Invalid thing$'))"), "");
}

TEST_F(LuaEngineTest, ReferencesAndTopLevelOperationsThatFail) {
    EXPECT_EQ(run("f = function() return 7 end; t = setmetatable({}, {__index = function() error('boom') end})"), "");
    ILUA_GetField(engine, ILUA_GLOBALSINDEX, "f");
    // Pops f into the registry and returns a positive key for it.
    const int ref = ILUA_Ref(engine, ILUA_REGISTRYINDEX);
    EXPECT_GT(ref, 0);
    // Pushes f back by its key so that it can be called with one result.
    ILUA_RawGetI(engine, ILUA_REGISTRYINDEX, ref);
    ASSERT_EQ(ILUA_PCall(engine, 0, 1, 0), 0);
    int32_t seven = 0;
    EXPECT_EQ(ILUA_ToInteger(engine, -1, &seven), XRT_SUCCESS);
    EXPECT_EQ(seven, 7);
    ILUA_Pop(engine, 1);
    // Frees the key; f stays reachable only as a global.
    ILUA_Unref(engine, ILUA_REGISTRYINDEX, ref);

    // A metamethod error outside any script call gives nil instead of ending the process.
    ILUA_GetField(engine, ILUA_GLOBALSINDEX, "t");
    // The __index function raises 'boom' with no pcall around it.
    ILUA_GetField(engine, -1, "anything");
    EXPECT_EQ(ILUA_Type(engine, -1), ILUA_TNIL);
    // The stack holds t and the nil result.
    EXPECT_EQ(ILUA_GetTop(engine), 2);
    ILUA_SetTop(engine, 0);
    EXPECT_TRUE(booted->platform->trace().contains("boom"));

    // Values of the wrong type read as failures with zeroed outputs.
    ILUA_PushString(engine, "text");
    // Both outputs start non-zero so that a reset by the failing calls shows.
    int b = 1;
    void *p = &b;
    EXPECT_NE(ILUA_ToBoolean(engine, -1, &b), XRT_SUCCESS);
    EXPECT_NE(ILUA_ToUserdata(engine, -1, &p), XRT_SUCCESS);
    // The failing read of a pointer sets it to null.
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(ILUA_ToInteger(engine, -1, &seven), XRT_SUCCESS);
    ILUA_SetTop(engine, 0);
}

// Releasing the state from inside a script call: it stays usable until the call returns.
ILuaState *g_released = nullptr;
// Drops the reference held in g_released while the engine is still running this function, then
// returns a value.
int releaseSelf(ILuaStateEx *L) {
    ILUA_Release(g_released);
    ILUA_PushString(L, "still here");
    return 1;
}

TEST_F(LuaEngineTest, ReleaseDuringACallWaitsForItsEnd) {
    // Releases the other interfaces first, so that engine holds the last reference.
    ILUA_Release(ex);
    ex = nullptr;
    ILuaPort1_Release(port);
    port = nullptr;
    g_released = engine;
    ILUA_PushCClosure(engine, releaseSelf, 0);
    ILUA_SetField(engine, ILUA_GLOBALSINDEX, "bye");
    const char chunk[] = "print(bye())";
    ASSERT_EQ(ILUA_LoadBuffer(engine, chunk, sizeof chunk - 1, "=bye"), 0);
    // The call completes, including the print of the returned string, after that last reference
    // was dropped.
    EXPECT_EQ(ILUA_PCall(engine, 0, 0, 0), 0);
    // Cleared so that TearDown does not release the engine again.
    engine = nullptr; // gone with the end of the call
}

} // namespace
} // namespace moss

namespace moss {
namespace {

// Mutated scripts (bytes flipped, cut, repeated) load or fail with a message; none crashes the
// engine or escapes its bounds.
TEST_F(LuaEngineTest, MutatedScriptsFailCleanly) {
    // A lower bound keeps mutated chunks that loop from taking long in each of the 400 rounds.
    ILUAEX_SetInstructionLimit(ex, 20000);
    const std::string seed = "local t = {} for i = 1, 10 do t[#t + 1] = string.rep('ab', i) end\n"
                             "print(table.concat(t, ','), #t, select('#', 1, 2))\n"
                             "local ok = pcall(dofile, 'fs:/~/none.lua') io.write(tostring(ok))\n"
                             "return setmetatable({}, {__index = function(_, k) return k end}).x\n";
    // A fixed seed makes every round the same on each run.
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        std::string chunk = seed;
        // One to four edits per round.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The chunk is never empty here, because an empty result is replaced below.
            const size_t at = random() % chunk.size();
            switch (random() % 4) {
            case 0: chunk[at] = static_cast<char>(random() % 256); break;
            // Cuts up to 15 bytes; erase stops at the end of the string.
            case 1: chunk.erase(at, random() % 16); break;
            // Copies up to 23 bytes from elsewhere in the chunk; substr stops at the end.
            case 2: chunk.insert(at, chunk.substr(random() % chunk.size(), random() % 24)); break;
            // Picks one of the literal's 13 characters; the terminating null is never picked.
            default: chunk.insert(at, 1, "\033\"'[]{}()=.:\\"[random() % 13]); break;
            }
            // Keeps the modulo by chunk.size() above from dividing by zero.
            if (chunk.empty()) chunk = "x";
        }
        run(chunk); // the result may be an error; the engine must stay sound
        // run restores the stack even when a chunk fails.
        EXPECT_EQ(ILUA_GetTop(engine), 0);
    }
    // Discards whatever the rounds printed and checks that the port ends empty.
    drain();
    EXPECT_EQ(run("assert(1 + 1 == 2)"), "");
}

} // namespace
} // namespace moss
