// The vObject parser through its interfaces, as modules and other components use it: parsing,
// writing back, feeding in pieces, parsed values, the event's rules, and hostile input.
#include "testing/TestDevice.h"

#include <vobject/IvObject.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using moss::testing::boot;
using moss::testing::FixtureDevice;
using moss::testing::testOptions;

class VObjectParser : public ::testing::Test {
protected:
    void SetUp() override {
        booted_ = boot(testOptions(device_.root()));
        ASSERT_EQ(create(XRTCLSID_OBJECTPARSER, &parser_), XRT_SUCCESS);
        ASSERT_EQ(IOBJECTPARSER_QueryInterface(parser_, XRTIID_FORCEFEED, (void **)&feed_), XRT_SUCCESS);
    }
    void TearDown() override {
        XRT_RELEASEIF(feed_);
        XRT_RELEASEIF(parser_);
    }
    template <class T>
    XRTResult create(XRTClsId cls, T **out) {
        return booted_->platform->createInstance(cls, nullptr, reinterpret_cast<void **>(out));
    }
    XRTResult parse(const std::string &text) {
        return IOBJECTPARSER_ParseBuffer(parser_, text.data(), static_cast<uint32_t>(text.size()));
    }
    IvObject *object(uint32_t index = 0) {
        IvObject *o = nullptr;
        EXPECT_EQ(IOBJECTPARSER_GetObject(parser_, index, &o), XRT_SUCCESS);
        return o;
    }
    std::string write(IvObject *o) {
        uint32_t size = 0;
        EXPECT_EQ(IOBJECTPARSER_GetBuffer(parser_, o, nullptr, 0, &size), XRT_SUCCESS);
        std::string text(size, '\0');
        EXPECT_EQ(IOBJECTPARSER_GetBuffer(parser_, o, text.data(), size, &size), XRT_SUCCESS);
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    static std::string propertyText(IvProperty *p) {
        uint32_t size = 0;
        EXPECT_EQ(IVPROPERTY_Parse(p, 0, nullptr, 0, &size), XRT_SUCCESS);
        std::string text(size, '\0');
        EXPECT_EQ(IVPROPERTY_Parse(p, 0, text.data(), size, &size), XRT_SUCCESS);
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
        IVOBJECT_GetPropertyCount(o, 0, &count);
        for (uint32_t i = 0; i < count; ++i) {
            IvProperty *p = nullptr;
            IVOBJECT_GetPropertyAt(o, 0, i, &p);
            char pname[256] = {0}, group[256] = {0};
            IVPROPERTY_GetName(p, pname, sizeof pname, &n);
            IVPROPERTY_GetGroup(p, group, sizeof group, &n);
            uint32_t id = 0;
            IVPROPERTY_GetId(p, &id);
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
    EXPECT_EQ(count, 6u);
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
    ASSERT_EQ(IVPROPERTY_GetField(n, 1, field, sizeof field, &size), XRT_SUCCESS);
    EXPECT_STREQ(field, "Hans");
    EXPECT_EQ(IVPROPERTY_GetField(n, 9, field, sizeof field, &size), XRT_VOBJ_ENOSUCH);
    IVPROPERTY_Release(n);
    IvProperty *note = nullptr;
    ASSERT_EQ(IVOBJECT_GetPropertyAt(card, XRTVPROPERTY_NOTE, 0, &note), XRT_SUCCESS);
    EXPECT_EQ(propertyText(note), "Gr\xc3\xbc\xc3\x9f" "e aus\r\nBerlin, sehr lange Zeile die umgebrochen werden muss");
    IVPROPERTY_Release(note);
    IVOBJECT_Release(card);
}

TEST_F(VObjectParser, WritesBackTextThatReadsToTheSameObject) {
    ASSERT_EQ(parse(kCard21), XRT_SUCCESS);
    IvObject *first = object();
    std::string before = dump(first);
    std::string text = write(first);
    EXPECT_NE(text.find("TEL;HOME;VOICE:"), std::string::npos) << text;
    EXPECT_NE(text.find("CHARSET=ISO-8859-1:Gr=FC=DFe"), std::string::npos) << text;
    IVOBJECT_Release(first);
    ASSERT_EQ(parse(text), XRT_SUCCESS) << text;
    IvObject *second = object();
    EXPECT_EQ(dump(second), before);
    IVOBJECT_Release(second);
}

} // namespace
