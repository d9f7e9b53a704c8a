// The unit-test runtime on a real platform: the order of hooks and steps, Wait and Resume with the
// time-out, test contexts, records, image comparison, and the configuration file.
#include "UTFramework.h"
#include "UtConfig.h"
#include "UtJournal.h"

#include "testing/TestDevice.h"

#include <ut/IUTFramework.h>
#include <widget/IWidget.h>

#include <gtest/gtest.h>

namespace moss::ut {
namespace {

using moss::testing::boot;
using moss::testing::FixtureDevice;
using moss::testing::TempDir;
using moss::testing::testOptions;

// Each test boots its own platform and creates a framework through the component registry; members
// initialise in declaration order, so device must come before booted and booted before platform.
struct Runtime : ::testing::Test {
    FixtureDevice device;
    std::unique_ptr<moss::testing::BootedPlatform> booted = boot(testOptions(device.root()));
    Platform &platform = *booted->platform;
    IUTFramework *fw = nullptr;

    void SetUp() override {
        void *out = nullptr;
        ASSERT_EQ(platform.createInstance(XRTCLSID_UTFRAMEWORK, nullptr, &out), XRT_SUCCESS);
        fw = static_cast<IUTFramework *>(out);
    }
    void TearDown() override {
        if (fw) IUTFRAMEWORK_Release(fw);
        // Journals are keyed by platform address, so forgetting this one keeps a later platform at
        // the same address from inheriting its records and settings.
        UtJournal::forget(platform);
    }
    UtJournal &journal() { return UtJournal::of(platform); }
    // The 600000 limit is far above the default 30000 Wait time-out, so a never-resumed Wait ends
    // by the time-out, not by this cap.
    void run() { platform.runUntilIdle(10 * 60 * 1000); }
};

// Steps record their names in a shared trail; some add further steps.
struct Trail {
    IUTFramework *fw;
    std::string text;
};
struct Item {
    Trail *trail;
    const char *name;
    std::vector<Item *> adds;
};

// Appends the item's name, then queues each child as a step in the order listed in adds.
void runItem(void *arg) {
    auto *item = static_cast<Item *>(arg);
    item->trail->text += item->name;
    for (Item *child : item->adds) IUTFRAMEWORK_AddStep(item->trail->fw, runItem, child, child->name);
}

TEST_F(Runtime, StepsAddedByAStepRunBeforeWhatWasQueuedEarlier) {
    Trail trail{fw, ""};
    // Hook "a" adds "b" and "d", and "b" adds "c"; steps added by a step run before anything
    // queued earlier, so "c" runs before "d" and before hook "e", giving "abcde".
    Item a1a{&trail, "c", {}}, a1{&trail, "b", {&a1a}}, a2{&trail, "d", {}};
    Item hookA{&trail, "a", {&a1, &a2}}, hookB{&trail, "e", {}};
    IUTSCHEDULER_AddHook(fw->scheduler, runItem, &hookA);
    IUTSCHEDULER_AddHook(fw->scheduler, runItem, &hookB);
    EXPECT_EQ(trail.text, ""); // nothing runs before Resume
    IUTSCHEDULER_Resume(fw->scheduler);
    run();
    EXPECT_EQ(trail.text, "abcde");
}

struct WaitCase {
    IUTFramework *fw;
    Platform *platform;
    bool resumeLater;
    std::string trail;
};

// The Wait starts inside the step, so the following "after" step is held; when resumeLater is set,
// a timer 500 later resumes the scheduler.
void waitingStep(void *arg) {
    auto *c = static_cast<WaitCase *>(arg);
    c->trail += "w";
    IUTSCHEDULER_Wait(c->fw->scheduler);
    if (c->resumeLater) {
        IUTFramework *fw = c->fw;
        c->platform->loop().addTimer(500, [fw] { IUTSCHEDULER_Resume(fw->scheduler); });
    }
}
void afterStep(void *arg) {
    auto *c = static_cast<WaitCase *>(arg);
    // Records the loop time at which it ran, so the trail shows how long the Wait held the run.
    c->trail += "+" + std::to_string(c->platform->loop().now());
}

TEST_F(Runtime, WaitHoldsTheRunUntilResumeOrTheTimeOut) {
    for (bool resumeLater : {true, false}) {
        SCOPED_TRACE(resumeLater ? "resumed" : "never resumed");
        // The never-resumed pass runs on a newly created framework rather than the one the first
        // pass already ran.
        if (!resumeLater) {
            IUTFRAMEWORK_Release(fw);
            void *out = nullptr;
            ASSERT_EQ(platform.createInstance(XRTCLSID_UTFRAMEWORK, nullptr, &out), XRT_SUCCESS);
            fw = static_cast<IUTFramework *>(out);
        }
        WaitCase c{fw, &platform, resumeLater, ""};
        const uint64_t start = platform.loop().now();
        IUTFRAMEWORK_AddStep(fw, waitingStep, &c, "wait");
        IUTFRAMEWORK_AddStep(fw, afterStep, &c, "after");
        IUTSCHEDULER_Resume(fw->scheduler);
        run();
        // Resumed: "after" runs 500 past start; never resumed: it runs when the time-out fires,
        // e.g. start 0 with the default 30000 gives "w+30000".
        const uint64_t waited = resumeLater ? 500 : journal().settings.waitTimeoutMs;
        EXPECT_EQ(c.trail, "w+" + std::to_string(start + waited));
        // A time-out shows as a last record of kind "FRMWRK"; the resumed pass must leave none.
        const bool timedOut = !journal().records.empty() && journal().records.back().kind == "FRMWRK";
        EXPECT_EQ(timedOut, !resumeLater);
        if (timedOut) {
            EXPECT_TRUE(journal().records.back().failed());
        }
    }
}

// Globals, because the cleanup function receives only the block pointer.
int cleanups = 0;
void *cleanedBlock = nullptr;
void countCleanup(void *block) {
    ++cleanups;
    cleanedBlock = block;
}

TEST_F(Runtime, TestContextsAreZeroFilledAndCleanedUpWhenReplaced) {
    cleanups = 0;
    void *first = nullptr;
    // A zero-sized request with no cleanup function is refused and leaves the out pointer null.
    EXPECT_EQ(IUTFRAMEWORK_NewTestContext(fw, nullptr, 0, &first), XRT_EBADPARM);
    EXPECT_EQ(first, nullptr);
    // 1 << 20 is 1048576 bytes, a size the framework reports as out of memory.
    EXPECT_EQ(IUTFRAMEWORK_NewTestContext(fw, countCleanup, 1u << 20, &first), XRT_ENOMEMORY);
    ASSERT_EQ(IUTFRAMEWORK_NewTestContext(fw, countCleanup, 32, &first), XRT_SUCCESS);
    EXPECT_EQ(fw->context, first);
    EXPECT_EQ(std::string(static_cast<char *>(first), 32), std::string(32, '\0'));
    void *second = nullptr;
    // Replacing the first context calls its cleanup once with the first block.
    ASSERT_EQ(IUTFRAMEWORK_NewTestContext(fw, nullptr, 8, &second), XRT_SUCCESS);
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(cleanedBlock, first);
    // This replacement calls no cleanup, because the replaced context had none; Finish then cleans
    // up this one, bringing the count to 2.
    ASSERT_EQ(IUTFRAMEWORK_NewTestContext(fw, countCleanup, 8, &second), XRT_SUCCESS);
    IUTFRAMEWORK_Finish(fw);
    EXPECT_EQ(cleanups, 2);
    EXPECT_EQ(fw->context, nullptr);
    EXPECT_TRUE(journal().finished);
}

TEST_F(Runtime, RecordsBelongToTheInnermostOpenGroup) {
    // Fields form a list that ends at UT_FIELD_END.
    const UTField fields[] = {{UT_FIELD_KIND, "EQUAL"},
                              {UT_FIELD_ACTUAL, "50"},
                              {UT_FIELD_EXPECTED, "49"},
                              {UT_FIELD_DESCRIPTION, "d"},
                              {UT_FIELD_END, nullptr}};
    const UTField noKind[] = {{UT_FIELD_DESCRIPTION, "d"}, {UT_FIELD_END, nullptr}};
    IUTFRAMEWORK_BeginGroup(fw, "Outer");
    IUTFRAMEWORK_BeginGroup(fw, "Inner");
    // Flag 1 falls in the 0x09 failure mask, and 0x10 below marks an unsupported check.
    EXPECT_EQ(IUTLOG_WriteRecord(fw->log, 1, "f.c", 7, fields), XRT_SUCCESS);
    IUTFRAMEWORK_EndGroup(fw);
    EXPECT_EQ(IUTLOG_WriteRecord(fw->log, 0x10, "f.c", 8, fields), XRT_SUCCESS);
    // A list with no kind, or no list at all, is refused and adds no record, which is why exactly
    // two records remain.
    EXPECT_EQ(IUTLOG_WriteRecord(fw->log, 0, "f.c", 9, noKind), XRT_EBADPARM);
    EXPECT_EQ(IUTLOG_WriteRecord(fw->log, 0, "f.c", 9, nullptr), XRT_EBADPARM);
    ASSERT_EQ(journal().records.size(), 2u);
    const UtRecord &r = journal().records[0];
    EXPECT_EQ(r.group, "Inner");
    // The fields in one comparison: "EQUAL" + "50" + "49" + "d" + "f.c".
    EXPECT_EQ(r.kind + r.actual + r.expected + r.description + r.file, "EQUAL5049df.c");
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(journal().records[1].group, "Outer");
    EXPECT_TRUE(journal().records[1].unsupported());
}

TEST_F(Runtime, ImageComparisonPassesOnlyOnTheSamePicture) {
    TempDir refs, out;
    journal().settings.referenceDir = refs.path();
    journal().settings.outputDir = out.path();
    Screen &screen = platform.screen();
    const XRTRect square{10, 10, 20, 20};
    screen.fillRect(nullptr, 0xFFFFFF);
    screen.fillRect(&square, 0x2040C0);
    screen.update();
    const UTRect rect{0, 0, 40, 40};

    // With updateReferences set, the comparison writes the screen part as square.png and passes;
    // it is turned off so every case below compares against that file.
    journal().settings.updateReferences = true;
    EXPECT_EQ(IUTFRAMEWORK_CompareImage(fw, &rect, "square", "square", "t.c", 1), XRT_SUCCESS);
    journal().settings.updateReferences = false;
    ASSERT_TRUE(std::filesystem::exists(refs.path() / "square.png"));

    struct Case {
        const char *name;
        XRTRect paint; // painted before comparing
        XRTColor colour;
        UTRect rect;
        const char *reference;
        bool passes;
        bool picturesWritten;
    };
    // The tolerance case shifts each channel by 4 (0x20 to 0x24 and so on); the moved case paints
    // a 1x20 column at x = 30, just right of the square's columns 10 to 29; the size case asks for
    // 41x40 against a 40x40 reference.
    const Case cases[] = {
        {"same picture", square, 0x2040C0, rect, "square", true, false},
        {"colour within the tolerance", square, 0x2444C4, rect, "square", true, false},
        {"one pixel moved", {30, 10, 1, 20}, 0x2040C0, rect, "square", false, true},
        {"another size", square, 0x2040C0, {0, 0, 41, 40}, "square", false, true},
        {"no reference", square, 0x2040C0, rect, "missing", false, true},
        {"rectangle off the screen", square, 0x2040C0, {500, 500, 10, 10}, "square", false, false},
        {"a path as reference name", square, 0x2040C0, rect, "../square", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The output folder is cleared so the picture check below sees only this case's files.
        std::filesystem::remove_all(out.path());
        // Each case starts from the same white screen and square, then paints its own change.
        screen.fillRect(nullptr, 0xFFFFFF);
        screen.fillRect(&square, 0x2040C0);
        screen.fillRect(&c.paint, c.colour);
        screen.update();
        const XRTResult code = IUTFRAMEWORK_CompareImage(fw, &c.rect, c.reference, c.name, "t.c", 2);
        EXPECT_EQ(code == XRT_SUCCESS, c.passes);
        const UtRecord &r = journal().records.back();
        EXPECT_EQ(r.kind, "IMAGECMP");
        EXPECT_EQ(r.failed(), !c.passes);
        // Pictures are named "<reference>.actual.png"; an off-screen rectangle and a path as
        // reference name fail without writing any.
        EXPECT_EQ(std::filesystem::exists(out.path() / (std::string(c.reference) + ".actual.png")), c.picturesWritten);
    }
}

TEST(UtConfigDocument, ReadsSectionsKeysAndNumbers) {
    struct Case {
        const char *name;
        const char *text;
        bool parses;
        std::optional<int32_t> hostControl;
    };
    const Case cases[] = {
        {"set", "[TestFramework]\nHostControl=1\n", true, 1},
        {"letter case and blanks", "  [testframework] \r\n hostcontrol = 0x10 \n", true, 16},
        {"comments and blank lines", "# host\n\n;x\n[TestFramework]\nHostControl=0\n", true, 0},
        {"other section", "[Other]\nHostControl=1\n", true, std::nullopt},
        {"not a number", "[TestFramework]\nHostControl=yes\n", true, std::nullopt},
        {"too large", "[TestFramework]\nHostControl=99999999999\n", true, std::nullopt},
        {"key outside a section", "HostControl=1\n", false, std::nullopt},
        {"line without =", "[TestFramework]\nHostControl\n", false, std::nullopt},
        {"unclosed section", "[TestFramework\nHostControl=1\n", false, std::nullopt},
        {"empty section name", "[ ]\nHostControl=1\n", false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UtConfigDocument doc;
        std::string error;
        // A failed parse keeps nothing, so integer then finds no value in the new document.
        EXPECT_EQ(doc.parse(c.text, error), c.parses) << error;
        EXPECT_EQ(doc.integer("TestFramework", "HostControl"), c.hostControl);
    }
}

} // namespace
} // namespace moss::ut
