// The vObject parser through its interfaces, as modules and other components use it: parsing,
// writing back, feeding in pieces, parsed values, the event's rules, and hostile input.
#include "ObjectDiff.h"

#include "testing/SharedTestData.h"
#include "testing/TestDevice.h"

#include <vobject/IvObject.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using moss::testing::boot;
using moss::testing::FixtureDevice;
using moss::testing::testOptions;

// Fixture for the tests here: boots a platform on a fixture device and creates one object parser
// with its force-feed interface; every parse goes through parser_, and each one replaces the
// objects the previous one left.
class VObjectParser : public ::testing::Test {
protected:
    void SetUp() override {
        booted_ = boot(testOptions(device_.root()));
        ASSERT_EQ(create(XRTCLSID_OBJECTPARSER, &parser_), XRT_SUCCESS);
        // The feed interface is queried from the same parser, so pieces fed through feed_ are read
        // back as objects through parser_.
        ASSERT_EQ(IOBJECTPARSER_QueryInterface(parser_, XRTIID_FORCEFEED, (void **)&feed_), XRT_SUCCESS);
    }
    void TearDown() override {
        // feed_ is released first, then the parser it was queried from.
        XRT_RELEASEIF(feed_);
        XRT_RELEASEIF(parser_);
    }
    template <class T>
    XRTResult create(XRTClsId cls, T **out) {
        // Instances come from the booted platform with no outer object; the cast lets callers pass
        // a typed pointer.
        return booted_->platform->createInstance(cls, nullptr, reinterpret_cast<void **>(out));
    }
    XRTResult parse(const std::string &text) {
        // The whole document in one call; the size is narrowed to the 32 bits the interface takes.
        return IOBJECTPARSER_ParseBuffer(parser_, text.data(), static_cast<uint32_t>(text.size()));
    }
    // The caller owns the returned reference and must release it; when the call fails the
    // expectation is recorded and the pointer stays null.
    IvObject *object(uint32_t index = 0) {
        IvObject *o = nullptr;
        EXPECT_EQ(IOBJECTPARSER_GetObject(parser_, index, &o), XRT_SUCCESS);
        return o;
    }
    std::string write(IvObject *o) {
        uint32_t size = 0;
        // Two calls: the first, with no buffer, asks only for the size, which counts the
        // terminating NUL; the second fills a string of that size.
        EXPECT_EQ(IOBJECTPARSER_GetBuffer(parser_, o, nullptr, 0, &size), XRT_SUCCESS);
        std::string text(size, '\0');
        EXPECT_EQ(IOBJECTPARSER_GetBuffer(parser_, o, text.data(), size, &size), XRT_SUCCESS);
        // Cuts the string at its first NUL, dropping the terminator so the result compares as
        // plain text.
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    static std::string propertyText(IvProperty *p) {
        uint32_t size = 0;
        // Mode 0 gives the value as text, with the same size-then-fill calls as write.
        EXPECT_EQ(IVPROPERTY_Parse(p, 0, nullptr, 0, &size), XRT_SUCCESS);
        std::string text(size, '\0');
        EXPECT_EQ(IVPROPERTY_Parse(p, 0, text.data(), size, &size), XRT_SUCCESS);
        // The size includes the terminator, so one byte is dropped; a size of 0 gives an empty
        // string.
        text.resize(size ? size - 1 : 0);
        return text;
    }
    // A readable dump of an object tree: names, groups, parameters and values, for comparing.
    static std::string dump(IvObject *o, int depth = 0) {
        std::string out;
        char name[128] = {0};
        uint32_t n = 0;
        IVOBJECT_GetName(o, name, sizeof name, &n);
        out += std::string(depth * 2, ' ') + "BEGIN " + name + "\n";
        uint32_t count = 0;
        // A filter of 0 counts and walks every property; other tests pass a property ID there to
        // reach only that kind.
        IVOBJECT_GetPropertyCount(o, 0, &count);
        for (uint32_t i = 0; i < count; ++i) {
            IvProperty *p = nullptr;
            IVOBJECT_GetPropertyAt(o, 0, i, &p);
            char pname[256] = {0}, group[256] = {0};
            IVPROPERTY_GetName(p, pname, sizeof pname, &n);
            IVPROPERTY_GetGroup(p, group, sizeof group, &n);
            uint32_t id = 0;
            IVPROPERTY_GetId(p, &id);
            // Each property becomes one line: group, a bar, the name and "#" with its ID, then
            // ";NAME=v1,v2" per parameter, then ":" and its text. An ungrouped VERSION with ID 57
            // gives "  |VERSION#57:2.1" at depth 0.
            out += std::string(depth * 2 + 2, ' ') + group + "|" + pname + "#" + std::to_string(id);
            uint32_t parms = 0;
            IVPROPERTY_GetParmCount(p, 0, &parms);
            for (uint32_t k = 0; k < parms; ++k) {
                IvParm *m = nullptr;
                IVPROPERTY_GetParmAt(p, 0, k, &m);
                char mname[128] = {0};
                IVPARM_GetName(m, mname, sizeof mname, &n);
                out += std::string(";") + mname + "=";
                uint32_t values = 0;
                IVPARM_GetValueCount(m, &values);
                for (uint32_t v = 0; v < values; ++v) {
                    char value[1024] = {0};
                    IVPARM_GetValueAt(m, 0, v, nullptr, value, sizeof value, &n);
                    out += std::string(v ? "," : "") + value;
                }
                // Each parameter and property handed out is released here, so a dump leaves no
                // references behind.
                IVPARM_Release(m);
            }
            out += ":" + propertyText(p) + "\n";
            IVPROPERTY_Release(p);
        }
        uint32_t components = 0;
        IVOBJECT_GetComponentCount(o, 0, &components);
        for (uint32_t i = 0; i < components; ++i) {
            IvObject *c = nullptr;
            IVOBJECT_GetComponentAt(o, i, 0, &c);
            // Components recurse one level deeper, indented two more spaces; only BEGIN lines are
            // written, so nesting is read from the indentation.
            out += dump(c, depth + 1);
            IVOBJECT_Release(c);
        }
        return out;
    }

    FixtureDevice device_;
    std::unique_ptr<moss::testing::BootedPlatform> booted_;
    IObjectParser *parser_ = nullptr;
    IForceFeed *feed_ = nullptr;
};

// A version 2.1 card using what that version allows: bare TYPE values, a group prefix, UTF-8 in N
// and FN, and a NOTE in ISO-8859-1 quoted-printable whose soft line break splits a word.
const char kCard21[] =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N:M\xc3\xbcller;Hans;;Dr.;\r\n"
    "FN:Hans M\xc3\xbcller\r\n"
    "TEL;HOME;VOICE:+49 30 1234567\r\n"
    "item1.EMAIL;INTERNET:hans@example.org\r\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Gr=FC=DFe aus=0D=0ABerlin, sehr lange Zeile die umgebro=\r\n"
    "chen werden muss\r\n"
    "END:VCARD\r\n";

TEST_F(VObjectParser, ReadsACardWithItsParametersGroupsAndEncodings) {
    ASSERT_EQ(parse(kCard21), XRT_SUCCESS);
    IvObject *card = object();
    uint32_t type = 0, version = 0, count = 0;
    IVOBJECT_GetType(card, &type);
    IVOBJECT_GetVersion(card, &version);
    IVOBJECT_GetPropertyCount(card, 0, &count);
    EXPECT_EQ(type, XRTCLSID_VCARD);
    EXPECT_EQ(version, (uint32_t)XRTVVERSION_VCARD_21);
    // VERSION, N, FN, TEL, EMAIL and NOTE make six; the group is not a property of its own.
    EXPECT_EQ(count, 6u);
    // Bare HOME and VOICE are read as TYPE parameters, the group sits before the bar, and the note
    // is decoded from its charset into UTF-8 with the soft break joined and the encoded CR LF
    // kept.
    EXPECT_EQ(dump(card), "BEGIN VCARD\n"
                          "  |VERSION#57:2.1\n"
                          "  |N#68:M\xc3\xbcller;Hans;;Dr.;\n"
                          "  |FN#59:Hans M\xc3\xbcller\n"
                          "  |TEL#64;TYPE=HOME;TYPE=VOICE:+49 30 1234567\n"
                          "  item1|EMAIL#60;TYPE=INTERNET:hans@example.org\n"
                          "  |NOTE#67;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Gr\xc3\xbc\xc3\x9f"
                          "e aus\r\nBerlin, sehr lange Zeile die umgebrochen werden muss\n");
    IvProperty *n = nullptr;
    ASSERT_EQ(IVOBJECT_GetPropertyAt(card, XRTVPROPERTY_N, 0, &n), XRT_SUCCESS);
    char field[64];
    uint32_t size = 0;
    // Fields of a structured value count from 0, so field 1 of the N value is the given name.
    ASSERT_EQ(IVPROPERTY_GetField(n, 1, field, sizeof field, &size), XRT_SUCCESS);
    EXPECT_STREQ(field, "Hans");
    // Index 9 lies past the five fields and reports no such field rather than an empty one.
    EXPECT_EQ(IVPROPERTY_GetField(n, 9, field, sizeof field, &size), XRT_VOBJ_ENOSUCH);
    IVPROPERTY_Release(n);
    IvProperty *note = nullptr;
    ASSERT_EQ(IVOBJECT_GetPropertyAt(card, XRTVPROPERTY_NOTE, 0, &note), XRT_SUCCESS);
    // Mode 0 text is the decoded value, not the quoted-printable form on the line.
    EXPECT_EQ(propertyText(note), "Gr\xc3\xbc\xc3\x9f"
                                  "e aus\r\nBerlin, sehr lange Zeile die umgebrochen werden muss");
    IVPROPERTY_Release(note);
    IVOBJECT_Release(card);
}

TEST_F(VObjectParser, WritesBackTextThatReadsToTheSameObject) {
    ASSERT_EQ(parse(kCard21), XRT_SUCCESS);
    IvObject *first = object();
    // The dump is taken before writing and before the next parse, which replaces the parser's
    // objects.
    std::string before = dump(first);
    std::string text = write(first);
    // Writing back keeps the 2.1 form: bare types rather than TYPE=, and the note encoded again
    // into ISO-8859-1 quoted-printable.
    EXPECT_NE(text.find("TEL;HOME;VOICE:"), std::string::npos) << text;
    EXPECT_NE(text.find("CHARSET=ISO-8859-1:Gr=FC=DFe"), std::string::npos) << text;
    IVOBJECT_Release(first);
    ASSERT_EQ(parse(text), XRT_SUCCESS) << text;
    IvObject *second = object();
    // Reading the written text gives the same dump: names, groups, IDs, parameters and decoded
    // values alike.
    EXPECT_EQ(dump(second), before);
    IVOBJECT_Release(second);
}

} // namespace

namespace {

// Root of the shared vObject test data, given by the MOSS_SHARED_TESTDATA macro.
std::filesystem::path sharedData() { return std::filesystem::path(MOSS_SHARED_TESTDATA) / "vobject"; }

// Regular files of a folder, sorted so test names and order stay stable; the error_code overload
// turns a missing folder into an empty list.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path &dir) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
        if (e.is_regular_file()) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- The shared corpora: every file a test of its own, named after it ----------------------------

// Three files of public/ are broken on purpose (a mangled copy of a calendar, one cut short); they
// are held to what any input is held to, as the hostile ones are.
bool brokenOnPurpose(const std::string &name) {
    return name == "libical-incoming.ics" || name == "libical-issue252.ics" || name == "libical-issue253.ics";
}

// Only calendars and cards count as documents in public/ and realworld/; the hostile folder takes
// every file.
bool isCorpusDocument(const std::filesystem::path &file) {
    const std::string ext = file.extension().string();
    return ext == ".ics" || ext == ".vcf";
}

struct CorpusFile {
    std::string folder;         // public, realworld, hostile
    std::filesystem::path path; // empty: the folder is missing
    bool valid = false;         // must round-trip; else it must only end in an error or an object
};

// Walks public, realworld and hostile in that order; a folder with no matching file still gives
// one entry with an empty path, so absent data shows up as a test of its own instead of vanishing.
std::vector<CorpusFile> corpus() {
    std::vector<CorpusFile> out;
    for (const char *folder : {"public", "realworld", "hostile"}) {
        const bool hostile = std::string(folder) == "hostile";
        std::vector<std::filesystem::path> files;
        for (const auto &f : filesIn(sharedData() / folder)) {
            if (hostile || isCorpusDocument(f)) files.push_back(f);
        }
        if (files.empty()) out.push_back({folder, {}, false});
        // A file must round-trip only if it is neither hostile nor one of the files broken on
        // purpose.
        for (const auto &f : files) out.push_back({folder, f, !hostile && !brokenOnPurpose(f.filename().string())});
    }
    return out;
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// The index suffix keeps names unique when two files map to the same text, as "a-b.ics" and
// "a.b.ics" in public would both give "public_a_b_ics".
std::string corpusTestName(const ::testing::TestParamInfo<CorpusFile> &info) {
    std::string name =
        info.param.folder + "_" + (info.param.path.empty() ? "missing" : info.param.path.filename().string());
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name + "_" + std::to_string(info.index);
}

// The parser fixture with a CorpusFile as its parameter.
class SharedCorpus : public VObjectParser, public ::testing::WithParamInterface<CorpusFile> {};

// A valid file reads, each of its objects is a calendar or a card, every value of the first one
// reads as its property's kind, and each object writes back to text that reads again to an equal object. Any
// other file ends in an error or in objects, whose text reads again too, and what is written is
// not out of proportion to what was read (nothing is expanded).
TEST_P(SharedCorpus, ReadsAndWritesBack) {
    const CorpusFile &file = GetParam();
    if (file.path.empty()) {
        MOSS_SHARED_TESTDATA_MISSING((sharedData() / file.folder).string());
    }
    const std::string text = moss::testing::readFile(file.path);
    const XRTResult r = parse(text);
    uint32_t count = 0;
    IOBJECTPARSER_GetObjectCount(parser_, &count);
    // A valid file must read without error to at least one object; any other file may end either
    // way, but only in success or EBADRECORD.
    if (file.valid) {
        ASSERT_EQ(r, XRT_SUCCESS);
        ASSERT_GT(count, 0u);
    } else {
        ASSERT_TRUE(r == XRT_SUCCESS || r == XRT_EBADRECORD) << r;
    }
    // Dumps and written texts are collected first, because every later parse replaces the objects
    // of this one.
    std::vector<std::string> before, written, unreadable;
    size_t writtenBytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        IvObject *o = object(i);
        uint32_t type = 0;
        IVOBJECT_GetType(o, &type);
        // Bare components are wrapped in a calendar, so each object handed out is expected to be a
        // calendar or a card.
        EXPECT_TRUE(type == XRTCLSID_VCALENDAR || type == XRTCLSID_VCARD) << "object " << i << " is of type " << type;
        before.push_back(dump(o));
        written.push_back(write(o));
        writtenBytes += written.back().size();
        // elkvobjecttests compares the first object of a file, parsing its values.
        if (i == 0) {
            // Only the first object is checked for unreadable values; the check runs on every
            // file, but only a valid file fails on what it finds.
            if (auto u = moss::vobject::firstUnreadableValue(o, "object 0")) unreadable.push_back(*u);
        }
        IVOBJECT_Release(o);
    }
    if (file.valid) {
        EXPECT_TRUE(unreadable.empty()) << ::testing::PrintToString(unreadable);
    }
    // Written text may be at most four times the input plus 64 bytes per object and 64 more; a
    // 1000-byte file of two objects may write up to 4192 bytes.
    EXPECT_LE(writtenBytes, 4 * text.size() + 64 * (count + 1));
    for (uint32_t i = 0; i < count; ++i) {
        // Each written object must read alone, to exactly one object with the same dump, even when
        // its source file was broken or hostile.
        ASSERT_EQ(parse(written[i]), XRT_SUCCESS) << written[i];
        uint32_t again = 0;
        IOBJECTPARSER_GetObjectCount(parser_, &again);
        EXPECT_EQ(again, 1u) << written[i];
        IvObject *o = object();
        EXPECT_EQ(dump(o), before[i]) << "written as:\n" << written[i];
        IVOBJECT_Release(o);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SharedCorpus, ::testing::ValuesIn(corpus()), corpusTestName);

} // namespace

namespace {

// ---- Parsed values by kind ----------------------------------------------------------------------

// One property inside a calendar of the given version, parsed; its record, its ID.
struct Parsed {
    XRTResult result = XRT_EFAILED;
    uint32_t id = 0;
    std::vector<unsigned char> record;
    template <class T>
    const T &as() const {
        // Reinterprets the record's bytes as the given record type; it is meant for use once
        // result is success and record holds what Parse wrote.
        return *reinterpret_cast<const T *>(record.data());
    }
};

// Fixture that wraps one property line in a minimal object and reads it back as a record; the
// object stays in object_ so a test can still write it after checking the record.
class ParsedValues : public VObjectParser {
protected:
    // The property is taken at index 1 because VERSION, written first, is index 0. Each call
    // releases the object of the previous one, so a test may call it repeatedly.
    Parsed parseProperty(const std::string &line, const char *version = "2.0", const char *object = "VCALENDAR") {
        Parsed out;
        XRT_RELEASEIF(object_);
        std::string doc =
            std::string("BEGIN:") + object + "\r\nVERSION:" + version + "\r\n" + line + "\r\nEND:" + object + "\r\n";
        EXPECT_EQ(parse(doc), XRT_SUCCESS) << doc;
        IvObject *o = object_ = this->object();
        if (!o) return out;
        IvProperty *p = nullptr;
        EXPECT_EQ(IVOBJECT_GetPropertyAt(o, 0, 1, &p), XRT_SUCCESS);
        if (!p) return out;
        IVPROPERTY_GetId(p, &out.id);
        uint32_t size = 0;
        // Mode 1 asks for the parsed record instead of text, with the same size-then-fill calls.
        out.result = IVPROPERTY_Parse(p, 1, nullptr, 0, &size);
        if (out.result == XRT_SUCCESS) {
            out.record.resize(size);
            out.result = IVPROPERTY_Parse(p, 1, out.record.data(), size, &size);
        }
        // The record rebuilds a property whose record is the same.
        if (out.result == XRT_SUCCESS) {
            IvProperty *clone = nullptr;
            EXPECT_EQ(create(XRTCLSID_VPROPERTY, &clone), XRT_SUCCESS);
            // The clone is built from the record alone under the same ID; a name is given because
            // Init refuses the extension ID without one.
            EXPECT_EQ(IVPROPERTY_Init(clone, out.id, "X-NAME", 1, out.record.data(), size, 0), XRT_SUCCESS);
            uint32_t again = 0;
            EXPECT_EQ(IVPROPERTY_Parse(clone, 1, nullptr, 0, &again), XRT_SUCCESS) << line;
            std::vector<unsigned char> second(again);
            EXPECT_EQ(IVPROPERTY_Parse(clone, 1, second.data(), again, &again), XRT_SUCCESS);
            // rebuilt_ keeps the clone's text, so tests can check how a record is written back, as
            // a duration giving "-P1W2DT3H4M5S" again.
            rebuilt_ = propertyText(clone);
            IVPROPERTY_Release(clone);
            // The listed IDs are kept out of the byte comparison: their records hold pointers into
            // their own block, which differ between the two buffers even when the values agree.
            if (out.id != 21 && out.id != 24 && out.id != 35 && out.id != 22 && out.id != 41 && out.id != 58 &&
                out.id != 1 && out.id != 11 && out.id != 28 && out.id != 31 && out.id != 60 && out.id != 64 &&
                out.id != 66 && out.id != 72 && out.id != 75) {
                // Records without pointers compare byte for byte.
                EXPECT_EQ(second, out.record) << line;
            }
        }
        // Only the property is released; object_ lives until the next call or TearDown.
        IVPROPERTY_Release(p);
        return out;
    }
    // The last parsed object is released before the base fixture releases the parser.
    void TearDown() override {
        XRT_RELEASEIF(object_);
        VObjectParser::TearDown();
    }
    IvObject *object_ = nullptr;
    std::string rebuilt_;
};

// Rows give the expected form and fields; form 0 marks a row whose value is not read as a date at
// all. By the rows, a date alone has form 3, a local date-time 1, one ending in Z 2, and a month
// and day without a year 4.
TEST_F(ParsedValues, DateTimesInEveryFormReadToTheirFields) {
    struct Case {
        const char *line;
        uint32_t form, year, month, day, hour, minute, second;
        uint8_t utc, hasOffset;
        int32_t offset;
    } cases[] = {
        {"DTSTART:20240229", 3, 2024, 2, 29, 0, 0, 0, 0, 0, 0},
        {"DTSTART:20240301T101500", 1, 2024, 3, 1, 10, 15, 0, 0, 0, 0},
        {"DTSTAMP:20231231T235960Z", 2, 2023, 12, 31, 23, 59, 60, 1, 0, 0},
        {"BDAY:1985-04-15", 3, 1985, 4, 15, 0, 0, 0, 0, 0, 0},
        {"REV:1996-10-22T14:00:00Z", 2, 1996, 10, 22, 14, 0, 0, 1, 0, 0},
        {"X-DATE;VALUE=DATE:20240101", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // text kind: not a date
        {"DUE:20090808T1430-0500", 1, 2009, 8, 8, 14, 30, 0, 0, 1, -5 * 3600},
        {"BDAY:--0203", 4, 0, 2, 3, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Parsed p = parseProperty(c.line);
        ASSERT_EQ(p.result, XRT_SUCCESS);
        if (c.form == 0) {
            // VALUE=DATE on an X- property does not make it a date: it stays under the extension
            // ID, and only that is checked.
            EXPECT_EQ(p.id, 23u);
            continue;
        }
        const XRTVDateTime &dt = p.as<XRTVDateTime>();
        EXPECT_EQ(dt.form, c.form);
        EXPECT_EQ(dt.year, c.year);
        EXPECT_EQ(dt.month, c.month);
        EXPECT_EQ(dt.day, c.day);
        EXPECT_EQ(dt.hour, c.hour);
        EXPECT_EQ(dt.minute, c.minute);
        // A second of 60 is accepted, as the DTSTAMP row shows.
        EXPECT_EQ(dt.second, c.second);
        EXPECT_EQ(dt.isUtc, c.utc);
        EXPECT_EQ(dt.hasOffset, c.hasOffset);
        // Only an explicit offset sets hasOffset: -0500 gives -18000 seconds with isUtc left 0.
        EXPECT_EQ(dt.utcOffset, c.offset);
    }
}

// Each line is a well-formed property whose value does not read as its kind: the document parses,
// but reading its record must fail.
TEST_F(ParsedValues, ValuesThatDoNotReadAsTheirKindAreRefusedButKept) {
    const char *lines[] = {
        "DTSTART:20241301",        // month 13
        "DTSTART:20230230T000000", // February 30
        "DTSTART:20240101T250000", // hour 25
        "DURATION:P1X",            // not a duration
        "RRULE:FREQ=SOMETIMES",    // libical refuses it
        "GEO:north;south",
        "PRIORITY:high",
        "TZOFFSETFROM:+2500",
        "EXDATE:20240101,notadate",
        "RDATE;VALUE=PERIOD:20240101T000000Z/P1Q",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        Parsed p = parseProperty(line);
        EXPECT_EQ(p.result, XRT_EBADRECORD);
        // The property is written back as it was read.
        std::string text = write(object_);
        // The written document still holds the line exactly as read, so a refused value is neither
        // lost nor rewritten.
        EXPECT_NE(text.find(line), std::string::npos) << text;
        XRT_RELEASEIF(object_);
    }
}

// A value of a type its property's ID cannot hold is read under ID 23 with its own name, as text;
// a value of a type the ID holds keeps the ID (and a malformed one is still refused).
TEST_F(ParsedValues, ValuesOfAnotherTypeAreReadAsTextUnderTheirOwnName) {
    // Rows give the line, the version and object it is wrapped in, the ID it must end under and
    // the result of reading its record.
    struct Case {
        const char *line, *version, *object;
        uint32_t id;
        XRTResult result;
    } cases[] = {
        {"BDAY;VALUE=text:circa 1800", "4.0", "VCARD", XRTVPROPERTY_EXTENSION, XRT_SUCCESS},
        {"TZ:America/New_York", "4.0", "VCARD", XRTVPROPERTY_EXTENSION, XRT_SUCCESS},
        {"TZ;VALUE=text:-05:00; EST", "3.0", "VCARD", XRTVPROPERTY_EXTENSION, XRT_SUCCESS},
        {"TZ:-0500", "3.0", "VCARD", XRTVPROPERTY_TZ, XRT_SUCCESS},
        {"TZ;VALUE=utc-offset:1:00", "3.0", "VCARD", XRTVPROPERTY_TZ, XRT_EBADRECORD},
        {"RDATE;VALUE=TIME:083000", "2.0", "VCALENDAR", XRTVPROPERTY_EXTENSION, XRT_SUCCESS},
        {"DTSTART;VALUE=URI:http://example.com/when", "2.0", "VCALENDAR", XRTVPROPERTY_EXTENSION, XRT_SUCCESS},
        {"DTSTART;VALUE=DATE:20240101", "2.0", "VCALENDAR", XRTVPROPERTY_DTSTART, XRT_SUCCESS},
        {"RDATE;VALUE=pERIOD:20240101T000000Z/PT1H", "2.0", "VCALENDAR", XRTVPROPERTY_RDATE, XRT_SUCCESS},
        {"REV;VALUE=DATE-AND-OR-TIME:20210314T092838Z", "4.0", "VCARD", XRTVPROPERTY_REV, XRT_SUCCESS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // By the rows, TZ:America/New_York in a 4.0 card and a VALUE=text TZ in 3.0 move to the
        // extension ID while TZ:-0500 in 3.0 keeps TZ, and the VALUE name is matched without
        // regard to case, as "pERIOD" shows.
        Parsed p = parseProperty(c.line, c.version, c.object);
        EXPECT_EQ(p.id, c.id);
        EXPECT_EQ(p.result, c.result);
        std::string text = write(object_);
        // Whatever ID the property ends under, it is written back with its own name and value.
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        XRT_RELEASEIF(object_);
    }
}

// What real writers do to values that are still meant as their kind: separators of a rule escaped
// as in a text, photos with a padding sign too many or a base64 symbol too few.
TEST_F(ParsedValues, LenientFormsReadAsTheirKind) {
    // The escaped semicolon is still read as the separator of the rule, so both FREQ and COUNT are
    // found; daily gives frequency 4.
    Parsed rule = parseProperty("RRULE:FREQ=DAILY\\;COUNT=10");
    ASSERT_EQ(rule.result, XRT_SUCCESS);
    EXPECT_EQ(rule.as<XRTVRecurrence>().frequency, 4u);
    EXPECT_EQ(rule.as<XRTVRecurrence>().count, 10u);
    for (const char *photo : {"PHOTO;ENCODING=b:QUJD=", "PHOTO;ENCODING=b:QUJDR", "PHOTO;ENCODING=BASE64:QUJ"}) {
        SCOPED_TRACE(photo);
        Parsed p = parseProperty(photo, "3.0", "VCARD");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        EXPECT_EQ(p.as<XRTVTypedValue>().kind, (uint32_t)XRTVKIND_BINARY);
        // value is the decoded byte count: four base64 symbols give 3 bytes and three give 2,
        // while a surplus padding sign or a fifth lone symbol is ignored. Only the third photo
        // ends in 'J', which picks 2.
        EXPECT_EQ(p.as<XRTVTypedValue>().value, std::string(photo).back() == 'J' ? 2 : 3);
    }
    // A character outside the base64 alphabet is still refused.
    EXPECT_EQ(parseProperty("PHOTO;ENCODING=b:QU*D", "3.0", "VCARD").result, XRT_EBADRECORD);
}

TEST_F(ParsedValues, EveryOtherKindReadsToItsRecord) {
    {
        Parsed p = parseProperty("DURATION:-P1W2DT3H4M5S");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        // The sign is a flag of its own, and valid is set once the duration has read.
        const XRTVDuration &d = p.as<XRTVDuration>();
        EXPECT_EQ(std::vector<int>({d.negative, d.weeks, d.days, d.hours, d.minutes, d.seconds, d.valid}),
                  std::vector<int>({1, 1, 2, 3, 4, 5, 1}));
        EXPECT_EQ(rebuilt_, "-P1W2DT3H4M5S");
        XRT_RELEASEIF(object_);
    }
    {
        Parsed p = parseProperty("RRULE:FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1MO,-1FR;BYMONTH=0;WKST=SU");
        // BYMONTH=0 is not a month: libical refuses the rule.
        EXPECT_EQ(p.result, XRT_EBADRECORD);
        XRT_RELEASEIF(object_);
        p = parseProperty("RRULE:FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1MO,-1FR;BYHOUR=0;WKST=SU");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        const XRTVRecurrence &r = p.as<XRTVRecurrence>();
        EXPECT_EQ(r.frequency, 6u); // monthly
        EXPECT_EQ(r.interval, 2u);
        EXPECT_EQ(r.count, 10u);
        // weekStart 1 stands for WKST=SU here, and syntax 2 marks a rule in 2.0 form.
        EXPECT_EQ(r.weekStart, 1u);
        EXPECT_EQ(r.syntax, 2u);
        // Each BY list is an array of biased values ending in 0; a list the rule does not name is
        // null.
        ASSERT_NE(r.lists[XRTVRECUR_BYDAY], nullptr);
        // A day entry is position times 8 plus the weekday number, signed, plus XRTVRECUR_BIAS:
        // 1MO gives 1*8+2 and -1FR gives -(1*8+6), so Monday is 2 and Friday 6.
        EXPECT_EQ(r.lists[XRTVRECUR_BYDAY][0], (uint32_t)(1 * 8 + 2 + XRTVRECUR_BIAS));
        EXPECT_EQ(r.lists[XRTVRECUR_BYDAY][1], (uint32_t)(-(1 * 8 + 6) + XRTVRECUR_BIAS));
        EXPECT_EQ(r.lists[XRTVRECUR_BYDAY][2], 0u);
        ASSERT_NE(r.lists[XRTVRECUR_BYHOUR], nullptr);
        // Because of the bias, hour 0 is stored as XRTVRECUR_BIAS and stays apart from the 0 that
        // ends the list.
        EXPECT_EQ(r.lists[XRTVRECUR_BYHOUR][0], (uint32_t)XRTVRECUR_BIAS); // hour 0 is listed
        EXPECT_EQ(r.lists[XRTVRECUR_BYMONTH], nullptr);
        XRT_RELEASEIF(object_);
    }
    {
        Parsed p = parseProperty("RRULE:MP1 1+ 2- MO #3", "1.0");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        const XRTVRecurrence &r = p.as<XRTVRecurrence>();
        // syntax 1 marks a rule in version 1.0 form, and #3 sets the count to 3.
        EXPECT_EQ(r.syntax, 1u);
        EXPECT_EQ(r.count, 3u);
        ASSERT_NE(r.lists[XRTVRECUR_BYDAY], nullptr);
        EXPECT_EQ(r.lists[XRTVRECUR_BYDAY][0], (uint32_t)(8 + 2 + XRTVRECUR_BIAS));
        // In "1+ 2- MO" both positions apply to MO: 1+ gives 8+2 and 2- gives -(2*8+2).
        EXPECT_EQ(r.lists[XRTVRECUR_BYDAY][1], (uint32_t)(-(16 + 2) + XRTVRECUR_BIAS));
        // Written back, each position carries its own day.
        EXPECT_EQ(rebuilt_, "MP1 1+ MO 2- MO #3");
        XRT_RELEASEIF(object_);
        p = parseProperty("RRULE:W2 TU TH 20241231T000000Z", "1.0");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        // The UNTIL date is packed as yyyymmdd, and untilForm 2 matches the form a date-time
        // ending in Z reads to.
        EXPECT_EQ(p.as<XRTVRecurrence>().untilDate, 20241231u);
        EXPECT_EQ(p.as<XRTVRecurrence>().untilForm, 2u);
        EXPECT_EQ(rebuilt_, "W2 TU TH 20241231T000000Z");
        XRT_RELEASEIF(object_);
        p = parseProperty("RRULE:MP1 1+ 1- MO 2+ FR #12", "1.0");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        EXPECT_EQ(rebuilt_, "MP1 1+ MO 1- MO 2+ FR #12"); // each group of days has its positions
        XRT_RELEASEIF(object_);
        p = parseProperty("EXDATE:19960417T133000Z;19960419T133000Z", "1.0");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        // Version 1.0 separates dates with semicolons; the record is written back with commas.
        EXPECT_EQ(rebuilt_, "19960417T133000Z,19960419T133000Z");
        XRT_RELEASEIF(object_);
        p = parseProperty("RRULE:D1", "1.0");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        EXPECT_EQ(p.as<XRTVRecurrence>().count, 2u); // no end given: twice
        XRT_RELEASEIF(object_);
    }
    {
        Parsed p = parseProperty("RDATE;VALUE=PERIOD:20240101T100000Z/PT1H30M,20240102T080000Z/20240102T090000Z");
        // A PERIOD list is a run of XRTVDateTime records, two per period, with reserved 1 on a
        // start and 2 on an end, closed by a record of form 0.
        ASSERT_EQ(p.result, XRT_SUCCESS);
        const XRTVDateTime *list = &p.as<XRTVDateTime>();
        EXPECT_EQ(list[0].hour, 10u);
        EXPECT_EQ(list[0].reserved, 1u);
        // A start and a duration are stored as start and end: 10:00 plus PT1H30M gives 11:30.
        EXPECT_EQ(list[1].hour, 11u);
        EXPECT_EQ(list[1].minute, 30u);
        EXPECT_EQ(list[1].reserved, 2u);
        EXPECT_EQ(list[3].hour, 9u);
        // Two periods take records 0 to 3, so record 4 ends the list.
        EXPECT_EQ(list[4].form, 0u);
        // Both periods are written back as start/end pairs; the duration form is not kept.
        EXPECT_EQ(rebuilt_, "20240101T100000Z/20240101T113000Z,20240102T080000Z/20240102T090000Z");
        XRT_RELEASEIF(object_);
        p = parseProperty("EXDATE;VALUE=DATE:");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        EXPECT_EQ(p.as<XRTVDateTime>().form, 0u); // an empty list: the end record alone
        EXPECT_EQ(rebuilt_, "");
        XRT_RELEASEIF(object_);
    }
    {
        Parsed p = parseProperty("GEO:37.386013;-122.082932");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        // A 2.0 GEO separates latitude and longitude with a semicolon; the 4.0 vCard form below is
        // a geo: URI with a comma.
        EXPECT_DOUBLE_EQ(p.as<XRTVGeo>().latitude, 37.386013);
        EXPECT_DOUBLE_EQ(p.as<XRTVGeo>().longitude, -122.082932);
        XRT_RELEASEIF(object_);
        p = parseProperty("GEO:geo:46.772673,-71.282945", "4.0", "VCARD");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        EXPECT_DOUBLE_EQ(p.as<XRTVGeo>().longitude, -71.282945);
        XRT_RELEASEIF(object_);
    }
    {
        Parsed p = parseProperty("TZOFFSETFROM:-0530");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        // Offsets are stored as signed seconds: -0530 gives -(5*3600+30*60) = -19800.
        EXPECT_EQ(p.as<int32_t>(), -(5 * 3600 + 30 * 60));
        EXPECT_EQ(rebuilt_, "-0530");
        XRT_RELEASEIF(object_);
        p = parseProperty("PRIORITY:7");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        EXPECT_EQ(p.as<int32_t>(), 7);
        XRT_RELEASEIF(object_);
    }
    {
        // A version 1.0 alarm: the four semicolon fields of its value are kept as strings.
        Parsed p = parseProperty("AALARM;TYPE=WAVE:19960415T235000;PT5M;2;file:///bell.wav", "1.0");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        const XRTVAlarm &a = p.as<XRTVAlarm>();
        // kind is 1 for this TYPE=WAVE alarm.
        EXPECT_EQ(a.kind, 1u);
        EXPECT_EQ(a.fieldCount, 4u);
        EXPECT_STREQ(a.fields[0], "19960415T235000");
        EXPECT_STREQ(a.fields[2], "2");
        // The slot after the last field holds an empty string.
        EXPECT_STREQ(a.fields[4], "");
        EXPECT_EQ(rebuilt_, "19960415T235000;PT5M;2;file:///bell.wav");
        XRT_RELEASEIF(object_);
    }
    {
        Parsed p = parseProperty("TEL;TYPE=HOME;TYPE=CELL:+1 555 0100", "3.0", "VCARD");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        const XRTVTypedValue &t = p.as<XRTVTypedValue>();
        EXPECT_EQ(t.kind, (uint32_t)XRTVKIND_TEXT);
        // The type parameters become a bit set: HOME and CELL together give 1|4 = 5.
        EXPECT_EQ(t.value, 1 | 4);
        EXPECT_STREQ(t.text, "+1 555 0100");
        XRT_RELEASEIF(object_);
        p = parseProperty("PHOTO;ENCODING=b;TYPE=JPEG:AQID", "3.0", "VCARD");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        EXPECT_EQ(p.as<XRTVTypedValue>().kind, (uint32_t)XRTVKIND_BINARY);
        // As above, value is the decoded byte count: four base64 symbols give 3.
        EXPECT_EQ(p.as<XRTVTypedValue>().value, 3);
        XRT_RELEASEIF(object_);
        p = parseProperty("PHOTO;ENCODING=b:A*ID", "3.0", "VCARD");
        EXPECT_EQ(p.result, XRT_EBADRECORD); // not base64
        XRT_RELEASEIF(object_);
    }
    {
        Parsed p = parseProperty("SUMMARY:Caf\xc3\xa9 \xf0\x9f\x98\x80\\, ok");
        ASSERT_EQ(p.result, XRT_SUCCESS);
        // A text record is UTF-16 and NUL-terminated: the two-byte UTF-8 letter becomes one unit,
        // the four-byte sequence a surrogate pair, and the escaped comma stays as written.
        std::u16string wide(reinterpret_cast<const char16_t *>(p.record.data()));
        EXPECT_EQ(wide, u"Caf\u00e9 \U0001F600\\, ok");
        XRT_RELEASEIF(object_);
    }
}

// Init checks a record before taking it: every pointer must point inside the block passed, every
// text must end inside it, and values must be valid for the ID.
TEST_F(ParsedValues, InitRefusesRecordsWhosePointersLeaveTheirBlock) {
    IvProperty *p = nullptr;
    ASSERT_EQ(create(XRTCLSID_VPROPERTY, &p), XRT_SUCCESS);
    static const char outside[] = "elsewhere";
    struct {
        XRTVTypedValue value;
        char text[8];
    } typed = {{XRTVKIND_TEXT, 0, const_cast<char *>(outside)}, "inside"};
    // The text pointer aims outside the block, so the record is refused.
    EXPECT_EQ(IVPROPERTY_Init(p, XRTVPROPERTY_TEL, nullptr, 1, &typed, sizeof typed, 0), XRT_EBADRECORD);
    typed.value.text = typed.text;
    EXPECT_EQ(IVPROPERTY_Init(p, XRTVPROPERTY_TEL, nullptr, 1, &typed, sizeof typed, 0), XRT_SUCCESS);
    EXPECT_EQ(propertyText(p), "inside");
    // A text that runs to the end of the block without its terminator.
    std::memcpy(typed.text, "12345678", 8);
    EXPECT_EQ(IVPROPERTY_Init(p, XRTVPROPERTY_TEL, nullptr, 1, &typed, sizeof typed, 0), XRT_EBADRECORD);
    XRTVDateTime bad{};
    bad.form = 3;
    bad.year = 2023;
    bad.month = 2;
    bad.day = 30;
    // A date that Parse would refuse, February 30, is refused by Init as well.
    EXPECT_EQ(IVPROPERTY_Init(p, XRTVPROPERTY_DTSTART, nullptr, 1, &bad, sizeof bad, 0), XRT_EBADRECORD);
    // 4 bytes is less than one XRTVDateTime, so the record is refused as short.
    EXPECT_EQ(IVPROPERTY_Init(p, XRTVPROPERTY_DTSTART, nullptr, 1, &bad, 4, 0), XRT_EBADRECORD); // short
    // An ID Init does not take is a bad parameter, unlike the bad records above.
    EXPECT_EQ(IVPROPERTY_Init(p, 79, nullptr, 0, "x", 1, 0), XRT_EBADPARM);
    EXPECT_EQ(IVPROPERTY_Init(p, XRTVPROPERTY_EXTENSION, nullptr, 0, "x", 1, 0), XRT_EBADPARM); // needs a name
    IVPROPERTY_Release(p);
}

// ---- Feeding in pieces --------------------------------------------------------------------------

const char kCalendar10[] =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:1.0\r\n"
    "BEGIN:VEVENT\r\n"
    "DTSTART:20240105T090000\r\n"
    "RRULE:W1 FR #4\r\n"
    "SUMMARY;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Stand-up =E2=80=93 Team Gr=C3=BCn and a long=\r\n"
    " line that goes on\r\n"
    "DESCRIPTION:folded before\r\n"
    "  whitespace that stays\r\n"
    "AALARM:20240105T085500;PT5M;1;\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// kCalendar10 is version 1.0: a quoted-printable soft break joins the next line keeping its
// leading space as content, and a fold keeps every blank. Both must come out the same whatever
// piece size splits them.
TEST_F(VObjectParser, PiecesOfAnySizeGiveTheSameObject) {
    ASSERT_EQ(parse(kCalendar10), XRT_SUCCESS);
    IvObject *whole = object();
    const std::string expected = dump(whole);
    IVOBJECT_Release(whole);
    // "long=" followed by CR LF and " line" reads as "long line": the soft break goes, the space
    // stays.
    EXPECT_NE(expected.find("Stand-up \xe2\x80\x93 Team Gr\xc3\xbcn and a long line that goes on"), std::string::npos)
        << expected;
    // The two blanks after the fold stay as two spaces in the value.
    EXPECT_NE(expected.find("folded before  whitespace that stays"), std::string::npos) << expected;
    const std::string text = kCalendar10;
    // Small sizes cut inside CR LF, escapes and UTF-8 sequences; 64 passes most lines in one
    // piece.
    for (size_t piece : {1u, 2u, 3u, 7u, 64u}) {
        SCOPED_TRACE(piece);
        // Reset clears what the previous pass fed.
        ASSERT_EQ(IFORCEFEED_Reset(feed_), XRT_SUCCESS);
        for (size_t at = 0; at < text.size(); at += piece) {
            // The last piece is shortened to what remains; with 7-byte pieces it may hold 1 to 7
            // bytes.
            ASSERT_EQ(IFORCEFEED_Feed(feed_, text.data() + at, (uint32_t)std::min(piece, text.size() - at)),
                      XRT_SUCCESS);
        }
        // A null feed of length 0 marks the end of the input before the object is read.
        ASSERT_EQ(IFORCEFEED_Feed(feed_, nullptr, 0), XRT_SUCCESS);
        IvObject *o = object();
        EXPECT_EQ(dump(o), expected);
        IVOBJECT_Release(o);
    }
}

TEST_F(VObjectParser, DocumentsOfSeveralObjectsHandOutEach) {
    ASSERT_EQ(parse("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:B\r\n"
                    "END:VCARD\r\n"),
              XRT_SUCCESS);
    uint32_t count = 0;
    IOBJECTPARSER_GetObjectCount(parser_, &count);
    // Each BEGIN:VCARD at the top level starts an object of its own, and each keeps its own
    // version.
    EXPECT_EQ(count, 2u);
    IvObject *second = object(1);
    uint32_t version = 0;
    IVOBJECT_GetVersion(second, &version);
    EXPECT_EQ(version, (uint32_t)XRTVVERSION_VCARD_40);
    IVOBJECT_Release(second);
    IvObject *none = nullptr;
    // Index 2 is one past the end: no such object, and the out pointer is left null.
    EXPECT_EQ(IOBJECTPARSER_GetObject(parser_, 2, &none), XRT_VOBJ_ENOSUCH);
    EXPECT_EQ(none, nullptr);
}

// ---- Building objects through the interface -----------------------------------------------------

TEST_F(VObjectParser, AnEventRefusesSecondInstancesAndDtendWithDuration) {
    IvObject *event = nullptr;
    ASSERT_EQ(create(XRTCLSID_VEVENT, &event), XRT_SUCCESS);
    // Builds a property from a plain text value in mode 0; the case releases the reference it
    // returns.
    auto make = [&](uint32_t id, const char *value) {
        IvProperty *p = nullptr;
        EXPECT_EQ(create(XRTCLSID_VPROPERTY, &p), XRT_SUCCESS);
        EXPECT_EQ(IVPROPERTY_Init(p, id, nullptr, 0, value, (uint32_t)std::strlen(value), 0), XRT_SUCCESS);
        return p;
    };
    struct Case {
        uint32_t first, second;
        XRTResult expected;
    } cases[] = {
        {XRTVPROPERTY_UID, XRTVPROPERTY_UID, XRT_EFAILED},
        {XRTVPROPERTY_RECURRENCE_ID, XRTVPROPERTY_RECURRENCE_ID, XRT_EFAILED},
        {XRTVPROPERTY_ATTENDEE, XRTVPROPERTY_ATTENDEE, XRT_SUCCESS}, // may occur often
        {XRTVPROPERTY_DTEND, XRTVPROPERTY_DURATION, XRT_EFAILED},
        {XRTVPROPERTY_DURATION, XRTVPROPERTY_DTEND, XRT_EFAILED},
    };
    // Each case adds two properties to an empty event and expects the second to be accepted or
    // refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        IvProperty *a = make(c.first, "a");
        IvProperty *b = make(c.second, "b");
        EXPECT_EQ(IVOBJECT_AddProperty(event, a), XRT_SUCCESS);
        // A second UID or RECURRENCE-ID is refused, as is DTEND beside DURATION in either order,
        // while ATTENDEE may repeat.
        EXPECT_EQ(IVOBJECT_AddProperty(event, b), c.expected);
        // Both are removed so the next case starts from an empty event; b's removal is not
        // checked, since b may have been refused.
        EXPECT_EQ(IVOBJECT_RemoveProperty(event, a), XRT_SUCCESS);
        IVOBJECT_RemoveProperty(event, b);
        IVPROPERTY_Release(a);
        IVPROPERTY_Release(b);
    }
    // The rule belongs to events: a to-do takes two of the same.
    IvObject *todo = nullptr;
    ASSERT_EQ(create(XRTCLSID_VTODO, &todo), XRT_SUCCESS);
    IvProperty *a = make(XRTVPROPERTY_UID, "a"), *b = make(XRTVPROPERTY_UID, "b");
    EXPECT_EQ(IVOBJECT_AddProperty(todo, a), XRT_SUCCESS);
    // The same pair of UIDs is accepted by a VTODO.
    EXPECT_EQ(IVOBJECT_AddProperty(todo, b), XRT_SUCCESS);
    IVPROPERTY_Release(a);
    IVPROPERTY_Release(b);
    IVOBJECT_Release(todo);
    IVOBJECT_Release(event);
}

TEST_F(VObjectParser, ABuiltCalendarIsWrittenAndReadBack) {
    IvObject *cal = nullptr, *event = nullptr;
    ASSERT_EQ(create(XRTCLSID_VCALENDAR, &cal), XRT_SUCCESS);
    ASSERT_EQ(IVOBJECT_SetVersion(cal, XRTVVERSION_ICAL_20), XRT_SUCCESS);
    // A calendar refuses a card version.
    EXPECT_EQ(IVOBJECT_SetVersion(cal, XRTVVERSION_VCARD_30), XRT_EBADPARM);
    ASSERT_EQ(create(XRTCLSID_VEVENT, &event), XRT_SUCCESS);
    ASSERT_EQ(IVOBJECT_AddComponent(cal, event), XRT_SUCCESS);
    // event is already a component of cal, so adding cal to event would nest an object inside
    // itself.
    EXPECT_EQ(IVOBJECT_AddComponent(event, cal), XRT_EBADPARM); // no object inside itself
    IvProperty *p = nullptr;
    ASSERT_EQ(create(XRTCLSID_VPROPERTY, &p), XRT_SUCCESS);
    // The extension name is given in lower case and the value holds a real newline, 17 bytes in
    // all.
    ASSERT_EQ(IVPROPERTY_Init(p, XRTVPROPERTY_EXTENSION, "x-my-prop", 0, "line one\nline two", 17, 0), XRT_SUCCESS);
    IvParm *m = nullptr;
    ASSERT_EQ(create(XRTCLSID_VPARM, &m), XRT_SUCCESS);
    // The first value holds quotes and a comma, so it has to be quoted when written; "b" is added
    // as a second value.
    ASSERT_EQ(IVPARM_Init(m, XRTVPARM_EXTENSION, "X-Q", "say \"hi\", then", nullptr), XRT_SUCCESS);
    ASSERT_EQ(IVPARM_AddValue(m, nullptr, "b"), XRT_SUCCESS);
    ASSERT_EQ(IVPROPERTY_AddParm(p, m), XRT_SUCCESS);
    ASSERT_EQ(IVOBJECT_AddProperty(event, p), XRT_SUCCESS);
    const std::string text = write(cal);
    // The name is written in upper case, the quotes inside the quoted value become ^', and the
    // newline becomes \n.
    EXPECT_EQ(text, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n"
                    "X-MY-PROP;X-Q=\"say ^'hi^', then\",b:line one\\nline two\r\n"
                    "END:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(parse(text), XRT_SUCCESS);
    IvObject *back = object();
    // Read back, the parameter value has its quotes again, the property text keeps the escaped \n,
    // and the property sits under the extension ID 23.
    EXPECT_EQ(dump(back), "BEGIN VCALENDAR\n  |VERSION#57:2.0\n  BEGIN VEVENT\n"
                          "    |X-MY-PROP#23;X-Q=say \"hi\", then,b:line one\\nline two\n");
    IVOBJECT_Release(back);
    IVPARM_Release(m);
    IVPROPERTY_Release(p);
    IVOBJECT_Release(event);
    IVOBJECT_Release(cal);
}

TEST_F(VObjectParser, OutTextsFollowThePlatformPattern) {
    ASSERT_EQ(parse("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Name\r\nEND:VCARD\r\n"), XRT_SUCCESS);
    IvObject *card = object();
    uint32_t needed = 0;
    char small[4];
    // A buffer too small gives EBUFFERTOOSMALL and the needed size, which counts the terminating
    // NUL.
    EXPECT_EQ(IOBJECTPARSER_GetBuffer(parser_, card, small, sizeof small, &needed), XRT_EBUFFERTOOSMALL);
    EXPECT_EQ(needed, std::strlen("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Name\r\nEND:VCARD\r\n") + 1);
    IvProperty *fn = nullptr;
    ASSERT_EQ(IVOBJECT_GetPropertyAt(card, XRTVPROPERTY_FN, 0, &fn), XRT_SUCCESS);
    EXPECT_EQ(IVPROPERTY_GetName(fn, small, 2, &needed), XRT_EBUFFERTOOSMALL);
    // "FN" needs 3 bytes with its NUL, so 2 is too small and 3 fits.
    EXPECT_EQ(needed, 3u);
    EXPECT_EQ(IVPROPERTY_GetName(fn, small, 3, &needed), XRT_SUCCESS);
    EXPECT_STREQ(small, "FN");
    IvProperty *none = nullptr;
    // Index 1 of FN lies past the card's single FN: no such property.
    EXPECT_EQ(IVOBJECT_GetPropertyAt(card, XRTVPROPERTY_FN, 1, &none), XRT_VOBJ_ENOSUCH);
    IVPROPERTY_Release(fn);
    IVOBJECT_Release(card);
}

// ---- Hostile input ------------------------------------------------------------------------------

std::string repeat(const std::string &s, size_t n) {
    // Reserves the full size once, then appends n copies.
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Holds bytes that are not text and embedded NULs, so it is turned into a string with its full
// size, not up to its first NUL.
const char kBinary[] = "BEGIN:VCARD\r\n\x01\x02\xff\xfe:\x80\x00\x00x\r\nEND:VCARD\r\n";

// Each row gives the result and object count the parse must end in; every object is then dumped,
// has its records read and is written, with those results unchecked, so these calls must only
// complete.
TEST_F(VObjectParser, HostileDocumentsGiveAnErrorOrAPartialObject) {
    struct Case {
        const char *what;
        std::string text;
        XRTResult result;
        uint32_t objects;
    } cases[] = {
        {"empty", "", XRT_EBADRECORD, 0},
        {"no object", "hello\r\nworld\r\n", XRT_EBADRECORD, 0},
        {"truncated", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Tr", XRT_EBADRECORD, 1},
        {"unterminated BEGIN", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VCALENDAR\r\nBEGIN:VTODO\r\n",
         XRT_EBADRECORD, 2},
        {"100 KB line", "BEGIN:VCARD\r\nNOTE:" + std::string(100 * 1024, 'x') + "\r\nEND:VCARD\r\n", XRT_SUCCESS, 1},
        {"line over the bound", "BEGIN:VCARD\r\nNOTE:" + std::string(5u << 20, 'x') + "\r\nEND:VCARD\r\n",
         XRT_EBADRECORD, 0},
        {"thousands deep", repeat("BEGIN:VEVENT\r\n", 5000) + repeat("END:VEVENT\r\n", 5000), XRT_EBADRECORD, 1},
        {"binary", std::string(kBinary, sizeof kBinary - 1), XRT_SUCCESS, 1},
        {"bad quoted-printable", "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;QUOTED-PRINTABLE:=ZZ=4\r\nEND:VCARD\r\n",
         XRT_SUCCESS, 1},
        // A soft break at the end takes END into the value: the card never ends.
        {"soft break into END", "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;QUOTED-PRINTABLE:a=\r\nEND:VCARD\r\n",
         XRT_EBADRECORD, 1},
        {"bad base64", "BEGIN:VCARD\r\nPHOTO;ENCODING=b:@@@@\r\nEND:VCARD\r\n", XRT_SUCCESS, 1},
        {"absurd count",
         "BEGIN:VEVENT\r\nRRULE:FREQ=SECONDLY;COUNT=2147483647;BYSECOND=" + repeat("1,", 5000) + "1\r\nEND:VEVENT\r\n",
         XRT_SUCCESS, 1},
        {"unclosed quote", "BEGIN:VCARD\r\nTEL;TYPE=\"home:1\r\nEND:VCARD\r\n", XRT_SUCCESS, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // By the rows: empty text or text with no object is an error with no object; a document
        // cut short, or with a BEGIN left open, keeps the objects begun; a 100 KiB line reads, a 5
        // MiB line is an error with no object, and 5000 nested BEGINs end in an error after one
        // object.
        EXPECT_EQ(parse(c.text), c.result);
        uint32_t count = 0;
        IOBJECTPARSER_GetObjectCount(parser_, &count);
        EXPECT_EQ(count, c.objects);
        for (uint32_t i = 0; i < count; ++i) {
            IvObject *o = object(i);
            dump(o);
            uint32_t n = 0;
            IVOBJECT_GetPropertyCount(o, 0, &n);
            for (uint32_t k = 0; k < n; ++k) {
                IvProperty *p = nullptr;
                IVOBJECT_GetPropertyAt(o, 0, k, &p);
                uint32_t size = 0;
                // Reading the record of a hostile value may fail; only that the call returns
                // matters.
                IVPROPERTY_Parse(p, 1, nullptr, 0, &size);
                IVPROPERTY_Release(p);
            }
            write(o);
            IVOBJECT_Release(o);
        }
    }
}

// Mutations of valid documents (bytes flipped, cut, repeated, spliced): nothing crashes or hangs
// and whatever reads is written back to text that reads again. Under the sanitizer build this is
// the fuzz loop; the seed is fixed so that a failure repeats.
TEST_F(VObjectParser, MutatedDocumentsNeverBreakTheParser) {
    // Seeds are the two documents above and every shared file, hostile ones included.
    std::vector<std::string> seeds = {kCard21, kCalendar10};
    for (const auto &path : filesIn(sharedData() / "public")) seeds.push_back(moss::testing::readFile(path));
    for (const auto &path : filesIn(sharedData() / "realworld")) {
        if (isCorpusDocument(path)) seeds.push_back(moss::testing::readFile(path));
    }
    for (const auto &path : filesIn(sharedData() / "hostile")) seeds.push_back(moss::testing::readFile(path));
    // A fixed seed, so a failing round repeats with the same mutations.
    uint32_t state = 12345;
    auto next = [&state] {
        // A 32-bit linear congruential step; the low 8 bits are dropped because in such a
        // generator they repeat with short periods.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    // Pieces that split and join lines, start folds, parameters, quotes and escapes, open or close
    // objects and switch encodings.
    const char *tokens[] = {"\r\n",
                            "\r\n ",
                            "=",
                            ";",
                            ":",
                            ",",
                            "\"",
                            "BEGIN:VEVENT\r\n",
                            "END:VCALENDAR\r\n",
                            "ENCODING=QUOTED-PRINTABLE",
                            "ENCODING=b",
                            "CHARSET=ISO-8859-1",
                            "\\",
                            "^",
                            "VERSION:2.1\r\n"};
    // MOSS_FUZZ_ROUNDS runs a longer session (the sanitizer build is where it pays).
    const char *env = std::getenv("MOSS_FUZZ_ROUNDS");
    // 3000 rounds unless the environment names another count.
    const int rounds = env ? std::atoi(env) : 3000;
    // Base 0 lets MOSS_FUZZ_SEED be given in decimal, in hex with 0x or in octal with a leading 0.
    if (const char *seed = std::getenv("MOSS_FUZZ_SEED")) state = static_cast<uint32_t>(std::strtoul(seed, nullptr, 0));
    for (int round = 0; round < rounds; ++round) {
        std::string text = seeds[next() % seeds.size()];
        // One to eight edits per round, stopping early once the text is empty, since every edit
        // needs a position.
        const int edits = 1 + next() % 8;
        for (int e = 0; e < edits && !text.empty(); ++e) {
            size_t at = next() % text.size();
            // Five edits: overwrite a byte, erase up to 63 bytes, insert a token, repeat up to 255
            // bytes in place, or cut the text at the position.
            switch (next() % 5) {
            case 0: text[at] = static_cast<char>(next()); break;
            case 1: text.erase(at, next() % 64); break;
            case 2: text.insert(at, tokens[next() % (sizeof tokens / sizeof tokens[0])]); break;
            case 3: text.insert(at, text.substr(at, next() % 256)); break;
            case 4: text.resize(at); break;
            }
        }
        // Kept for the failure message; the loop below binds text to each written document.
        const std::string original = text;
        XRTResult r = parse(text);
        // A mutated document may end in success or in EBADRECORD, and in nothing else.
        ASSERT_TRUE(r == XRT_SUCCESS || r == XRT_EBADRECORD) << "round " << round;
        uint32_t count = 0;
        IOBJECTPARSER_GetObjectCount(parser_, &count);
        std::vector<std::pair<std::string, std::string>> written; // dump, text
        for (uint32_t i = 0; i < count; ++i) {
            IvObject *o = object(i);
            uint32_t n = 0;
            IVOBJECT_GetPropertyCount(o, 0, &n);
            for (uint32_t k = 0; k < n; ++k) {
                IvProperty *p = nullptr;
                IVOBJECT_GetPropertyAt(o, 0, k, &p);
                uint32_t size = 0;
                // Every record that reads must be taken back by Init under the same ID, so the
                // records Parse produces pass Init's checks on pointers and bounds.
                if (IVPROPERTY_Parse(p, 1, nullptr, 0, &size) == XRT_SUCCESS && size) {
                    std::vector<unsigned char> rec(size);
                    ASSERT_EQ(IVPROPERTY_Parse(p, 1, rec.data(), size, &size), XRT_SUCCESS);
                    uint32_t id = 0;
                    IVPROPERTY_GetId(p, &id);
                    IvProperty *clone = nullptr;
                    create(XRTCLSID_VPROPERTY, &clone);
                    EXPECT_EQ(IVPROPERTY_Init(clone, id, "X-C", 1, rec.data(), size, 0), XRT_SUCCESS)
                        << "round " << round << " id " << id;
                    IVPROPERTY_Release(clone);
                }
                IVPROPERTY_Release(p);
            }
            // Dump and written text are stored before any reparse, since the next parse replaces
            // these objects.
            written.emplace_back(dump(o), write(o));
            IVOBJECT_Release(o);
        }
        for (const auto &[before, text] : written) {
            // Every written object must read without error to the same dump, however damaged the
            // input was.
            ASSERT_EQ(parse(text), XRT_SUCCESS) << "round " << round << "\n" << text;
            IvObject *o = object();
            EXPECT_EQ(dump(o), before) << "round " << round << "\nread:\n" << original << "\nwritten:\n" << text;
            IVOBJECT_Release(o);
        }
    }
}

} // namespace

namespace {

// Documents as calendar clients and phones write them: what is read, and what is written back.
TEST_F(VObjectParser, DocumentsAsRealWritersLeaveThem) {
    // Rows give input as calendar clients and phones leave it, the object count, and the dump and
    // written text of the first object.
    struct Case {
        const char *what;
        std::string text;
        uint32_t objects;
        std::string dump;    // of the first object
        std::string written; // of the first object
    } cases[] = {
        {"bare components share a calendar and are written bare",
         "BEGIN:VTIMEZONE\nTZID:X\nEND:VTIMEZONE\nBEGIN:VEVENT\nUID:1\nEND:VEVENT\n", 1,
         "BEGIN VCALENDAR\n  BEGIN VTIMEZONE\n    |TZID#50:X\n  BEGIN VEVENT\n    |UID#55:1\n",
         "BEGIN:VTIMEZONE\r\nTZID:X\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\n"},
        {"a card after a bare event stands on its own",
         "BEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nBEGIN:VCARD\r\nFN:a\r\nEND:VCARD\r\n", 2,
         "BEGIN VCALENDAR\n  BEGIN VEVENT\n    |UID#55:1\n", "BEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\n"},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n",
         1, "BEGIN VCALENDAR\n  |VERSION#57:2.0\n", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"},
        {"folded inside a UTF-8 sequence",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nSUMMARY:caf\xC3\r\n \xA9 ok\r\nEND:VCALENDAR\r\n", 1,
         "BEGIN VCALENDAR\n  |VERSION#57:2.0\n  |SUMMARY#46:caf\xC3\xA9 ok\n",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nSUMMARY:caf\xC3\xA9 ok\r\nEND:VCALENDAR\r\n"},
        {"the calendar's END left out", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:a: b\nEND:VEVENT\n", 1,
         "BEGIN VCALENDAR\n  BEGIN VEVENT\n    |SUMMARY#46:a: b\n",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:a: b\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
        {"the calendar's END misspelled",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nEND:VCALENDARD\r\n", 1,
         "BEGIN VCALENDAR\n  BEGIN VEVENT\n    |UID#55:1\n",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(parse(c.text), XRT_SUCCESS);
        uint32_t count = 0;
        IOBJECTPARSER_GetObjectCount(parser_, &count);
        EXPECT_EQ(count, c.objects);
        IvObject *o = object();
        uint32_t type = 0;
        IVOBJECT_GetType(o, &type);
        EXPECT_EQ(type, XRTCLSID_VCALENDAR);
        // By the rows: bare components are wrapped in a calendar with no properties and written
        // bare, and a card after them is an object of its own; LF line ends are read and CR LF
        // written; a byte-order mark is dropped; a fold inside a UTF-8 sequence joins it; a
        // missing or misspelled END:VCALENDAR is written correctly.
        EXPECT_EQ(dump(o), c.dump);
        EXPECT_EQ(write(o), c.written);
        IVOBJECT_Release(o);
    }
    // Cut short inside the event, or inside a line: still an error with a partial object.
    for (const char *cut : {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\n", "BEGIN:VCALENDAR\r\nUID:1"}) {
        // Unlike the missing END above, these stop inside the event or inside a line, and are
        // errors.
        EXPECT_EQ(parse(cut), XRT_EBADRECORD) << cut;
    }
}

// Where two objects first differ, in words: the component path, the property, the parameter or
// the value, before and after.
TEST_F(VObjectParser, TheFirstDifferenceIsNamedWithItsPath) {
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:p\r\n";
    const std::string event = "BEGIN:VEVENT\r\nUID:1\r\nATTENDEE;CN=Ann:mailto:a@x\r\nSUMMARY:abc\r\nEND:VEVENT\r\n";
    const std::string tail = "END:VCALENDAR\r\n";
    const std::string base = head + event + event + tail;
    // Replaces the nth occurrence of from, counted from 0, in a copy of base; nth 1 reaches the
    // second event.
    auto edited = [&base](const std::string &from, const std::string &to, size_t nth = 0) {
        std::string t = base;
        size_t at = t.find(from);
        while (nth-- && at != std::string::npos) at = t.find(from, at + 1);
        return t.replace(at, from.size(), to);
    };
    struct Case {
        const char *what;
        std::string after;
        std::string expected; // "" when equal
    } cases[] = {
        {"equal", base, ""},
        {"a value in the second event", edited("SUMMARY:abc", "SUMMARY:abd", 1),
         "VCALENDAR/VEVENT[2]: property 3 SUMMARY: value \"abc\" before, \"abd\" after"},
        {"a parameter value", edited("CN=Ann", "CN=Bob"),
         "VCALENDAR/VEVENT[1]: property 2 ATTENDEE: parameter CN: \"Ann\" before, \"Bob\" after"},
        {"a parameter more", edited("CN=Ann", "CN=Ann;RSVP=TRUE"),
         "VCALENDAR/VEVENT[1]: property 2 ATTENDEE: 1 parameters before, 2 after"},
        {"a property lost", edited("PRODID:p\r\n", ""),
         "VCALENDAR: 2 properties before, 1 after; the first lost is property 2 PRODID"},
        {"the last property lost", edited("SUMMARY:abc\r\n", "", 1),
         "VCALENDAR/VEVENT[2]: 3 properties before, 2 after; the first lost is property 3 SUMMARY"},
        {"a component lost", head + event + tail, "VCALENDAR: 2 components before, 1 after; the first lost is VEVENT"},
        {"a component of another kind", edited("BEGIN:VEVENT", "BEGIN:VTODO", 1),
         "VCALENDAR: component 2 is VEVENT before, VTODO after"},
    };
    // before is parsed once and held across the later parses, which replace the parser's objects
    // but not this reference.
    ASSERT_EQ(parse(base), XRT_SUCCESS);
    IvObject *before = object();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(parse(c.after), XRT_SUCCESS) << c.after;
        IvObject *after = object();
        // Gives nothing for equal objects, else one line: the path with VEVENT[2] for the second
        // event, properties counted from 1 in their component, as SUMMARY is property 3 after UID
        // and ATTENDEE.
        auto d = moss::vobject::firstDifference(before, after, "VCALENDAR");
        EXPECT_EQ(d.value_or(""), c.expected);
        IVOBJECT_Release(after);
    }
    IVOBJECT_Release(before);
}

// A decoded base64 value is compared whole, NUL bytes and all, and shown with its bytes escaped.
TEST_F(VObjectParser, BinaryValuesAreComparedWhole) {
    // The two photos differ only in their last decoded byte, after four NULs, so a comparison that
    // stopped at the first NUL would find them equal.
    ASSERT_EQ(parse("BEGIN:VCARD\r\nVERSION:3.0\r\nPHOTO;ENCODING=b:AAAAAAE=\r\nEND:VCARD\r\n"), XRT_SUCCESS);
    IvObject *before = object();
    ASSERT_EQ(parse("BEGIN:VCARD\r\nVERSION:3.0\r\nPHOTO;ENCODING=b:AAAAAAI=\r\nEND:VCARD\r\n"), XRT_SUCCESS);
    IvObject *after = object();
    EXPECT_EQ(
        moss::vobject::firstDifference(before, after, "VCARD").value_or(""),
        "VCARD: property 2 PHOTO: value \"\\x00\\x00\\x00\\x00\\x01\" before, \"\\x00\\x00\\x00\\x00\\x02\" after");
    IVOBJECT_Release(after);
    IVOBJECT_Release(before);
}

// A calendar made around bare components is written with its own BEGIN and END once it has
// properties of its own.
TEST_F(VObjectParser, ABareCalendarThatGetsPropertiesIsWrittenWhole) {
    // The bare event is wrapped in a calendar with no properties, which on its own is written
    // bare.
    ASSERT_EQ(parse("BEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\n"), XRT_SUCCESS);
    IvObject *calendar = object();
    // Setting the version gives the calendar a property of its own, after which it is written with
    // its BEGIN and END.
    ASSERT_EQ(IVOBJECT_SetVersion(calendar, XRTVVERSION_ICAL_20), XRT_SUCCESS);
    EXPECT_EQ(write(calendar),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    IVOBJECT_Release(calendar);
}

// Inputs the mutation loop and the shared files found that once did not read back equal after
// writing; each must now read, write and read again to the same object.
TEST_F(VObjectParser, FoundInputsWriteBackToEqualObjects) {
    const char *cases[] = {
        // an empty group before the dot: the name must not keep the fold's space
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:a\r\n. Public\\, I:x\r\nEND:VCARD\r\n",
        // an encoding that is no bare word must not be written as one
        "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINT^ABLE:x\r\nEND:VCARD\r\n",
        // a bare word holding quotes and commas
        "BEGIN:VCALENDAR\r\nC;b=;c}*a\",\"b\":x\r\nEND:VCALENDAR\r\n",
        // quotes in the middle of a value stand for themselves
        "BEGIN:VCALENDAR\r\nZ;LANGUAGE<\"a\":0.0;b;a\r\nEND:VCALENDAR\r\n",
        // a control character behind BEGIN's name, a lone CR ending a line
        "BEGIN:VCALENDAR\x1d\r\nCALSCALE:a\r\x1aMETHOD:b\r\nEND:VCALENDAR\r\n",
        // parameters named QUOTED-PRINTABLE but not as an encoding: no soft breaks
        "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;TYPE=QUOTED-PRINTABLE:ends with =\r\nEND:VCARD\r\n",
        // a second VERSION: each line is folded as the reader will unfold it
        "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE:a long note with blanks that a writer of version 3.0 folds where a "
        "version 2.1 reader keeps the blank\r\nVERSION:3.0\r\nEND:VCARD\r\n",
        // a value that does not convert from its charset is kept, and written so
        "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE;CHARSET=UTF-16:abc\r\nEND:VCARD\r\n",
    };
    // Each input must read, write and read again to the same dump.
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        ASSERT_EQ(parse(text), XRT_SUCCESS);
        IvObject *o = object();
        const std::string before = dump(o);
        const std::string written = write(o);
        IVOBJECT_Release(o);
        ASSERT_EQ(parse(written), XRT_SUCCESS) << written;
        o = object();
        EXPECT_EQ(dump(o), before) << written;
        IVOBJECT_Release(o);
    }
}

} // namespace
