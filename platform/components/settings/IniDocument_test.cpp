// Parsing of settings documents: what a hand-written file may contain and what makes it malformed.
#include "IniDocument.h"

#include <gtest/gtest.h>

namespace moss::settings {
namespace {

// One lookup scenario: the document text, the key asked for and the value expected, with a name
// that also labels the generated test.
struct LookupCase {
    const char *name;
    const char *text;
    const char *key;
    const char *expected; // null: the key must be absent
};

// Short ctest names: the case's name rather than its bytes.
void PrintTo(const LookupCase &c, std::ostream *os) { *os << c.name; }

class IniLookup : public ::testing::TestWithParam<LookupCase> {};

// Parses the text, which must succeed, then looks the key up; a null expected value demands that
// find return null.
TEST_P(IniLookup, FindsValue) {
    const LookupCase &c = GetParam();
    IniDocument::ParseError error;
    auto doc = IniDocument::parse(c.text, error);
    // On a parse failure the reported line and message are printed, so a failing case shows where
    // the parser stopped.
    ASSERT_TRUE(doc) << "line " << error.line << ": " << error.message;
    const std::string *value = doc->find(c.key);
    if (!c.expected) {
        EXPECT_EQ(value, nullptr);
    } else {
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, c.expected);
    }
}

// Cases cover trimming, CRLF, a missing final newline, letter case, quotes, values holding ';' or
// '=', comments, bare keys before a section and a byte-order mark; the last two show that a key in
// another section and a bare section name are not found.
INSTANTIATE_TEST_SUITE_P(
    Documents, IniLookup,
    ::testing::Values(LookupCase{"SectionKey", "[Configuration]\nNum=3\n", "Configuration/Num", "3"},
                      LookupCase{"SpacesTrimmed", "  [ Configuration ]  \n  Num  =  3  \n", "Configuration/Num", "3"},
                      LookupCase{"CrLf", "[Configuration]\r\nPinType=010\r\n", "Configuration/PinType", "010"},
                      LookupCase{"NoFinalNewline", "[Configuration]\nPinState=101", "Configuration/PinState", "101"},
                      LookupCase{"LetterCaseIgnored", "[configuration]\nNUM=3\n", "Configuration/Num", "3"},
                      LookupCase{"QuotesKeepSpaces", "[S]\nk=\" a b \"\n", "S/k", " a b "},
                      LookupCase{"EmptyValue", "[S]\nk=\n", "S/k", ""},
                      LookupCase{"SemicolonInValue", "[S]\nk=a;b\n", "S/k", "a;b"},
                      LookupCase{"EqualsInValue", "[S]\nk=a=b\n", "S/k", "a=b"},
                      LookupCase{"CommentsSkipped", "; c\n# c\n\n[S]\n ; k=1\nk=2\n", "S/k", "2"},
                      LookupCase{"BareKeyBeforeSection", "k=1\n[S]\nk=2\n", "k", "1"},
                      LookupCase{"SameKeyOtherSection", "[A]\nk=1\n[B]\nk=2\n", "B/k", "2"},
                      LookupCase{"ByteOrderMark", "\xEF\xBB\xBF[S]\nk=1\n", "S/k", "1"},
                      LookupCase{"KeyInOtherSectionAbsent", "[A]\nk=1\n", "B/k", nullptr},
                      LookupCase{"SectionNameAloneAbsent", "[A]\nk=1\n", "A", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// A text the parser must refuse, with the line it must report; 0 stands for a fault in the whole
// file rather than one line.
struct MalformedCase {
    const char *name;
    // A std::string rather than a C string, so the NUL case keeps its embedded zero byte.
    std::string text;
    int line;
};

void PrintTo(const MalformedCase &c, std::ostream *os) { *os << c.name; }

class IniMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Besides refusing, the parser must name the offending line and give a non-empty message.
TEST_P(IniMalformed, IsRefusedWithLine) {
    const MalformedCase &c = GetParam();
    IniDocument::ParseError error;
    EXPECT_FALSE(IniDocument::parse(c.text, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_FALSE(error.message.empty());
}

INSTANTIATE_TEST_SUITE_P(Documents, IniMalformed,
                         ::testing::Values(MalformedCase{"NoEquals", "[S]\nk=1\njunk\n", 3},
                                           MalformedCase{"UnclosedSection", "[S\nk=1\n", 1},
                                           MalformedCase{"EmptySection", "[]\n", 1},
                                           MalformedCase{"SlashInSection", "[A/B]\nk=1\n", 1},
                                           MalformedCase{"SlashInKey", "[A]\nB/k=1\n", 2},
                                           MalformedCase{"EmptyKey", "[A]\n=1\n", 2},
                                           MalformedCase{"DuplicateKey", "[A]\nk=1\nK=2\n", 3},
                                           MalformedCase{"NulByte", std::string("[A]\nk=1\0\n", 9), 0},
                                           MalformedCase{"TooLarge", std::string(IniDocument::kMaxBytes + 1, ';'), 0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace moss::settings
