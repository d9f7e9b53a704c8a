/* The vObject parser suite on the simulator: elkvobjecttests runs on a throwaway device with the
 * data files each test writes (or the shipped ones), against the real parser component; doubles
 * that wrap the real component stand in for parsers that get a rule or the write-back wrong. */
#include "testing/SharedTestData.h"
#include "testing/ElkHarness.h"

#include <vobject/IvObject.h>

#include "core/ObjectBase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using moss::testing::ElkHarness;
using Records = std::vector<std::string>;

const char kDeliverable[] = "elkvobjecttests";
const char kLog[] = "vobjectparser";

const char kCard[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Example\r\nN:Example;Ann;;;\r\nEND:VCARD\r\n";
const char kCalendar[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nSUMMARY:abc\r\n"
                         "DTSTART:20240101T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

class VObjectSuite : public ::testing::Test {
  protected:
    VObjectSuite() : h({kDeliverable})
    {
    }

    // Replaces the shipped data with the files given ("vcard/a.vcf" -> text).
    void useData(const std::vector<std::pair<std::string, std::string>> &files)
    {
        std::filesystem::remove_all(h.moduleDir(kDeliverable) / "vobjectparser");
        for (const auto &[path, text] : files)
            h.writeDeviceFile(std::string(kDeliverable) + "/vobjectparser/" + path, text);
    }
    // Runs the whole suite; answers its records.
    Records run()
    {
        EXPECT_TRUE(h.runElk(kDeliverable, "-ra"));
        return h.sessionRecords(kDeliverable, kLog);
    }
    static std::vector<std::string> starting(const Records &records, const std::string &prefix)
    {
        std::vector<std::string> out;
        for (const std::string &r : records) {
            if (r.rfind(prefix, 0) == 0) out.push_back(r);
        }
        return out;
    }
    static bool has(const Records &records, const std::string &line)
    {
        return std::find(records.begin(), records.end(), line) != records.end();
    }

    ElkHarness h;
};

TEST_F(VObjectSuite, ShippedDataRunsOneCaseEachAndPasses)
{
    Records records = run();
    size_t files = 0;
    for (const char *dir : {"vcal", "vcard", "vproperty"}) {
        for ([[maybe_unused]] const auto &e :
             std::filesystem::directory_iterator(h.moduleDir(kDeliverable) / "vobjectparser" / dir))
            ++files;
    }
    ASSERT_GT(files, 20u);
    EXPECT_EQ(starting(records, "CASE ").size(), files + 1);
    EXPECT_EQ(starting(records, "DONE PASSED").size(), files + 1);
    EXPECT_TRUE(starting(records, "DONE FAILED").empty());
    EXPECT_TRUE(h.shutDown().empty()) << ElkHarness::describe(h.shutDown());
}

TEST_F(VObjectSuite, WithoutDataOnlyExceptionalPropertiesRuns)
{
    useData({});
    Records records = run();
    ASSERT_EQ(starting(records, "CASE ").size(), 1u);
    EXPECT_NE(starting(records, "CASE ")[0].find("ExceptionalProperties"), std::string::npos);
    EXPECT_EQ(starting(records, "DONE PASSED").size(), 1u);
}

TEST_F(VObjectSuite, IndicesRestartInEachDirectoryAndTheKindTellsTheFilesApart)
{
    useData({{"vcal/one.ics", kCalendar},
             {"vcal/two.ics", kCalendar},
             {"vcard/one.vcf", kCard},
             {"vproperty/one.vcf", kCard}});
    Records records = run();
    EXPECT_EQ(
        starting(records, "LOG FILE : "),
        (Records{"LOG FILE : fs:/~/vobjectparser/vproperty/one.vcf", "LOG FILE : fs:/~/vobjectparser/vcal/one.ics",
                 "LOG FILE : fs:/~/vobjectparser/vcal/two.ics", "LOG FILE : fs:/~/vobjectparser/vcard/one.vcf"}));
    // Each case begins its sub-case with its file's index + 1.
    EXPECT_EQ(starting(records, "START "), (Records{"START 1 ", "START 1 ", "START 1 ", "START 2 ", "START 1 "}));
    EXPECT_EQ(starting(records, "DONE PASSED").size(), 5u);
}

TEST_F(VObjectSuite, EveryFileOfALargeDirectoryRunsItsOwnCase)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "vcard/c%03d.vcf", i);
        files.emplace_back(name, kCard);
    }
    useData(files);
    Records records = run();
    Records opened = starting(records, "LOG FILE : ");
    ASSERT_EQ(opened.size(), 300u);
    EXPECT_EQ(opened[256], "LOG FILE : fs:/~/vobjectparser/vcard/c256.vcf");
    EXPECT_EQ(opened[299], "LOG FILE : fs:/~/vobjectparser/vcard/c299.vcf");
    EXPECT_EQ(starting(records, "DONE PASSED").size(), 301u);
}

TEST_F(VObjectSuite, AFileThatDoesNotRoundTripFailsItsCaseAndTheRunGoesOn)
{
    useData({{"vcard/a-truncated.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut"},
             {"vcard/b-good.vcf", kCard},
             {"vproperty/bad-date.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:20230230T100000\r\n"
                                        "END:VEVENT\r\nEND:VCALENDAR\r\n"}});
    Records records = run();
    EXPECT_EQ(starting(records, "DONE FAILED").size(), 2u);
    EXPECT_EQ(starting(records, "DONE PASSED").size(), 2u);
    EXPECT_TRUE(has(records, "LOG IForceFeed EFAILED"));
    EXPECT_TRUE(has(records, "LOG 1st time Parsing failed."));
    EXPECT_TRUE(has(records, "LOG FAILED to parse property"));
    EXPECT_TRUE(has(records, "LOG FAILED in property test"));
    EXPECT_TRUE(has(records, "LOG Compare cardobjects is success"));
}

// ---- Doubles of the parser's objects ------------------------------------------------------------

// An object that wraps a real one and lets a test decide what AddProperty and AddComponent answer.
struct LaxObject : moss::Counted<LaxObject, IvObject> {
    IvObject face;
    uint32_t references = 1;
    IvObject *real = nullptr;
    std::function<bool(uint32_t id)> accept; // true: accept the property whatever the rule says
    ~LaxObject()
    {
        IVOBJECT_Release(real);
    }
};

#define LAX(p) (LaxObject::self(p))
XRTResult laxQuery(IvObject *p, XRTIid iid, void **out)
{
    return IBASE_QueryInterface(LAX(p)->real, iid, out);
}
XRTResult laxGetType(IvObject *p, uint32_t *t)
{
    return IVOBJECT_GetType(LAX(p)->real, t);
}
XRTResult laxGetName(IvObject *p, char *b, uint32_t n, uint32_t *o)
{
    return IVOBJECT_GetName(LAX(p)->real, b, n, o);
}
XRTResult laxGetVersion(IvObject *p, uint32_t *v)
{
    return IVOBJECT_GetVersion(LAX(p)->real, v);
}
XRTResult laxSetVersion(IvObject *p, uint32_t v)
{
    return IVOBJECT_SetVersion(LAX(p)->real, v);
}
XRTResult laxPropCount(IvObject *p, uint32_t id, uint32_t *c)
{
    return IVOBJECT_GetPropertyCount(LAX(p)->real, id, c);
}
XRTResult laxPropAt(IvObject *p, uint32_t id, uint32_t i, IvProperty **o)
{
    return IVOBJECT_GetPropertyAt(LAX(p)->real, id, i, o);
}
XRTResult laxAddProperty(IvObject *p, IvProperty *prop)
{
    uint32_t id = 0;
    IVPROPERTY_GetId(prop, &id);
    if (LAX(p)->accept && LAX(p)->accept(id)) return XRT_SUCCESS;
    return IVOBJECT_AddProperty(LAX(p)->real, prop);
}
XRTResult laxRemoveProperty(IvObject *p, IvProperty *prop)
{
    return IVOBJECT_RemoveProperty(LAX(p)->real, prop);
}
XRTResult laxCompCount(IvObject *p, uint32_t t, uint32_t *c)
{
    return IVOBJECT_GetComponentCount(LAX(p)->real, t, c);
}
XRTResult laxCompAt(IvObject *p, uint32_t i, uint32_t t, IvObject **o)
{
    return IVOBJECT_GetComponentAt(LAX(p)->real, i, t, o);
}
XRTResult laxAddComponent(IvObject *, IvObject *)
{
    return XRT_SUCCESS;
} // holds it nowhere
XRTResult laxRemoveComponent(IvObject *, IvObject *)
{
    return XRT_SUCCESS;
}

const IvObjectVtbl kLaxTable = {LaxObject::addRef, LaxObject::release, laxQuery,          laxGetType,
                                laxGetName,        laxGetVersion,      laxSetVersion,     laxPropCount,
                                laxPropAt,         laxAddProperty,     laxRemoveProperty, laxCompCount,
                                laxCompAt,         laxAddComponent,    laxRemoveComponent};

// Serves `cls` as a lax wrapper around the real component.
void serveLax(ElkHarness &h, XRTClsId cls, std::function<bool(uint32_t)> accept)
{
    moss::ComponentFactory real = ElkHarness::realFactory(cls);
    h.components().add(cls, "lax", [real, accept](const moss::ComponentContext &ctx, void **out) -> XRTResult {
        void *inner = nullptr;
        XRTResult r = real(ctx, &inner);
        if (r != XRT_SUCCESS) return r;
        auto *o = new LaxObject;
        o->face.pvt = &kLaxTable;
        o->real = static_cast<IvObject *>(inner);
        o->accept = accept;
        *out = &o->face;
        return XRT_SUCCESS;
    });
}

TEST_F(VObjectSuite, ExceptionalPropertiesFailsForTheFirstRuleTheEventBreaks)
{
    struct Case {
        const char *what;
        std::function<bool(uint32_t)> accept;
        const char *expected; // the record that names the broken rule, or null
    } cases[] = {
        {"keeps every rule", nullptr, nullptr},
        {"takes a second RECURRENCE-ID", [](uint32_t id) { return id == 36; },
         "LOG [36] Property must not occur more than once"},
        {"takes a second DTSTART", [](uint32_t id) { return id == 17; },
         "LOG [17] Property must not occur more than once"},
        {"takes DURATION after DTEND", [](uint32_t id) { return id == 20; },
         "NOTE XRTVPROPERTY_DTEND and XRTVPROPERTY_DURATION MUST NOT occur in the same Event Object-Cal Version 2.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ElkHarness harness({kDeliverable});
        std::filesystem::remove_all(harness.moduleDir(kDeliverable) / "vobjectparser");
        serveLax(harness, XRTCLSID_VCALENDAR, nullptr);
        serveLax(harness, XRTCLSID_VEVENT, c.accept);
        ASSERT_TRUE(harness.runElk(kDeliverable, "-ra"));
        Records records = harness.caseRecords(kDeliverable, kLog, "ExceptionalProperties");
        if (!c.expected) {
            EXPECT_EQ(records, (Records{"START 1 ", "RESULT SUCCESS 0 "}));
            continue;
        }
        EXPECT_TRUE(has(records, c.expected)) << ::testing::PrintToString(records);
        // The failed result says which rule the event broke.
        const Records failed = starting(records, "RESULT FAILED 0 ");
        ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(records);
        EXPECT_GT(failed[0].size(), std::string("RESULT FAILED 0 ").size()) << failed[0];
    }
}

TEST_F(VObjectSuite, ExceptionalPropertiesEndsQuietlyWhenItsObjectsCannotBeMade)
{
    useData({});
    h.components().remove(XRTCLSID_VEVENT);
    Records records = run();
    EXPECT_EQ(h.caseRecords(kDeliverable, kLog, "ExceptionalProperties"), (Records{"START 1 ", "RESULT SUCCESS 0 "}));
}

// A parser whose write-back text is changed by a test before the suite reads it again.
struct EditingParser : moss::Counted<EditingParser, IObjectParser> {
    IObjectParser face;
    uint32_t references = 1;
    IObjectParser *real = nullptr;
    std::function<std::string(std::string)> edit;
    ~EditingParser()
    {
        IOBJECTPARSER_Release(real);
    }
};

#define EDIT(p) (EditingParser::self(p))
XRTResult editQuery(IObjectParser *p, XRTIid iid, void **out)
{
    if (iid == XRTIID_OBJECTPARSER) {
        EditingParser::addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    return IOBJECTPARSER_QueryInterface(EDIT(p)->real, iid, out);
}
XRTResult editGetObject(IObjectParser *p, uint32_t i, IvObject **o)
{
    return IOBJECTPARSER_GetObject(EDIT(p)->real, i, o);
}
XRTResult editGetCount(IObjectParser *p, uint32_t *c)
{
    return IOBJECTPARSER_GetObjectCount(EDIT(p)->real, c);
}
XRTResult editGetBuffer(IObjectParser *p, IvObject *obj, char *buf, uint32_t size, uint32_t *needed)
{
    uint32_t n = 0;
    XRTResult r = IOBJECTPARSER_GetBuffer(EDIT(p)->real, obj, nullptr, 0, &n);
    if (r != XRT_SUCCESS) return r;
    std::string text(n, '\0');
    IOBJECTPARSER_GetBuffer(EDIT(p)->real, obj, text.data(), n, &n);
    text.resize(n ? n - 1 : 0);
    text = EDIT(p)->edit(text);
    if (needed) *needed = static_cast<uint32_t>(text.size() + 1);
    if (!buf) return XRT_SUCCESS;
    if (size < text.size() + 1) return XRT_EBUFFERTOOSMALL;
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return XRT_SUCCESS;
}
XRTResult editParseBuffer(IObjectParser *p, const char *d, uint32_t n)
{
    return IOBJECTPARSER_ParseBuffer(EDIT(p)->real, d, n);
}
const IObjectParserVtbl kEditTable = {EditingParser::addRef, EditingParser::release, editQuery,      editGetObject,
                                      editGetCount,          editGetBuffer,          editParseBuffer};

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(VObjectSuite, WriteBackComparisonsReadValuesAsTheSuiteAlwaysHas)
{
    struct Case {
        const char *what;
        const char *file;
        const char *text;
        std::function<std::string(std::string)> edit;
        bool passes;
        const char *expected; // a record the case logs, or null
        const char *result;   // the result a failed case logs: it says what differs
    } cases[] = {
        {"card losing a property", "vcard/a.vcf", kCard,
         [](std::string t) { return replaced(t, "N:Example;Ann;;;\r\n", ""); }, false,
         "LOG Number of propeties in both the cards are not same",
         "RESULT FAILED 0 fs:/~/vobjectparser/vcard/a.vcf: the written-back copy differs: the card has 3 properties, 2 "
         "in the copy"},
        {"calendar losing a property", "vcal/a.ics", kCalendar,
         [](std::string t) { return replaced(t, "VERSION:2.0\r\n", ""); }, false, "LOG Compare CalObjects is failed",
         "RESULT FAILED 0 fs:/~/vobjectparser/vcal/a.ics: the written-back copy differs: VCALENDAR has 1 properties, 0 "
         "in the copy"},
        {"longer text in the copy", "vcal/a.ics", kCalendar,
         [](std::string t) { return replaced(t, "SUMMARY:abc", "SUMMARY:abcd"); }, true,
         "LOG Compare CalObjects is success", nullptr},
        {"shorter text in the copy", "vcard/a.vcf", kCard,
         [](std::string t) { return replaced(t, "FN:Ann Example", "FN:Ann Exampl"); }, false,
         "LOG property in calobject1 is not presented in calobject 2",
         "RESULT FAILED 0 fs:/~/vobjectparser/vcard/a.vcf: the written-back copy differs: FN: \"Ann Example\" before, "
         "\"Ann Exampl\" in the copy"},
        {"event changed", "vcal/a.ics", kCalendar,
         [](std::string t) { return replaced(t, "20240101T100000Z", "20240101T100001Z"); }, false,
         "LOG Events are not same in two calobjects",
         "RESULT FAILED 0 fs:/~/vobjectparser/vcal/a.ics: the written-back copy differs: DTSTART: \"20240101T100000Z\" "
         "before, \"20240101T100001Z\" in "
         "the copy"},
        {"property missing from the copy's card", "vcard/a.vcf", kCard,
         [](std::string t) { return replaced(t, "FN:Ann Example", "X-FN:Ann Example"); }, false,
         "LOG Property in card1 does not exist in card2",
         "RESULT FAILED 0 fs:/~/vobjectparser/vcard/a.vcf: the written-back copy differs: VCARD: FN (property ID 59) "
         "is missing from the copy"},
        {"copy does not read", "vcal/a.ics", kCalendar,
         [](std::string t) { return replaced(replaced(t, "END:VEVENT\r\n", ""), "END:VCALENDAR\r\n", ""); }, false,
         "LOG 2nd time Parsing failed.",
         "RESULT FAILED 0 fs:/~/vobjectparser/vcal/a.ics: the written-back text does not read again to its end: the "
         "parser answers 17"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ElkHarness harness({kDeliverable});
        std::filesystem::remove_all(harness.moduleDir(kDeliverable) / "vobjectparser");
        harness.writeDeviceFile(std::string(kDeliverable) + "/vobjectparser/" + c.file, c.text);
        moss::ComponentFactory real = ElkHarness::realFactory(XRTCLSID_OBJECTPARSER);
        auto edit = c.edit;
        harness.components().add(XRTCLSID_OBJECTPARSER, "editing",
                                 [real, edit](const moss::ComponentContext &ctx, void **out) -> XRTResult {
                                     void *inner = nullptr;
                                     XRTResult r = real(ctx, &inner);
                                     if (r != XRT_SUCCESS) return r;
                                     auto *p = new EditingParser;
                                     p->face.pvt = &kEditTable;
                                     p->real = static_cast<IObjectParser *>(inner);
                                     p->edit = edit;
                                     *out = &p->face;
                                     return XRT_SUCCESS;
                                 });
        ASSERT_TRUE(harness.runElk(kDeliverable, "-ra"));
        Records records = harness.sessionRecords(kDeliverable, kLog);
        EXPECT_EQ(starting(records, "DONE PASSED").size(), c.passes ? 2u : 1u) << ::testing::PrintToString(records);
        EXPECT_TRUE(has(records, c.expected)) << ::testing::PrintToString(records);
        if (c.result) {
            EXPECT_TRUE(has(records, c.result)) << ::testing::PrintToString(records);
        }
    }
}

// A comparison step that cannot be made (memory runs out while a value is read) fails its case:
// the search for a property among the copy's candidates must not go on to the next candidate and
// call the lost step a match. Every allocation of a write-back case is failed in turn, on an event
// with two attendees (the search for the second one meets the first on the way). A disturbed case
// either logs exactly what the undisturbed one did and passes, or fails.
TEST(VObjectSuiteAllocationFailures, ACaseThatLostAComparisonStepFails)
{
    const char kTwoAttendees[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                                 "ATTENDEE:mailto:a@example.com\r\nATTENDEE:mailto:b@example.com\r\n"
                                 "DTSTART:20240101T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const char kCase[] = "PropertyParseGetBufferTest_VCAL";
    struct Seen {
        Records records; // the case's records, its DONE line last
        uint64_t allocations = 0;
        bool passed() const
        {
            return !records.empty() && records.back().rfind("DONE PASSED", 0) == 0;
        }
    };
    auto runCase = [&](std::optional<uint64_t> failAt) {
        ElkHarness harness({kDeliverable});
        std::filesystem::remove_all(harness.moduleDir(kDeliverable) / "vobjectparser");
        harness.writeDeviceFile(std::string(kDeliverable) + "/vobjectparser/vcal/a.ics", kTwoAttendees);
        const uint64_t before = harness.platform().heap().allocationCount();
        if (failAt) harness.failAllocation(*failAt);
        Seen seen;
        // A module that cannot load under the fault is refused before it runs: no case, nothing to check.
        std::string refused;
        if (!harness.platform().startApplet(harness.elkApplet(kDeliverable),
                                            (std::string("-rs VObjectParser,") + kCase).c_str(), refused))
            return seen;
        EXPECT_EQ(harness.runUntilIdle(), moss::EventLoop::RunEnd::Idle);
        seen.allocations = harness.platform().heap().allocationCount() - before;
        seen.records = harness.caseRecords(kDeliverable, kLog, kCase);
        for (const std::string &r : harness.sessionRecords(kDeliverable, kLog))
            if (r.rfind("DONE ", 0) == 0) seen.records.push_back(r);
        EXPECT_TRUE(harness.shutDown().empty()) << "with allocation " << failAt.value_or(0) << " failed";
        return seen;
    };
    const Seen base = runCase(std::nullopt);
    ASSERT_FALSE(base.records.empty());
    ASSERT_TRUE(base.passed()) << ::testing::PrintToString(base.records);
    ASSERT_TRUE(std::find(base.records.begin(), base.records.end(), "LOG Compare CalObjects is success") !=
                base.records.end());
    bool lostAStep = false; // a run met the fault this test is about
    for (uint64_t k = 1; k <= base.allocations; ++k) {
        const Seen seen = runCase(k);
        if (seen.records == base.records || seen.records.empty()) continue; // untouched, or the case never ran
        EXPECT_FALSE(seen.passed()) << "allocation " << k << " failed:\n" << ::testing::PrintToString(seen.records);
        lostAStep = lostAStep || std::find(seen.records.begin(), seen.records.end(),
                                           "LOG FAILED to parse 1st Property with id [6]") != seen.records.end();
        if (::testing::Test::HasFailure()) break; // the first case that goes wrong says enough
    }
    EXPECT_TRUE(lostAStep) << "no failed allocation reached the attendee comparison";
}

// A data file whose path does not fit the device's file listing (63 characters with its folder)
// cannot be opened under the cut name the listing reports: the case names the file and says why.
TEST_F(VObjectSuite, ADataFileWithATooLongPathIsNamedWithTheReason)
{
    const std::string name = "a-calendar-file-whose-name-is-much-too-long.ics"; // 25 + 47 characters
    useData({{"vcal/" + name, kCalendar}, {"vcal/short.ics", kCalendar}});
    Records records = run();
    const std::string cut = ("fs:/~/vobjectparser/vcal/" + name).substr(0, 63);
    EXPECT_TRUE(has(records, "LOG FILE : " + cut)) << ::testing::PrintToString(records);
    EXPECT_TRUE(has(records, "LOG EFAILED to open file"));
    EXPECT_TRUE(
        has(records, "LOG The data file's path is longer than the 63 characters the device's file listing holds"))
        << ::testing::PrintToString(records);
    EXPECT_TRUE(has(records, "RESULT FAILED 0 " + cut +
                                 ": cannot open it: the data file's path is longer than the 63 characters the device's "
                                 "file listing holds and was cut to this; shorten its name"))
        << ::testing::PrintToString(records);
    EXPECT_EQ(starting(records, "DONE PASSED").size(), 2u); // ExceptionalProperties and short.ics
}

// ELK checks a resume record against the test list of a module it creates only to ask; when the
// record names a case that writes none, ELK discards it and releases that module without an
// abort. The suite's data lists and objects go with the module: the run that follows leaks nothing.
TEST_F(VObjectSuite, AModuleReleasedWithoutAnAbortLeavesNothingBehind)
{
    std::string pref(40, '\0');
    auto put32 = [&pref](size_t at, uint32_t v) { std::memcpy(&pref[at], &v, 4); };
    put32(0, 0x0106246Cu); // the suite's test module
    put32(4, 1);           // its second case: a write-back case, which writes no resume record
    pref[30] = 3;
    put32(32, 0x01081398u); // written by the suite's kernel-mode ELK applet
    h.writeDeviceFile(std::string(kDeliverable) + "/elk.pref", pref);
    Records records = run();
    EXPECT_FALSE(h.deviceFileExists(std::string(kDeliverable) + "/elk.pref"));
    EXPECT_TRUE(starting(records, "DONE FAILED").empty()) << ::testing::PrintToString(records);
    EXPECT_GT(starting(records, "DONE PASSED").size(), 10u);
    const auto leaks = h.shutDown();
    EXPECT_TRUE(leaks.empty()) << ElkHarness::describe(leaks);
}

// ---- The shared corpora, as a tester adds them to the suite's data folders ----------------------

std::filesystem::path sharedData()
{
    return std::filesystem::path(MOSS_SHARED_TESTDATA) / "vobject";
}

// Every valid calendar of public/ and realworld/ goes into vcal/, every card into vcard/, and each
// file's write-back case passes. Three files of public/ are broken on purpose and stay out.
TEST(VObjectSuiteSharedCorpora, EveryValidFilePassesItsWriteBackCase)
{
    std::vector<std::pair<std::string, std::string>> files; // data path -> text
    for (const char *folder : {"public", "realworld"}) {
        const std::filesystem::path dir = sharedData() / folder;
        if (!std::filesystem::is_directory(dir)) MOSS_SHARED_TESTDATA_MISSING(dir);
        for (const auto &e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            const std::string ext = e.path().extension().string();
            if (name == "libical-incoming.ics" || name == "libical-issue252.ics" || name == "libical-issue253.ics")
                continue;
            if (ext == ".ics") files.emplace_back("vcal/" + name, moss::testing::readFile(e.path()));
            if (ext == ".vcf") files.emplace_back("vcard/" + name, moss::testing::readFile(e.path()));
        }
    }
    ASSERT_GT(files.size(), 180u);
    ElkHarness h({kDeliverable});
    std::filesystem::remove_all(h.moduleDir(kDeliverable) / "vobjectparser");
    for (const auto &[path, text] : files)
        h.writeDeviceFile(std::string(kDeliverable) + "/vobjectparser/" + path, text);
    ASSERT_TRUE(h.runElk(kDeliverable, "-ra"));
    // Each write-back case logs its file first; a failed one says why in its result.
    std::vector<std::string> failed;
    std::string file;
    size_t passed = 0;
    for (const std::string &r : h.sessionRecords(kDeliverable, kLog)) {
        if (r.rfind("LOG FILE : ", 0) == 0) file = r.substr(11);
        if (r.rfind("RESULT FAILED", 0) == 0) failed.push_back(file + ": " + r);
        if (r.rfind("DONE PASSED", 0) == 0) ++passed;
    }
    EXPECT_TRUE(failed.empty()) << failed.size() << " files fail:\n" << ::testing::PrintToString(failed);
    EXPECT_EQ(passed, files.size() + 1);
    EXPECT_TRUE(h.shutDown().empty());
}

TEST_F(VObjectSuite, TheListCannotBeBuiltWithoutTheParser)
{
    h.components().remove(XRTCLSID_OBJECTPARSER);
    h.runElk(kDeliverable, "-ra");
    const std::string log = h.logText(kDeliverable, kLog);
    EXPECT_NE(log.find("Cannot create ObjectParser instance"), std::string::npos) << log;
    EXPECT_NE(log.find("ObjectParser Instance EFAILED"), std::string::npos) << log;
    EXPECT_EQ(log.find("ExceptionalProperties"), std::string::npos) << log; // no case ran
}

} // namespace
