// Tests of the module information component on a booted simulator with a small device.
#include "testing/TestDevice.h"

#include <xrt/IModInfo.h>
#include <xrt/IDisplay.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace moss;
using namespace moss::testing;

class ModInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // alpha declares three classes and two strings, and it gives binary records for classes
        // 0x0F000A02 and 0x0F000A03. beta declares one class and has no records.
        writeFile(dir.path() / "alpha" / "alpha.mif",
                  "module alpha\nclass 0x0F000A01 applet A\nclass 0x0F000A02 class AX\nclass 0x0F000A03 class AY\n"
                  "string 8 \"2.1.0\"\nstring 9 \"Gr\\u00fc\\u00dfe\"\n"
                  "binary 0x0102C306 0x0F000A02 words 1 7 0 0x0F000A02 0x01000001\n"
                  "binary 0x0102C306 0x0F000A03 words 1 0 0\n");
        writeFile(dir.path() / "beta" / "beta.mif", "module beta\nclass 0x0F000B01 applet B\n");
        booted = boot(testOptions(dir.path()));
        void *out = nullptr;
        ASSERT_EQ(booted->platform->createInstance(XRTCLSID_ModInfo, nullptr, &out), XRT_SUCCESS);
        info = static_cast<IModInfo *>(out);
    }
    // This releases the reference that createInstance handed out in SetUp.
    void TearDown() override { IMODINFO_Release(info); }
    XRTModId idOf(const char *name) {
        XRTModId id = 0;
        // GetModFromName compares names without regard to case, so "ALPHA" finds alpha.
        EXPECT_EQ(IMODINFO_GetModFromName(info, name, &id), XRT_SUCCESS) << name;
        return id;
    }

    TempDir dir;
    std::unique_ptr<BootedPlatform> booted;
    IModInfo *info = nullptr;
};

TEST_F(ModInfoTest, ModuleIdsTwoStepsAndNames) {
    uint32_t count = 0;
    // With a null array, only the count is returned. A null count pointer as well is refused with
    // XRT_ENOOUTPTR.
    ASSERT_EQ(IMODINFO_GetModIds(info, nullptr, 0, &count), XRT_SUCCESS);
    ASSERT_GE(count, 2u); // alpha, beta and the built-in modules
    EXPECT_EQ(IMODINFO_GetModIds(info, nullptr, 0, nullptr), XRT_ENOOUTPTR);
    std::vector<XRTModId> ids(count);
    uint32_t written = 0;
    ASSERT_EQ(IMODINFO_GetModIds(info, ids.data(), count, &written), XRT_SUCCESS);
    EXPECT_EQ(written, count);
    XRTModId one = 0;
    // With room for one ID, exactly one is written and the rest of the catalog is not.
    EXPECT_EQ(IMODINFO_GetModIds(info, &one, 1, &written), XRT_SUCCESS); // a short array is not overrun
    EXPECT_EQ(written, 1u);

    std::vector<std::string> names;
    for (XRTModId id : ids) {
        uint32_t size = 0;
        ASSERT_EQ(IMODINFO_GetModName(info, id, nullptr, 0, &size), XRT_SUCCESS);
        std::string name(size, '\0');
        ASSERT_EQ(IMODINFO_GetModName(info, id, name.data(), size, nullptr), XRT_SUCCESS);
        // The reported size counts the terminating zero, which is dropped here.
        name.resize(size - 1);
        names.push_back(name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "alpha"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "testagent"), names.end());

    char cut[4] = {'x', 'x', 'x', 'x'};
    uint32_t size = 0;
    // The full size is 6 ("alpha" plus the zero). Only 3 bytes fit, so "al" is copied and a zero
    // goes at index 2, leaving cut[3] untouched.
    EXPECT_EQ(IMODINFO_GetModName(info, idOf("ALPHA"), cut, 3, &size), XRT_SUCCESS);
    EXPECT_STREQ(cut, "al"); // cut and still terminated
    EXPECT_EQ(size, 6u);     // the full size all the same
    // An unknown module ID fails before anything is copied.
    EXPECT_EQ(IMODINFO_GetModName(info, 9999, cut, 3, &size), XRT_EFAILED);
}

TEST_F(ModInfoTest, ResourcesByTypeAndId) {
    const XRTModId alpha = idOf("alpha");
    struct Case {
        const char *name;
        uint32_t type, id, asText;
        XRTResult result;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"applet records", 0x5000, 2, 0, XRT_SUCCESS, {0x01, 0x0A, 0x00, 0x0F, 0, 0, 0, 0, 0, 0,
                                                       0,    0,    0,    0,    0, 0, 0, 0, 0, 0}},
        {"exported classes", 0x5000, 1, 0, XRT_SUCCESS, {0x02, 0x0A, 0x00, 0x0F, 0x03, 0x0A, 0x00, 0x0F}},
        {"no such resource", 0x5000, 3, 0, XRT_ENORESOURCE, {}},
        {"string as text", XRT_RT_STRING, 9, 1, XRT_SUCCESS, {'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e', 0}},
        {"string as wide text", XRT_RT_STRING, 8, 0, XRT_SUCCESS, {'2', 0, '.', 0, '1', 0, '.', 0, '0', 0, 0, 0}},
        {"absent string", XRT_RT_STRING, 70000, 1, XRT_ENORESOURCE, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The size starts as a non-zero value so the size check on success shows that the call
        // wrote it.
        uint32_t size = 12345;
        EXPECT_EQ(IMODINFO_GetModRsc(info, alpha, c.type, c.id, c.asText, nullptr, 0, &size), c.result);
        if (c.result != XRT_SUCCESS) continue;
        // The first call, with no buffer, reports the full size. The second call reads into a
        // buffer of exactly that size.
        ASSERT_EQ(size, c.bytes.size());
        std::vector<uint8_t> got(size);
        ASSERT_EQ(IMODINFO_GetModRsc(info, alpha, c.type, c.id, c.asText, got.data(), size, nullptr), XRT_SUCCESS);
        EXPECT_EQ(got, c.bytes);
    }
    // Module IDs start at 1, so 0 names no module.
    EXPECT_EQ(IMODINFO_GetModRsc(info, 0, 0x5000, 2, 0, nullptr, 0, nullptr), XRT_EFAILED);
    uint32_t size = 0; // a module without exported classes has no such resource
    EXPECT_EQ(IMODINFO_GetModRsc(info, idOf("beta"), 0x5000, 1, 0, nullptr, 0, &size), XRT_ENORESOURCE);
}

TEST_F(ModInfoTest, ClassesToModulesAndClassRecords) {
    XRTModId id = 0;
    // A class is mapped to the module that declares it, so 0x0F000B01 belongs to beta.
    EXPECT_EQ(IMODINFO_GetModFromClass(info, 0x0F000B01, &id), XRT_SUCCESS);
    EXPECT_EQ(id, idOf("beta"));
    EXPECT_EQ(IMODINFO_GetModFromClass(info, 0x0F00FFFF, &id), XRT_EFAILED);
    EXPECT_EQ(IMODINFO_GetModFromClass(info, 0x0F000B01, nullptr), XRT_ENOOUTPTR);
    EXPECT_EQ(IMODINFO_GetModFromName(info, "gamma", &id), XRT_EFAILED);
    EXPECT_EQ(IMODINFO_GetModFromName(info, nullptr, &id), XRT_EBADPARM);

    struct Case {
        const char *name;
        XRTClsId cls;
        XRTResult result;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {"record from the file", 0x0F000A02, XRT_SUCCESS, {1, 7, 0, 0x0F000A02, XRTIID_BASE}},
        {"short record from the file", 0x0F000A03, XRT_SUCCESS, {1, 0, 0}},
        {"declared class without a record", 0x0F000B01, XRT_SUCCESS, {1, 0, 0, 0x0F000B01, XRTIID_BASE}},
        {"platform component", XRTCLSID_DISPLAY, XRT_SUCCESS, {1, 0, 0, XRTCLSID_DISPLAY, XRTIID_BASE}},
        {"unknown class", 0x0F00FFFF, XRT_ECLASSNOTSUPPORT, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t words[5] = {};
        uint32_t size = 0;
        EXPECT_EQ(IMODINFO_GetClassRecord(info, XRT_CLASSRECORD_INFO, c.cls, words, sizeof words, &size), c.result);
        if (c.result != XRT_SUCCESS) continue;
        // The size is the record's own byte count, and only that many words are compared.
        ASSERT_EQ(size, c.words.size() * 4);
        EXPECT_EQ(std::vector<uint32_t>(words, words + c.words.size()), c.words);
    }
    uint32_t words[5] = {};
    // A record kind other than XRT_CLASSRECORD_INFO is refused before any lookup.
    EXPECT_EQ(IMODINFO_GetClassRecord(info, 0x1234, 0x0F000A02, words, sizeof words, nullptr), XRT_EBADPARM);
}
