/*
 * Checks four things. Splitting skips empty segments and cuts each field at its first "=".
 * Rebuilding writes every field as "name=value;". escape and unescape invert each other over every
 * byte from 1 to 255, and a "%" without two hex digits after it is refused.
 */
#include "AttributeFields.h"

#include <gtest/gtest.h>

namespace moss::webutil {

TEST(AttributeFields, SplitsRebuildsAndKeepsValuesAsWritten) {
    struct Case {
        const char *text;
        const char *rebuilt;
        size_t count;
    } cases[] = {
        {"name=A;parentID=1;flags=READ%2CPROTECTED;", "name=A;parentID=1;flags=READ%2CPROTECTED;", 3},
        {"flags;name=B", "flags=;name=B;", 2},
        {";;;", "", 0},
        {";=;", "=;", 1},
        {"a=b=c", "a=b=c;", 1},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        auto fields = splitFields(c.text, ';');
        EXPECT_EQ(fields.size(), c.count) << c.text;
        EXPECT_EQ(buildFields(fields, ';'), c.rebuilt) << c.text;
    }
    // A field without "=" keeps hasEquals false, while "x=" with an empty value has it true.
    auto fields = splitFields("flags;x=", ';');
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_FALSE(fields[0].hasEquals);
    EXPECT_TRUE(fields[1].hasEquals);
}

TEST(AttributeFields, EscapesRoundTripAndBrokenEscapesAreRefused) {
    EXPECT_EQ(escape("READ,SENT"), "READ%2CSENT");
    EXPECT_EQ(unescape("READ%2CSENT").value(), "READ,SENT");
    EXPECT_EQ(unescape("%2c").value(), ",");
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(unescape(escape(all)).value(), all);
    for (const char *broken : {"%2", "%", "abc%", "%G1", "%1G"}) EXPECT_FALSE(unescape(broken)) << broken;
}

} // namespace moss::webutil
