#include "components/msgstore/MessageAttributes.h"

#include <gtest/gtest.h>

namespace moss::msgstore {

TEST(MessageAttributes, FolderTextsAcceptedAndStoredInTheirOrder) {
    struct Case {
        const char *text;
        const char *stored;
    } cases[] = {
        {"flags=PROTECTED;name=FolderADF11;parentID=1;", "flags=PROTECTED;name=FolderADF11;parentID=1;"},
        {"name=FolderADF41;parentID=4;flags=", "name=FolderADF41;parentID=4;flags=;"},
        {"name=FolderADF32;parentID=3;flags;", "name=FolderADF32;parentID=3;flags=;"},
        {"flags;name=FolderADF13;parentID=1;", "flags=;name=FolderADF13;parentID=1;"},
        {"name=A;;parentID=2;;flags=READ%2CPROTECTED", "name=A;parentID=2;flags=READ%2CPROTECTED;"},
    };
    for (const Case &c : cases) {
        auto f = parseFolder(c.text);
        ASSERT_TRUE(f) << c.text;
        EXPECT_EQ(f->text, c.stored);
    }
    auto f = parseFolder("name=X;parentID=7;flags=READ%2cPROTECTED");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->parentId, 7u);
    EXPECT_TRUE(hasFlag(f->flags, "PROTECTED"));
}

TEST(MessageAttributes, MalformedTextsRefused) {
    const std::string longName(10000, 'n');
    const std::string cases[] = {
        "", "name", "=", ";=;", ";;;", "parentID", "flags", "flag", "name=", "parentID=", "name=;parentID=",
        "name=;parentID=;", "name=FolderADF14;parentID=1;", "name=FolderADF15;;;",
        "name=FolderADF1;parentID=;flags=PROTECTED", "name=;parentID=1;flags=PROTECTED",
        "name=FolderADF12;parentI;flags=PROTECTE", "name=FolderADF23;parentID=2;PROTECTED=flags",
        "name=FolderADF33;parentID=3;flagsPROTECTED",
        "name=FolderADF43;parentID=4;flags=PROTECTED;flags=PROTECTED;parentID=1", "name=FolderADF01;parentID=0;",
        "namely=FolderUF2;parentID=2;flags;", "name=A;parentID=1;flags=READ%2", "name=A;parentID=1;flags=READ%2C",
        "name=A;parentID=x1;flags=", "name=A;parentID=99999999999;flags=", "name=" + longName + ";parentID=1;flags=",
        "name;parentID=1;flags=",
    };
    for (const auto &text : cases) EXPECT_FALSE(parseFolder(text)) << text.substr(0, 80);
}

TEST(MessageAttributes, MessageTextsNeedAllFourFields) {
    EXPECT_TRUE(parseMessage("category=SMS_CDMA;type=DELIVERY;folderID=2;flags=READ;"));
    EXPECT_TRUE(parseMessage("category=SMS_CDMA;type=SUBMIT;folderID=3;flags=;"));
    for (const char *bad : {"category=SMS_CDMA;type=SUBMIT;folderID=3;", "type=SUBMIT;folderID=3;flags=;",
                            "category=SMS;type=SUBMIT;folderID=3;flags=;name=x", "category=;type=S;folderID=3;flags="})
        EXPECT_FALSE(parseMessage(bad)) << bad;
}

} // namespace moss::msgstore
