// elkwindowtests on the simulator: a device holding the deliverable with fixture scripts, its
// adapter driven directly (list, run function, event hook, libraries) and through whole ELK runs
// (kinds, verdicts, retries, prompts answered by the tester, scripts that fail or never end).
#include "components/elklog/LogSummary.h"
#include "input/InputPlayer.h"
#include "input/InputScript.h"
#include "testing/TestDevice.h"

#include <elk/IELKExt.h>
#include <xrt/IShell.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace moss {
namespace {

// Class ID of the fixture's kernel-mode ELK applet. DefaultIdentity writes it into the
// kernel-applet field, and the mif points the "elkwin" handler at it.
constexpr XRTClsId kApplet = 0x0F00A000;
constexpr XRTClsId kOwn = 0x0F00A001;   // the module the identity names ("Fixture")
// It is registered as "elk:Other" in every fixture mif, but no test here gives it a script.
constexpr XRTClsId kOther = 0x0F00A002; // a second script module ("Other")

// The class ID as "0x" plus eight uppercase hex digits, ten characters in all (0x0F00A001). That
// is exactly the width of the test-module field 14..23 and the user-applet field 63..72. The
// buffer of 16 holds the ten characters and the terminator.
std::string Hex(XRTClsId id)
{
    char s[16];
    std::snprintf(s, sizeof s, "0x%08X", id);
    return s;
}

// The identity text, fields at their positions: test module 14, kernel applet 39, user applet 63,
// name from 85.
std::string Identity(const std::string &test, const std::string &kernel, const std::string &user,
                     const std::string &name)
{
    // 85 dots put the name at character 85, where the reader's name field starts. The module reads
    // each field from its first character and parses it as hex, so a dot after a short value, such
    // as "0" at 63, ends that value. A value longer than its field runs over the dots that follow
    // it.
    std::string s(85, '.');
    s.replace(14, test.size(), test);
    s.replace(39, kernel.size(), kernel);
    s.replace(63, user.size(), user);
    // The name fills everything from 85 to the end, because the name field has no last character.
    return s + name;
}
std::string DefaultIdentity()
{
    // The kernel field 39..58 is 20 characters: ten blanks plus the ten-character Hex fill it
    // exactly. "0" in the user field means no user-mode applet, and "Fixture" matches the
    // "elk:Fixture" registry entry and the default log name.
    return Identity(Hex(kOwn), "          " + Hex(kApplet), "0", "Fixture");
}

// Backslash-escapes quotes and backslashes, because the identity is written inside a quoted mif
// string (see the string 1234 line). Every other character passes through unchanged.
std::string Escape(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out;
}

// A device with elkwindowtests and the given scripts (class ID -> script text).
class WindowDevice {
  public:
    // Lays out the deliverable's directory, then boots. The built .so is copied in, each script is
    // written as its class ID's .lua file and the class is declared in the mif, followed by the
    // registry names, two handlers and, unless identity is nullopt, string 1234. A nullopt
    // identity gives a module with no string 1234 at all.
    explicit WindowDevice(const std::map<XRTClsId, std::string> &scripts,
                          std::optional<std::string> identity = DefaultIdentity())
    {
        const fs::path dir = root() / "elkwindowtests";
        fs::create_directories(dir);
        fs::copy_file(fs::path(MOSS_DEVICE_DIR) / "elkwindowtests" / "elkwindowtests.so", dir / "elkwindowtests.so");
        std::ostringstream mif;
        mif << "module elkwindowtests\nclass " << Hex(kApplet) << " applet\n";
        for (const auto &[cls, text] : scripts) {
            char name[16];
            // Eight lowercase hex digits, for example 0f00a001.lua. The error traces the tests
            // expect ("0f00a001.lua:2:", "cannot open fs:/~0x0f00a001/0f00a001.lua") carry this
            // name.
            std::snprintf(name, sizeof name, "%08x.lua", cls);
            if (!text.empty()) testing::writeFile(dir / name, text); // empty: declared, no script
            mif << "class " << Hex(cls) << " class\n";
        }
        // "-rs Fixture,ask" selects the module by this registered name.
        mif << "registry \"elk:Fixture\" " << Hex(kOwn) << "\nregistry \"elk:Other\" " << Hex(kOther) << "\n";
        // The handler the scripts look up: the libraries test expects elk.getHandler(0x01010100,
        // 'ELKWIN') to give 0x0F00A000. elkwin: URLs go to this class.
        mif << "handler 0x01010100 \"elkwin\" " << Hex(kApplet) << "\n";
        // A handler whose class no module declares, so a "nobody:" URL has nowhere to go.
        mif << "handler 0x01010100 \"nobody\" 0x0F00AFFF\n";
        if (identity) mif << "string 1234 \"" << Escape(*identity) << "\"\n";
        testing::writeFile(dir / "elkwindowtests.mif", mif.str());
        // The boot comes last, so the platform starts with every file above already in place.
        booted = testing::boot(testing::testOptions(root()));
    }
    fs::path root() const
    {
        return temp.path() / "device";
    }
    fs::path dir() const
    {
        return root() / "elkwindowtests";
    }
    Platform &platform()
    {
        return *booted->platform;
    }
    IShell *shell()
    {
        return platform().module("elkwindowtests")->shell();
    }
    // The module's log is written in the deliverable directory. With the default identity, its
    // name comes from the module name "Fixture".
    std::string log(const std::string &name = "fixture.elk")
    {
        return testing::readFile(dir() / name);
    }
    bool traced(const std::string &fragment)
    {
        return platform().trace().contains(fragment);
    }
    // Every trace line joined with newlines. It is used in failure messages and for regex searches
    // that may span lines.
    std::string trace()
    {
        std::string all;
        for (const auto &l : platform().trace().lines())
            all += l + "\n";
        return all;
    }

    // A whole ELK run: start the applet with args, play the input, run to the end.
    void run(const char *args, const std::string &input = "")
    {
        std::string error;
        // A fatal assertion here ends only run(), not the calling test. The checks after the call
        // then read whatever log exists.
        ASSERT_TRUE(platform().startApplet(kApplet, args, error)) << error;
        input::InputPlayer player(platform());
        if (!input.empty()) {
            // The input is a text script of actions, such as "wait 1000\ncommand 201\n". A parse
            // error stops the run before anything is played.
            auto script = input::parseScript(input);
            ASSERT_FALSE(script.error) << script.error->message;
            std::ostringstream diag, screen;
            // The player's diagnostics and screen output go to local streams that nothing reads.
            player.play(script.actions, diag, screen);
        }
        // Lets the applet, its cases and any retries play out, bounded at 60000, before the caller
        // reads the log.
        platform().runUntilIdle(60000);
    }

    // Declared before booted, so booted is destroyed first and the temporary directory is removed
    // only after the platform is gone.
    testing::TempDir temp;
    std::unique_ptr<testing::BootedPlatform> booted;
};

// ---- the adapter driven directly ----

class Adapter {
  public:
    // Creates the class through the module's shell and keeps both the result code and the object.
    // Running until idle lets the script's loading work finish before any check.
    Adapter(WindowDevice &device, XRTClsId cls) : device_(device)
    {
        result = ISHELL_CreateInstance(device.shell(), cls, &ext);
        device.platform().runUntilIdle(1000);
    }
    // Frees the list's entries and then the list, with the platform's helper table. Abort comes
    // before Release, which is how ELK ends an adapter.
    ~Adapter()
    {
        if (list) { // the test list is the caller's, allocated by the module's helper table
            device_.platform().helpers()->free(list->entries);
            device_.platform().helpers()->free(list);
        }
        if (ext) {
            IELKEXT_Abort(ext);
            IELKEXT_Release(ext);
        }
    }
    ELKTestList *getList()
    {
        // The buffer starts as "kept", so the check after the call can tell that the adapter left
        // the name untouched.
        char name[32] = "kept";
        list = IELKEXT_GetTestList(ext, name);
        EXPECT_STREQ(name, "kept"); // the adapter writes no name
        return list;
    }
    // Runs entry n (from 1) as ELK would: current case, case number, run function.
    void runCase(int n)
    {
        // n counts from 1, as ELK's case numbers do, so entry n is at index n - 1. The current
        // test and the case number are set before the run function is called.
        ASSERT_TRUE(list && n >= 1 && n <= list->count);
        IELKEXT_SetCurrentTest(ext, list->entries[n - 1]);
        ELKEXT_OBJ(ext)->caseNumber = n;
        list->entries[n - 1].run(ext);
        device_.platform().runUntilIdle(1000);
    }
    XRTBool event(uint16_t evt, uint16_t w = 0, XRTDWord dw = 0)
    {
        // Calls the adapter's event hook directly, not through platform dispatch. The idle run
        // afterwards lets anything the handler queued happen before the caller checks the trace.
        const XRTBool handled = ELKEXT_OBJ(ext)->hook(ext, evt, w, dw);
        device_.platform().runUntilIdle(1000);
        return handled;
    }

    // Stays failed and null when creation fails, which the creation-failure test checks.
    XRTResult result = XRT_EFAILED;
    IELKExt *ext = nullptr;
    ELKTestList *list = nullptr;

  private:
    WindowDevice &device_;
};

TEST(WindowAdapter, CaseTableBecomesTheTestList)
{
    // Each case is a Lua table expression and the entries expected from it. Only 'int' (kind 1)
    // and 'async' (kind 3), spelled exactly, change the kind. Any other type, including 'INT',
    // gives 0, and a missing name gives "". A non-table entry ('text') or a nil hole ends the
    // list, so later entries such as {name='d'} are dropped. Entries without func still count.
    struct Case {
        const char *name;
        const char *table;
        std::vector<std::pair<std::string, int32_t>> cases; // name, kind
    } cases[] = {
        {"MixedEntries",
         "{ {name='a', func=f}, {name='b', type='int', func=f}, 'text', {name='d'} }",
         {{"a", 0}, {"b", 1}}},
        {"TypesByExactName",
         "{ {name='i', type='int'}, {name='s', type='async'}, {name='I', type='INT'}, {name='S', type='Async'},"
         "  {name='n'}, {name='o', type='other'}, {type='int'} }",
         {{"i", 1}, {"s", 3}, {"I", 0}, {"S", 0}, {"n", 0}, {"o", 0}, {"", 1}}},
        {"HolesEndTheList", "{ {name='x'}, nil, {name='z'} }", {{"x", 0}}},
        {"EmptyTable", "{}", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device for every case. The script defines f first, so the table's func fields
        // refer to a function that exists.
        WindowDevice device({{kOwn, std::string("local f = function() end\nelk.setTestCaseList(") + c.table + ")\n"}});
        Adapter a(device, kOwn);
        ASSERT_EQ(a.result, XRT_SUCCESS);
        ELKTestList *list = a.getList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count, c.cases.size());
        for (size_t i = 0; i < c.cases.size(); ++i) {
            EXPECT_EQ(list->entries[i].name, c.cases[i].first);
            EXPECT_EQ(list->entries[i].kind, c.cases[i].second);
            // Every entry is expected to repeat once, have a run function and no resume function,
            // whatever the table said.
            EXPECT_EQ(list->entries[i].repeat, 1);
            EXPECT_NE(list->entries[i].run, nullptr);
            EXPECT_EQ(list->entries[i].resume, nullptr);
        }
    }
}

TEST(WindowAdapter, NoTableNoList)
{
    // A script that never calls setTestCaseList, calls it with a string, or calls it with nothing.
    // Each still creates the adapter, but gives no list.
    const char *scripts[] = {"-- registers nothing\n", "elk.setTestCaseList('cases')\n", "elk.setTestCaseList()\n"};
    for (const char *script : scripts) {
        WindowDevice device({{kOwn, script}});
        Adapter a(device, kOwn);
        ASSERT_EQ(a.result, XRT_SUCCESS) << script;
        EXPECT_EQ(a.getList(), nullptr) << script;
    }
}

TEST(WindowAdapter, ScriptsThatCannotRunFailCreation)
{
    struct Case {
        const char *name;
        std::map<XRTClsId, std::string> scripts;
        const char *traced;
    } cases[] = {
        {"SyntaxError", {{kOwn, "elk.setTestCaseList({\n"}}, "0f00a001.lua:2:"},
        {"RuntimeError", {{kOwn, "local t = nil\nprint(t.x)\n"}}, "attempt to index local 't'"},
        {"EndlessLoop", {{kOwn, "while true do end\n"}}, "instruction limit"},
        {"NoScript", {{kOwn, ""}}, "cannot open fs:/~0x0f00a001/0f00a001.lua"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own device, so the trace searched below holds only that case's
        // output.
        WindowDevice device(c.scripts);
        {
            Adapter a(device, kOwn);
            EXPECT_NE(a.result, XRT_SUCCESS);
            EXPECT_EQ(a.ext, nullptr);
        }
        // Checked after the Adapter's scope closes, so the trace also holds anything logged while
        // creation failed.
        EXPECT_TRUE(device.traced(c.traced)) << device.trace();
        // The shutdown comes before the leak check, so a failed creation must leave nothing of the
        // engine allocated.
        device.platform().shutdown();
        EXPECT_TRUE(device.platform().leakReports().empty());
    }
}

TEST(WindowAdapter, RunFunctionRunsTheCaseElkStarted)
{
    WindowDevice device({{kOwn, "elk.setTestCaseList({\n"
                                "  {name='one', func=function() print('ran one') end},\n"
                                "  {name='two', func=function() print('ran two') end},\n"
                                "  {name='three', func=function() print('ran three') end} })\n"}});
    Adapter a(device, kOwn);
    ASSERT_NE(a.getList(), nullptr);
    // Each runCase sets the current test first, so the run function is expected to run the case
    // ELK named, not a fixed one.
    for (int n : {2, 2, 1})
        a.runCase(n); // a retry of case 2, then case 1
    const std::string trace = device.trace();
    // The second "ran two" is searched for after the first, and "ran one" after the first "ran
    // two". Together they prove two runs of case 2, then case 1, and case 3 never.
    const auto two = trace.find("ran two");
    ASSERT_NE(two, std::string::npos) << trace;
    EXPECT_NE(trace.find("ran two", two + 1), std::string::npos) << trace;
    EXPECT_NE(trace.find("ran one", two), std::string::npos) << trace;
    EXPECT_EQ(trace.find("ran three"), std::string::npos) << trace;
}

TEST(WindowAdapter, ScriptLibrariesFollowTheirArgumentRules)
{
    WindowDevice device({{kOwn, R"(
elk.setTestCaseList({
  { name = 'handlers', func = function()
      local ok, err = pcall(function() return elk.getHandler(0x01010100, nil) end)
      print('nil type:', ok, err)
      print('unknown type:', elk.getHandler(0x01010100, 'no-such'))
      print('elkwin:', string.format('0x%08X', elk.getHandler(0x01010100, 'ELKWIN')))
    end },
  { name = 'urls', func = function()
      elk.sendURL('nocolonhere')
      elk.sendURL('unknownscheme:x')
      elk.sendURL(string.rep('s', 64) .. ':long')
      elk.sendURL('nobody:not-running')
      elk.sendURL('elkwin:fine')
    end },
  { name = 'wrong argument', func = function() elk.sendURL({}) end },
})
)"}});
    Adapter a(device, kOwn);
    ASSERT_NE(a.getList(), nullptr);
    a.runCase(1);
    // A nil MIME type raises a Lua error, caught by the pcall, so the script prints false and the
    // message. An unknown type gives false without an error.
    EXPECT_TRUE(std::regex_search(device.trace(), std::regex("nil type:\tfalse\t.*0f00a001.lua:4: Invalid mime type")))
        << device.trace();
    EXPECT_TRUE(device.traced("unknown type:\tfalse"));
    EXPECT_TRUE(device.traced("elkwin:\t0x0F00A000"));

    a.runCase(2);
    // In this direct drive, every one of the five URLs is expected to trace as a failed send,
    // "elkwin:fine" included.
    for (const char *url : {"nocolonhere", "unknownscheme:x", "nobody:not-running", "elkwin:fine"})
        EXPECT_TRUE(device.traced(std::string("send failed for this URL: ") + url)) << url << "\n" << device.trace();
    EXPECT_TRUE(device.traced("send failed for this URL: " + std::string(64, 's') + ":long"));

    a.runCase(3);
    // A table where sendURL wants a string fails with Lua's argument error.
    EXPECT_TRUE(device.traced("bad argument")) << device.trace();
}

// Events reach the script's handlers; the result says whether the event was handled.
TEST(WindowAdapter, EventHookAsksTheScriptsHandlers)
{
    // The cases expect these rules. Without regHandlers nothing is handled. Event 3 is handled
    // whenever a table exists, whatever onAppEvent answers. Event 20 is handled only when
    // onAppEvent returns true. Event 256 is handled only when onKey returns exactly true. Event
    // 512 calls no handler. w 0xE035 reaches onKey as 57397.
    struct Case {
        const char *name;
        const char *handlers; // table passed to elk.regHandlers, or empty: none registered
        uint16_t evt;
        uint16_t w;
        bool handled;
        const char *traced;    // in the trace afterwards, or empty
        const char *notTraced; // never in the trace, or empty
    } cases[] = {
        {"NoTableNothingHandled", "", 3, 0, false, "", ""},
        {"NoTableNoKeys", "", 256, 0xE035, false, "", ""},
        {"ResumeHandledWithoutOnAppEvent", "{}", 3, 0, true, "", ""},
        {"ResumeHandledWhenOnAppEventSaysNo",
         "{ onAppEvent = function(e, x) print('app event', e, x) return false end }", 3, 0, true, "app event\t3\tnil",
         ""},
        {"BrowseNotHandledUnlessSaid", "{ onAppEvent = function(e) print('app event', e) return false end }", 20, 0,
         false, "app event\t20", ""},
        {"BrowseHandledWhenSaid", "{ onAppEvent = function(e) return true end }", 20, 0, true, "", ""},
        {"KeyHandled", "{ onKey = function(k) print('key', k) return true end }", 256, 0xE035, true, "key\t57397", ""},
        {"KeyNotAnsweredTrue", "{ onKey = function(k) return 'yes' end }", 256, 0xE035, false, "", ""},
        {"KeyWithoutHandler", "{ onAppEvent = function() return true end }", 256, 0xE035, false, "", ""},
        {"OtherEventsCallNothing", "{ onAppEvent = function() print('called') return true end }", 512, 0, false, "",
         "called"},
        // The error is logged; the handler table left below the error value is found and repaired.
        {"FailingHandler", "{ onKey = function(k) error('key handler broke') end }", 256, 1, false, "Top leak!", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = "elk.setTestCaseList({})\n";
        if (*c.handlers) script += std::string("elk.regHandlers(") + c.handlers + ")\n";
        WindowDevice device({{kOwn, script}});
        Adapter a(device, kOwn);
        ASSERT_EQ(a.result, XRT_SUCCESS);
        // The hook returns an XRTBool, so it is compared as nonzero against the expected bool.
        EXPECT_EQ(a.event(c.evt, c.w) != 0, c.handled);
        if (*c.traced) {
            EXPECT_TRUE(device.traced(c.traced)) << device.trace();
        }
        if (*c.notTraced) {
            EXPECT_FALSE(device.traced(c.notTraced)) << device.trace();
        }
    }
}

TEST(WindowAdapter, StopAnsweredBackgroundKeepsTheApplet)
{
    struct Case {
        const char *answer;
        uint8_t flagAfter;
    } cases[] = {{"'background'", 0}, {"'Background'", 1}, {"'later'", 1}, {"true", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        WindowDevice device({{kOwn, std::string("elk.setTestCaseList({})\n"
                                                "elk.regHandlers({ onAppEvent = function(e) return ") +
                                        c.answer + " end })\n"}});
        Adapter a(device, kOwn);
        uint8_t stopFlag = 1;
        // The event's dword carries the flag's address, and the adapter writes the answer through
        // it. The event counts as handled in every case.
        EXPECT_TRUE(a.event(1, 0, reinterpret_cast<XRTDWord>(&stopFlag)));
        EXPECT_EQ(stopFlag, c.flagAfter);
    }
}

TEST(WindowAdapter, StartEventHandsTheArgumentsOverAndUrlsArriveAsText)
{
    WindowDevice device({{kOwn, "elk.setTestCaseList({})\n"
                                "elk.regHandlers({ onAppEvent = function(e, x) print('start', x) end,\n"
                                "                  onPostURL = function(u) print('url', u) return true end })\n"}});
    Adapter a(device, kOwn);
    XRTAppStart start{};
    // The args reach onAppEvent as its second argument; the trace checked below shows "start\t-ra
    // Fixture".
    start.args = "-ra Fixture";
    EXPECT_TRUE(a.event(0, 0, reinterpret_cast<XRTDWord>(&start)));
    EXPECT_TRUE(device.traced("start\t-ra Fixture"));
    const char url[] = "elkwin:back?x=1";
    // For event 19 the dword points at a C string, which onPostURL receives as Lua text.
    EXPECT_TRUE(a.event(19, 0, reinterpret_cast<XRTDWord>(url)));
    EXPECT_TRUE(device.traced("url\telkwin:back?x=1"));
}

TEST(WindowAdapter, PromptThatCannotOpenCallsBackWithMinusOne)
{
    // No applet is active to take the prompt: the callback hears -1 at once.
    WindowDevice device({{kOwn, "elk.setTestCaseList({ {name='p', func=function()\n"
                                "  elk.prompt('t', 'x', 'A:B', function(b) print('button', b) end)\n"
                                "  elk.prompt('t', 'x', 'A:B', 'not a function')\n"
                                "end} })\n"}});
    Adapter a(device, kOwn);
    ASSERT_NE(a.getList(), nullptr);
    a.runCase(1);
    // With no applet to show it, the prompt fails at once and the callback runs during the same
    // case with -1.
    EXPECT_TRUE(device.traced("button\t-1")) << device.trace();
    // The second prompt has no function: its answer reaches none, not the first one's.
    EXPECT_TRUE(device.traced("Couldn't call the callback function!")) << device.trace();
}

TEST(WindowAdapter, ExitEndsTheModuleFromInsideTheScript)
{
    WindowDevice device({{kOwn, "elk.setTestCaseList({ {name='bye', func=function() elk.exit() print('after') end} })\n"
                                "elk.regHandlers({})\n"}});
    {
        Adapter a(device, kOwn);
        ASSERT_NE(a.getList(), nullptr);
        a.runCase(1);
        // The engine is gone: the list, the run function and the hook use it no more.
        ELKTestList *again = IELKEXT_GetTestList(a.ext, nullptr);
        EXPECT_EQ(again, nullptr);
        EXPECT_FALSE(a.event(3));
        a.list->entries[0].run(a.ext);
    }
    // elk.exit stops the case at once, so the print after it never runs.
    EXPECT_FALSE(device.traced("after")) << device.trace();
    device.platform().shutdown();
    EXPECT_TRUE(device.platform().leakReports().empty());
}

// ---- identity from string resource 1234 ----

TEST(WindowIdentity, FieldsAreReadByPosition)
{
    struct Case {
        const char *name;
        std::optional<std::string> identity;
        // Worked cases. BlanksAndNoPrefix fills the kernel field with ten blanks plus "0F00A000".
        // ShortText is 24 characters ("TestModuleID: " is 14, Hex is 10), so the kernel field at
        // 39 lies beyond the text and reads as 0. Garbage has no hex digits, so every class reads
        // as 0, and characters 85..99 give a 15-'#' name.
        bool elkStarts; // the applet class comes out of the text
    } cases[] = {
        {"Hex", DefaultIdentity(), true},
        {"BlanksAndNoPrefix", Identity("  F00A001 ", "          " + Hex(kApplet).substr(2), "   0", "Fixture"), true},
        {"BlankTestModule", Identity("          ", "          " + Hex(kApplet), "0", "Fixture"), true},
        {"ShortText", std::string("TestModuleID: ") + Hex(kOwn), false},
        {"Garbage", std::string(100, '#'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WindowDevice device(
            {{kOwn, "elk.setTestCaseList({ {name='only', func=function() elkLog.logStatus('SUCCESS', 'ok') end} })\n"}},
            c.identity);
        // The kernel applet's class answers only when the text named it.
        void *obj = nullptr;
        // This is the device's first create request, so it is the one that reads string 1234.
        const XRTResult r = ISHELL_CreateInstance(device.shell(), kApplet, &obj);
        if (c.elkStarts) {
            ASSERT_EQ(r, XRT_SUCCESS);
            // Releases the probe before the run, so device.run starts the applet afresh.
            IBASE_Release(obj);
            device.run("-ra");
            const std::string log = device.log();
            // A blank test-module field parses as 0, so there is no script module to run and the
            // log gets no case.
            if (std::string(c.name) == "BlankTestModule") {
                EXPECT_EQ(log.find("CASE 1"), std::string::npos) << log; // module class 0: no script runs
            } else {
                EXPECT_NE(log.find("RESULT SUCCESS 0 ok"), std::string::npos) << log;
            }
        } else {
            // Not an ELK applet: an adapter for that class, which finds no script and fails.
            EXPECT_NE(r, XRT_SUCCESS);
            if (obj) IBASE_Release(obj);
        }
    }
}

// A text that ends before the module name leaves the module without a name, and so without a log
// of its own: ELK leaves it out and says what is wrong with the text, instead of running its cases
// into a hidden ".elk" file.
TEST(WindowIdentity, TextEndingBeforeTheNameIsReportedNotRunIntoAHiddenLog)
{
    const std::string full = DefaultIdentity();
    // Characters 0..72 are kept, so the text has 73 characters and the name field at 85 is empty.
    // The module's reader then sets its problem text, and ELK is expected to put that text into
    // elk.dbg after "Load modules failed:".
    const std::string cut = full.substr(0, 73); // ends after the user-mode applet field
    WindowDevice device({{kOwn, "elk.setTestCaseList({ {name='only', func=function() "
                                "elkLog.logStatus('SUCCESS', 'ok') end} })\n"}},
                        cut);
    device.run("-ra");
    // An empty name would give a log called just ".elk"; the run must not create it.
    EXPECT_FALSE(fs::exists(device.dir() / ".elk"));
    const std::string debug = testing::readFile(device.dir() / "Shared" / "tvk" / "elk.dbg");
    EXPECT_NE(debug.find("Load modules failed: the identity text (string 1234) has 73 characters; its module name "
                         "starts at character 85"),
              std::string::npos)
        << debug;
    EXPECT_NE(debug.find("No module found to run"), std::string::npos) << debug;
    EXPECT_FALSE(device.platform().applets().isRunning(kApplet)); // the run is over, nothing waits
    EXPECT_TRUE(device.traced("Lua2ELKAdapter: the identity text (string 1234) has 73 characters")) << device.trace();
}

TEST(WindowIdentity, MissingResourceIsReadAgainOnTheNextRequest)
{
    // No string 1234 at all. The module marks the identity as read only after it finds the
    // resource, so each request tries again.
    WindowDevice device({{kOwn, "elk.setTestCaseList({})\n"}}, std::nullopt);
    void *obj = nullptr;
    EXPECT_NE(ISHELL_CreateInstance(device.shell(), kApplet, &obj), XRT_SUCCESS);
    // The trace names the class of the request that tried the read: first the applet's, then
    // 0F00A001 on the next request.
    EXPECT_TRUE(device.traced("Lua2ELKAdapter(0x0F00A000):  No 1234 string resource in .mif!")) << device.trace();
    obj = nullptr;
    ISHELL_CreateInstance(device.shell(), kOwn, &obj);
    EXPECT_TRUE(device.traced("Lua2ELKAdapter(0x0F00A001):  No 1234 string resource in .mif!")) << device.trace();
    if (obj) { // an adapter after all (any class makes one): ended the way ELK ends it
        IELKEXT_Abort(static_cast<IELKExt *>(obj));
        IELKEXT_Release(static_cast<IELKExt *>(obj));
    }
}

// ---- whole ELK runs ----

struct RunCase {
    const char *name;
    const char *script;
    const char *args;
    const char *input;
    // Each pattern is searched for after the end of the previous match, so the list also fixes the
    // order.
    std::vector<std::string> inOrder; // patterns of the log, in this order
    std::vector<std::string> absent;
};
// Gives gtest the case name to print in failure messages, instead of the struct's bytes.
void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(WindowRun, LeavesTheExpectedLog)
{
    const RunCase &c = GetParam();
    WindowDevice device({{kOwn, c.script}});
    device.run(c.args, c.input);
    const std::string log = device.log();
    size_t at = 0;
    for (const auto &pattern : c.inOrder) {
        std::smatch m;
        const std::string rest = log.substr(at);
        ASSERT_TRUE(std::regex_search(rest, m, std::regex(pattern))) << pattern << "\n" << log << device.trace();
        // Moves past the whole match. With "CASE 2 \\S+ ask" then "LOG ran ask", the second search
        // starts where the first match ends.
        at += static_cast<size_t>(m.position(0) + m.length(0));
    }
    // Absent patterns are searched for over the whole log, not after the ordered matches.
    for (const auto &pattern : c.absent)
        EXPECT_FALSE(std::regex_search(log, std::regex(pattern))) << pattern << "\n" << log;
    device.platform().shutdown();
    EXPECT_TRUE(device.platform().leakReports().empty());
}

// 'auto' has kind 0 and 'ask' kind 1 ('int'). The string 'not a case' ends the list, so 'after the
// hole' is never case 3.
const char kTwoKinds[] = R"(
elk.setTestCaseList({
  { name = 'auto', func = function() elkLog.log('ran auto') elkLog.logStatus('SUCCESS', 'auto done') end },
  { name = 'ask', type = 'int', func = function() elkLog.log('ran ask') elk.msgInt('Is it fine?') end },
  'not a case',
  { name = 'after the hole' },
})
)";

// In these runs -ra runs all cases and -ri only the interactive one (no CASE 1). "-rs Fixture,ask"
// selects one case by module and name. The input's command 201 gives a pass, 202 a fail, and 207 a
// retry before the 201. In LogLibraryRules, log keeps only its second argument, 'Success' logs as
// STATUS0, and start(42) writes no START line.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowRun,
    ::testing::Values(
        RunCase{"AutomatedThenVerdictPass",
                kTwoKinds,
                "-ra",
                "wait 1000\ncommand 201\n",
                // Interactive cases come first; each case runs its own function whatever the order.
                {"CASE 2 \\S+ ask", "LOG ran ask", "RESULT SUCCESS", "CASE 1 \\S+ auto", "LOG ran auto",
                 "RESULT SUCCESS 0 auto done"},
                {"after the hole", "CASE 3"}},
        RunCase{"VerdictFail",
                kTwoKinds,
                "-ri",
                "wait 1000\ncommand 202\n",
                {"CASE 2 \\S+ ask", "RESULT FAILED"},
                {"CASE 1"}},
        RunCase{"RetryRunsTheSameCaseAgain",
                kTwoKinds,
                "-ri",
                "wait 1000\ncommand 207\nwait 1000\ncommand 201\n",
                {"CASE 2 \\S+ ask", "LOG ran ask", "RESULT SUCCESS"},
                {"ran auto"}},
        RunCase{"SelectedCaseRunsItsOwnFunction",
                kTwoKinds,
                "-rs Fixture,ask",
                "wait 1000\ncommand 201\n",
                {"CASE 2 \\S+ ask", "LOG ran ask", "RESULT SUCCESS"},
                {"ran auto"}},
        RunCase{
            "AsyncCaseEndedByItsError",
            "elk.setTestCaseList({\n"
            "  { name = 'broken', type = 'async', func = function() error('async broke') end },\n"
            "  { name = 'next', func = function() elkLog.logStatus('SUCCESS', 'next ran') end } })\n",
            "-ra",
            "",
            {"CASE 1 \\S+ broken", "RESULT FAILED 0 .*async broke", "CASE 2 \\S+ next", "RESULT SUCCESS 0 next ran"},
            {}},
        RunCase{"AsyncCaseEndedFromAPromptAnswer",
                "elk.setTestCaseList({ { name = 'asked', type = 'async', func = function()\n"
                "  elk.prompt('Title', 'Pick the second', 'First:Second', function(b)\n"
                "    elkLog.logStatus(b == 1 and 'SUCCESS' or 'FAILED', 'button ' .. b) elk.resumeTest() end)\n"
                "end } })\n",
                "-ra",
                "wait 1000\nkey RIGHT\nkey SELECT\n",
                {"CASE 1 \\S+ asked", "RESULT SUCCESS 0 button 1"},
                {}},
        RunCase{"AsyncCaseEndedByAKey",
                "local waiting = false\n"
                "elk.regHandlers({ onKey = function(k) if waiting then waiting = false\n"
                "  elkLog.logStatus('SUCCESS', 'key ' .. k) elk.resumeTest() return true end end })\n"
                "elk.setTestCaseList({ { name = 'key', type = 'async', func = function() waiting = true end } })\n",
                "-ra",
                "wait 1000\nkey 5\n",
                {"CASE 1 \\S+ key", "RESULT SUCCESS 0 key \\d+"},
                {}},
        RunCase{"UrlComesBackThroughTheHandler",
                "elk.regHandlers({ onPostURL = function(u) elkLog.logStatus('SUCCESS', 'back: ' .. u)\n"
                "  elk.resumeTest() return true end })\n"
                "elk.setTestCaseList({ { name = 'url', type = 'async', func = function() elk.sendURL('elkwin:x?y') end "
                "} })\n",
                "-ra",
                "",
                {"CASE 1 \\S+ url", "RESULT SUCCESS 0 back: elkwin:x\\?y"},
                {}},
        RunCase{"EndlessCaseFailsAndTheRunGoesOn",
                "elk.setTestCaseList({\n"
                "  { name = 'forever', func = function() while true do end end },\n"
                "  { name = 'next', func = function() elkLog.logStatus('SUCCESS', 'next ran') end } })\n",
                "-ra",
                "",
                {"CASE 1 \\S+ forever", "RESULT FAILED 0 .*instruction limit", "CASE 2 \\S+ next",
                 "RESULT SUCCESS 0 next ran"},
                {}},
        RunCase{"LogLibraryRules",
                "elk.setTestCaseList({ { name = 'rules', func = function()\n"
                "  elkLog.log('first', 'second')\n"
                "  elkLog.logStatus('SUCCESS')\n"
                "  elkLog.logStatus('Success', 'odd word')\n"
                "  elkLog.start(42)\n"
                "  elkLog.setOption('FAILED')\n"
                "  elkLog.logStatus('POSTPROGRESS', 'kept')\n"
                "end } })\n",
                "-ra",
                "",
                {"LOG second", "RESULT STATUS0 0 odd word", "RESULT POSTPROGRESS 0 kept"},
                // The status word alone is no text: nothing is logged for it.
                {"LOG first", "START 1 42", "RESULT \\S+ 0 SUCCESS"}},
        RunCase{"ManyMessagesInOneCase",
                "elk.setTestCaseList({ { name = 'many', func = function()\n"
                "  for i = 1, 40 do elk.msgInt('message ' .. i) elk.sendURL('elkwin:' .. i) end\n"
                "  elkLog.logStatus('SUCCESS', 'sent') end } })\n",
                "-ra",
                "",
                {"RESULT SUCCESS 0 sent"},
                {}},
        RunCase{"FailuresOnlyOption",
                "elk.setTestCaseList({\n"
                "  { name = 'quiet', func = function() elkLog.setOption('failed') elkLog.logStatus('SUCCESS', "
                "'hidden') end },\n"
                "  { name = 'loud', func = function() elkLog.logStatus('FAILED', 'shown') end } })\n",
                "-ra",
                "",
                {"RESULT FAILED 0 shown"},
                {"hidden"}}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// What a whole run reports case by case (as `mossim run` reads the log) when a script changes the
// log's filter or cleans the log up in the middle of a case, or logs a status word alone.
struct OutcomeCase {
    const char *name;
    const char *script;
    // The order of the latestOutcomes summary, which is not necessarily the order the cases ran
    // in.
    std::vector<std::pair<std::string, moss::elklog::Verdict>> outcomes; // in the order reported
};
void PrintTo(const OutcomeCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowRunOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

// Reads the log as the run summary does, keeping each case's latest outcome. Every case must have
// run and appear once, with the expected verdicts in the expected order.
TEST_P(WindowRunOutcomes, EveryCaseIsReportedOnceWithItsVerdict)
{
    const OutcomeCase &c = GetParam();
    WindowDevice device({{kOwn, c.script}});
    device.run("-ra");
    const std::string log = device.log();
    std::vector<std::pair<std::string, moss::elklog::Verdict>> seen;
    for (const auto &o : moss::elklog::latestOutcomes(moss::elklog::parseLog(log))) {
        EXPECT_TRUE(o.ran) << o.name << "\n" << log;
        seen.emplace_back(o.name, o.verdict);
    }
    EXPECT_EQ(seen, c.outcomes) << log;
    device.platform().shutdown();
    EXPECT_TRUE(device.platform().leakReports().empty());
}

using moss::elklog::Verdict;
// In AllAgainFromInsideACase 'quiet' comes last because it was never written. A status word with
// no text, as in StatusWordAlone, leaves the case with no result.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowRunOutcomes,
    ::testing::Values(
        OutcomeCase{"FailuresOnlyFromInsideACase",
                    "elk.setTestCaseList({\n"
                    "  { name = 'quiet', func = function() elkLog.setOption('failed') elkLog.logStatus('SUCCESS', "
                    "'q') end },\n"
                    "  { name = 'next', func = function() elkLog.logStatus('SUCCESS', 'n') end } })\n",
                    {{"quiet", Verdict::Passed}, {"next", Verdict::Passed}}},
        OutcomeCase{"AllAgainFromInsideACase",
                    "elk.setTestCaseList({\n"
                    "  { name = 'quiet', func = function() elkLog.setOption('failed') elkLog.logStatus('SUCCESS', "
                    "'q') end },\n"
                    "  { name = 'loud', func = function() elkLog.setOption('all') elkLog.logStatus('FAILED', "
                    "'l') end },\n"
                    "  { name = 'last', func = function() elkLog.logStatus('SUCCESS', 'z') end } })\n",
                    // The failed case and the last one are in the file; the passed, unwritten one
                    // is vouched for by the run's closing count.
                    {{"loud", Verdict::Failed}, {"last", Verdict::Passed}, {"quiet", Verdict::Passed}}},
        OutcomeCase{"CleanupInsideACase",
                    "elk.setTestCaseList({\n"
                    "  { name = 'cleans', func = function() elkLog.cleanup() elkLog.logStatus('SUCCESS', "
                    "'after the clean-up') end },\n"
                    "  { name = 'next', func = function() elkLog.logStatus('SUCCESS', 'n') end } })\n",
                    {{"cleans", Verdict::Passed}, {"next", Verdict::Passed}}},
        OutcomeCase{"StatusWordAlone",
                    "elk.setTestCaseList({ { name = 'word', func = function() elkLog.logStatus('SUCCESS') end } "
                    "})\n",
                    {{"word", Verdict::NoResult}}}),
    [](const ::testing::TestParamInfo<OutcomeCase> &info) { return std::string(info.param.name); });

TEST(WindowRunTrace, OutputAndStackChecksReachTheTrace)
{
    // The script prints once while loading and again inside the case, then writes 205 characters
    // with io.write before raising an error. The test looks for all three in the trace.
    WindowDevice device({{kOwn, "print('loaded')\n"
                                "elk.setTestCaseList({ { name = 'e', func = function() io.write(string.rep('x', 200), "
                                "'|end') error('plain') end } })\n"}});
    device.run("-ra");
    EXPECT_TRUE(device.traced("loaded"));
    // Output longer than one read arrives whole, in pieces.
    std::string joined;
    for (const auto &l : device.platform().trace().lines())
        if (l.find("Lua2ELKAdapter.cpp") != std::string::npos) joined += l.substr(l.find(' ') + 1);
    // Searches for a run of 100 x's, which must come through whole even though the output arrives
    // in pieces.
    EXPECT_NE(joined.find(std::string(200, 'x').substr(0, 100)), std::string::npos) << joined;
    EXPECT_NE(joined.find("x|end"), std::string::npos) << device.trace();
    // The error leaves the Lua stack unbalanced, and the adapter's check after the case is
    // expected to report it.
    EXPECT_TRUE(device.traced("Lua2ELKAdapter_CommonTest: top leaked")) << device.trace();
}

} // namespace
} // namespace moss
