// mossim vobject check as a tester runs it, and what `mossim run elkvobjecttests` says on the
// terminal about a data file it cannot use.
#include "testing/SharedTestData.h"
#include "testing/MossimRun.h"
#include "testing/TestDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace moss {
namespace {

using Outcome = testing::MossimOutcome;
using testing::runMossim;

// Every expectation only needs its text to appear somewhere in the captured output.
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A full CRLF calendar with an escaped comma in SUMMARY. The long-path test below reuses it as its
// data file.
const char kCalendar[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//moss//test//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                         "DTSTART:20240101T100000Z\r\nSUMMARY:a\\, b\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
// Components without a calendar around them, with LF line ends.
const char kBare[] = "BEGIN:VTIMEZONE\nTZID:X\nBEGIN:STANDARD\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0000\n"
                     "DTSTART:19701025T030000\nEND:STANDARD\nEND:VTIMEZONE\nBEGIN:VEVENT\nUID:2\n"
                     "ATTENDEE;RSVP=TRUE:mailto:someone@example.com\nEND:VEVENT\n";
// A card with a TZ property that is expected to round-trip.
const char kCard[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTZ:Europe/Berlin\r\nEND:VCARD\r\n";

TEST(MossimVobjectCheck, SaysPerFileWhetherItRoundTrips) {
    testing::TempDir dir;
    testing::writeFile(dir.path() / "good.ics", kCalendar);
    testing::writeFile(dir.path() / "bare.ics", kBare);
    testing::writeFile(dir.path() / "card.vcf", kCard);
    // No calendar or card extension, so the folder case leaves it out. The loop checks that it is
    // never named in any output.
    testing::writeFile(dir.path() / "notes.txt", "not a calendar");
    // Cut off before END:VCARD and without a line end, so the parser fails after one object and
    // the run exits 1.
    testing::writeFile(dir.path() / "cut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut");
    // DTSTART is not a real date. The text round-trips, but its value does not read as a date, so
    // the run exits 1.
    testing::writeFile(dir.path() / "feb30.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:3\r\n"
                                                 "DTSTART:20230230T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // The path has no trailing separator, so each expected string adds its own "/".
    const std::string d = dir.path().string();
    // Each case gives the arguments, the exit status and the parts the output must contain. In the
    // folder case, good, bare and card pass and cut and feb30 fail, which gives "5 files: 3 pass,
    // 2 fail". The absent file gives status 2, yet good.ics is still checked after it.
    struct Case {
        std::string args;
        int status;
        std::vector<std::string> says;
    } cases[] = {
        {"vobject check " + d + "/good.ics " + d + "/bare.ics " + d + "/card.vcf",
         0,
         {d + "/good.ics: round-trips\n", d + "/bare.ics: round-trips\n", d + "/card.vcf: round-trips\n",
          "3 files: 3 pass, 0 fail\n"}},
        // Written as read: bare components stay bare.
        {"vobject check --write " + d + "/bare.ics",
         0,
         {"bare.ics: round-trips\nBEGIN:VTIMEZONE\r\nTZID:X\r\n", "END:VTIMEZONE\r\nBEGIN:VEVENT\r\n"}},
        {"vobject check " + d + "/cut.vcf",
         1,
         {"cut.vcf: does not read: the parser answers 17 (malformed), after 1 object(s)\n"}},
        {"vobject check " + d + "/feb30.ics",
         1,
         {"feb30.ics: round-trips, but VCALENDAR/VEVENT: property 2 DTSTART: the value \"20230230T100000\" does not "
          "read as a date or date-time (IvProperty Parse answers 17); elkvobjecttests parses the values of the first "
          "object, so its case would fail\n"}},
        // A folder stands for its calendars and cards.
        {"vobject check " + d, 1, {"bare.ics: round-trips", "5 files: 3 pass, 2 fail"}},
        {"vobject check " + d + "/absent.ics " + d + "/good.ics",
         2,
         {"absent.ics: cannot be read\n", "good.ics: round-trips"}},
        {"vobject", 2, {"vobject takes check FILE..."}},
        {"vobject check", 2, {"vobject check needs at least one file or folder"}},
    };
    for (const Case &c : cases) {
        const Outcome o = runMossim(c.args);
        EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.output;
        for (const std::string &part : c.says) EXPECT_TRUE(contains(o.output, part)) << c.args << "\n" << o.output;
        EXPECT_FALSE(contains(o.output, "notes.txt")) << o.output;
    }
}

// The shared real-world calendars and cards all round-trip.
TEST(MossimVobjectCheck, TheRealWorldFolderRoundTrips) {
    const std::filesystem::path folder = std::filesystem::path(MOSS_SHARED_TESTDATA) / "vobject" / "realworld";
    if (!std::filesystem::is_directory(folder)) MOSS_SHARED_TESTDATA_MISSING(folder);
    const Outcome o = runMossim("vobject check " + folder.string());
    EXPECT_EQ(o.status, 0) << o.output;
    // The count must match the number of calendar and card files in the shared folder, so adding
    // one there means changing it here.
    EXPECT_TRUE(contains(o.output, "155 files: 155 pass, 0 fail")) << o.output;
}

// A data file whose path is longer than the device's file listing holds: the run's summary names
// the file and says why its case fails.
TEST(MossimRunElkVobjectTests, ADataFileWithATooLongPathIsNamedOnTheTerminal) {
    // The deliverable's device folder is copied into a temporary device, so its data can be
    // changed without touching MOSS_DEVICE_DIR.
    testing::TempDir device;
    std::error_code ec;
    std::filesystem::copy(std::filesystem::path(MOSS_DEVICE_DIR) / "elkvobjecttests", device.path() / "elkvobjecttests",
                          std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    // With the shipped data removed, the long-named calendar is the only data file.
    std::filesystem::remove_all(device.path() / "elkvobjecttests" / "vobjectparser");
    const std::string name = "a-calendar-whose-file-name-is-far-too-long-for-it.ics";
    testing::writeFile(device.path() / "elkvobjecttests" / "vobjectparser" / "vcal" / name, kCalendar);
    const Outcome o = runMossim("run elkvobjecttests -ra --device " + device.path().string());
    EXPECT_EQ(o.status, 1) << o.output;
    // The device path is 25 + 53 = 78 characters. Its first 63 end in "far-too-", and that is the
    // name the terminal must show.
    const std::string cut = ("fs:/~/vobjectparser/vcal/" + name).substr(0, 63);
    EXPECT_TRUE(contains(o.output, cut + ": cannot open it: the data file's path is longer than the 63 characters the "
                                         "device's file listing holds and was cut to this; shorten its name"))
        << o.output;
}

} // namespace
} // namespace moss
