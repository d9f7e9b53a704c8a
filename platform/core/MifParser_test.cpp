// The module information / resource file format: what it reads, and the errors it names.
#include "core/MifParser.h"

#include <gtest/gtest.h>

namespace moss {
namespace {

// One file using every statement, plus a trailing comment, an empty string and '#' inside quoted
// text, all checked after a single parse.
TEST(MifParser, ReadsEveryStatement) {
    const char *text = R"(# a module
module elkdemo   # trailing comment
kind xrt
library demo.so
class 0x01075561 applet ELK
class 17 class
string 8 "2.1.0"
string 9 "Gr\u00fc\u00dfe " "joined \"quoted\" # not a comment"
string 10 ""
binary 0x5000 3 hex 01 02a0 ff
binary 0x5000 4 words 0x01020304 5
registry "elk:Demo" 0x0105E8FE "v"
handler 0x01010100 "mailto" 0x0F000001
)";
    ParseError error;
    auto mif = parseResourceText(text, "demo.mif", error);
    ASSERT_TRUE(mif) << error.message;
    EXPECT_EQ(mif->module, "elkdemo");
    EXPECT_EQ(mif->library, "demo.so");
    ASSERT_EQ(mif->classes.size(), 2u);
    EXPECT_EQ(mif->classes[0].clsId, 0x01075561u);
    EXPECT_EQ(mif->classes[0].kind, ClassKind::Applet);
    EXPECT_EQ(mif->classes[1].clsId, 17u);
    EXPECT_EQ(*mif->string(8), u"2.1.0");
    // The two quoted pieces are joined, escaped quotes are kept as quotes, and the '#' inside
    // quotes is text, not a comment.
    EXPECT_EQ(*mif->string(9), u"Grüße joined \"quoted\" # not a comment");
    EXPECT_EQ(*mif->string(10), u"");
    EXPECT_EQ(*mif->binary(0x5000, 3), (std::vector<uint8_t>{0x01, 0x02, 0xA0, 0xFF}));
    // Each word takes four bytes, least significant first.
    EXPECT_EQ(*mif->binary(0x5000, 4), (std::vector<uint8_t>{4, 3, 2, 1, 5, 0, 0, 0}));
    ASSERT_EQ(mif->registry.size(), 1u);
    EXPECT_EQ(mif->registry[0].name, "elk:Demo");
    EXPECT_EQ(mif->registry[0].value, "v");
    ASSERT_EQ(mif->handlers.size(), 1u);
    EXPECT_EQ(mif->handlers[0].key, "mailto");
}

TEST(MifParser, NamesTheFileLineAndProblem) {
    struct Case {
        const char *text;
        const char *message; // expected error, after "f.mif:"
    } cases[] = {
        {"frobnicate 1", "1: unknown statement 'frobnicate'"},
        {"\n\nstring 1 \"open", "3: unterminated quoted text"},
        {"string 1 bare", "1: string text must be quoted"},
        {"string 70000 \"x\"", "1: string ID '70000' is out of range"},
        {"string 1 \"a\"\nstring 1 \"b\"", "2: string 1 given twice"},
        {"string 1 \"\\q\"", "1: unknown escape \\q"},
        {"string 1 \"\\u12\"", "1: \\u needs four hex digits"},
        {"string 1 \"\\ud800\"", "1: \\u may not name a surrogate"},
        {"string 1 \"\xff\"", "1: string text is not valid UTF-8"},
        {"class 0x100000000 applet", "1: class ID '0x100000000' is out of range"},
        {"class 0x12 widget", "1: class kind must be applet or class, not 'widget'"},
        {"class 0 applet", "1: class ID 0 is not a class"},
        {"class 5 applet\nclass 5 class", "2: class 5 declared twice"},
        {"class x1 applet", "1: class ID 'x1' is not a number"},
        {"binary 1 2 hex 0g", "1: hex data '0g' must be pairs of hex digits"},
        {"binary 1 2 hex 012", "1: hex data '012' must be pairs of hex digits"},
        {"binary 1 2 words 0x1ffffffff", "1: word '0x1ffffffff' is out of range"},
        {"binary 1 2 base64 AA", "1: binary data must be given as hex or words, not 'base64'"},
        {"binary 1 2 hex 00\nbinary 1 2 hex 01", "2: binary 1 2 given twice"},
        {"module a\nmodule b", "2: module given twice"},
        {"library ../evil.so", "1: library may not contain '/'"},
        {"registry \"elk:x\"", "1: registry takes a name, a class ID and an optional value"},
        {"handler 1 \"k\"", "1: handler takes a type, a key and a class ID"},
    };
    // The parse must fail, and the message must start with the file name given to
    // parseResourceText.
    for (const Case &c : cases) {
        ParseError error;
        EXPECT_FALSE(parseResourceText(c.text, "f.mif", error)) << c.text;
        EXPECT_EQ(error.message, std::string("f.mif:") + c.message) << c.text;
    }
}

// A path that cannot be opened fails with a message that names the path alone.
TEST(MifParser, UnreadableFileIsAnError) {
    ParseError error;
    EXPECT_FALSE(parseResourceFile("/nonexistent/dir/x.mif", error));
    EXPECT_EQ(error.message, "/nonexistent/dir/x.mif: cannot be read");
}

} // namespace
} // namespace moss
