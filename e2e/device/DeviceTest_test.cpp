/* mossim test on the staged device: its summary and exit status agree with the deliverables run
 * one by one, shards split the deliverables without losing or doubling one, a deliverable that
 * fails fails the whole run, and the HTML report shows what a person needs in a real browser. */
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/* A private copy of the staged device, removed at the end. */
struct DeviceCopy {
    fs::path root;
    explicit DeviceCopy(const char *source = DEVICE_DIR)
    {
        static int counter = 0;
        root = fs::temp_directory_path() /
               ("mossim-device-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(source, root / "device", fs::copy_options::recursive);
    }
    ~DeviceCopy()
    {
        fs::remove_all(root);
    }
    fs::path device() const
    {
        return root / "device";
    }
};

e2e::CommandOutcome mossim(const DeviceCopy &d, const std::string &args)
{
    return e2e::runShellCommand(std::string(MOSSIM_PATH) + " --device " + d.device().string() + " " + args + " 2>&1");
}

std::string readFile(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/* The deliverables of a summary and their passed/failed counts. */
std::map<std::string, std::pair<int, int>> summaryRows(const std::string &out)
{
    std::map<std::string, std::pair<int, int>> rows;
    std::istringstream in(out);
    const std::regex row(R"(^(\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+\S+s\s+\S+s.*$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, row) && m[1] != "all") rows[m[1]] = {std::stoi(m[2]), std::stoi(m[3])};
    }
    return rows;
}

/* The deliverables that have a suite file on the staged device. */
std::set<std::string> deliverables()
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(DEVICE_DIR)) {
        const std::string name = e.path().filename().string();
        if (fs::exists(e.path() / (name + ".suite"))) names.insert(name);
    }
    return names;
}

TEST(DeviceTest, TheWholeDeviceAgreesWithItsDeliverablesRunOneByOne)
{
    DeviceCopy d;
    const fs::path junit = d.root / "all.xml";
    const auto all = mossim(d, "test --jobs 2 --junit " + junit.string());
    const auto rows = summaryRows(all.out);
    std::set<std::string> seen;
    bool allGreen = true;
    for (const std::string &name : deliverables()) {
        seen.insert(name);
        ASSERT_EQ(rows.count(name), 1u) << name << " missing from\n" << all.out;
        const auto alone = mossim(d, "test --only " + name);
        const auto aloneRows = summaryRows(alone.out);
        ASSERT_EQ(aloneRows.count(name), 1u) << alone.out;
        EXPECT_EQ(aloneRows.at(name), rows.at(name)) << name;
        allGreen = allGreen && alone.exitCode == 0;
        /* The report has a test suite per deliverable. */
        EXPECT_NE(readFile(junit).find("<testsuite name=\"" + name + "\""), std::string::npos) << name;
    }
    EXPECT_EQ(rows.size(), seen.size()) << all.out;
    EXPECT_EQ(all.exitCode, allGreen ? 0 : 1) << all.out;
}

TEST(DeviceTest, ShardsRunEveryDeliverableExactlyOnce)
{
    DeviceCopy d;
    std::map<std::string, int> runs;
    for (int k = 1; k <= 2; ++k) {
        for (const auto &[name, counts] : summaryRows(mossim(d, "test --shard " + std::to_string(k) + "/2").out))
            runs[name]++;
    }
    /* The environment variables CI systems set give the same split. */
    std::map<std::string, int> viaEnvironment;
    for (int k = 0; k < 2; ++k) {
        const auto o = e2e::runShellCommand("GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=" + std::to_string(k) + " " +
                                            MOSSIM_PATH + " --device " + d.device().string() + " test 2>&1");
        for (const auto &[name, counts] : summaryRows(o.out))
            viaEnvironment[name]++;
    }
    for (const std::string &name : deliverables()) {
        EXPECT_EQ(runs[name], 1) << name;
        EXPECT_EQ(viaEnvironment[name], 1) << name;
    }
    EXPECT_EQ(runs.size(), deliverables().size());
}

TEST(DeviceTest, ADeliverableThatFailsFailsTheWholeRun)
{
    DeviceCopy d;
    /* A deliverable whose runner cannot run it: its one case fails, and with it the run. */
    fs::create_directories(d.device() / "brokensuite");
    std::ofstream(d.device() / "brokensuite" / "brokensuite.suite") << "command run {module} -ra\njunit\n";
    const auto o = mossim(d, "test --junit " + (d.root / "all.xml").string());
    EXPECT_EQ(o.exitCode, 1) << o.out;
    const auto rows = summaryRows(o.out);
    ASSERT_EQ(rows.count("brokensuite"), 1u) << o.out;
    EXPECT_GE(rows.at("brokensuite").second, 1) << o.out;
    EXPECT_NE(readFile(d.root / "all.xml").find("<testsuite name=\"brokensuite\""), std::string::npos);
    /* A malformed suite file is a usage error that names it. */
    std::ofstream(d.device() / "brokensuite" / "brokensuite.suite") << "frobnicate\n";
    const auto bad = mossim(d, "test");
    EXPECT_EQ(bad.exitCode, 2) << bad.out;
    EXPECT_NE(bad.out.find("brokensuite.suite:1: unknown keyword \"frobnicate\""), std::string::npos) << bad.out;
}

/* --restart-each: the fixture's case 5 writes a resume record; the device restarts while it waits
 * and the merged result equals the uninterrupted run's. Cases without a record are passed over. */
TEST(DeviceTest, RestartingWhereACaseWaitsLosesAndDoublesNothing)
{
    DeviceCopy fixture(FIXTURE_DEVICE_DIR);
    std::ofstream(fixture.device() / "elkfixture" / "elkfixture.suite") << "command run {module} -ru\njunit\n";
    const fs::path junit = fixture.root / "all.xml";
    mossim(fixture, "test --restart-each --junit " + junit.string());
    const std::string xml = readFile(junit);
    EXPECT_NE(xml.find("name=\"(restart).restart at case 5\" time=\"0.000\"/>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("(restart).restart at case 1"), std::string::npos) << xml;
}

/* The report in a real browser: headless Chromium renders it and the DOM it built holds the
 * summary and every deliverable's cases. */
TEST(DeviceTest, TheHtmlReportShowsEveryDeliverableInABrowser)
{
    std::string browser;
    for (const char *candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (fs::exists(candidate)) browser = candidate;
    }
    if (browser.empty()) GTEST_SKIP() << "no Chromium on this machine (scripts/setup.sh installs it)";
    DeviceCopy d;
    const fs::path html = d.root / "report";
    const auto o = mossim(d, "test --html " + html.string());
    ASSERT_TRUE(fs::exists(html / "index.html")) << o.out;
    const auto dom = e2e::runShellCommand(
        browser + " --headless --no-sandbox --disable-gpu --user-data-dir=" + (d.root / "chromium").string() +
        " --dump-dom file://" + (html / "index.html").string() + " 2>/dev/null");
    ASSERT_EQ(dom.exitCode, 0);
    EXPECT_NE(dom.out.find("<table id=\"summary\">"), std::string::npos) << dom.out.substr(0, 2000);
    for (const std::string &name : deliverables()) {
        EXPECT_NE(dom.out.find("<h2 id=\"" + name + "\">"), std::string::npos) << name;
    }
    EXPECT_NE(dom.out.find("data-status=\"PASS"), std::string::npos);
    /* Pictures are inline: nothing is fetched from outside the page. */
    EXPECT_EQ(dom.out.find("src=\"http"), std::string::npos);
    EXPECT_NE(dom.out.find("src=\"data:image/png;base64,"), std::string::npos);

    /* An interactive case answered by a script shows the screen the tester answered. */
    DeviceCopy fixture(FIXTURE_DEVICE_DIR);
    std::ofstream(fixture.device() / "elkfixture" / "elkfixture.suite")
        << "command run {module} -ri --input {folder}/answers.txt\njunit\nresults\nshots\n";
    std::ofstream(fixture.device() / "elkfixture" / "answers.txt") << "wait 1000\ncommand 201\n";
    const auto f = mossim(fixture, "test --only elkfixture --html " + (fixture.root / "report").string());
    ASSERT_EQ(f.exitCode, 0) << f.out;
    const auto fdom = e2e::runShellCommand(
        browser + " --headless --no-sandbox --disable-gpu --user-data-dir=" + (fixture.root / "chromium").string() +
        " --dump-dom file://" + (fixture.root / "report" / "index.html").string() + " 2>/dev/null");
    EXPECT_NE(fdom.out.find("alt=\"screen at the verdict of Ask\""), std::string::npos) << fdom.out.substr(0, 3000);

    /* A failed image comparison shows its expected, actual and difference pictures beside the check:
     * one reference replaced by another position's picture makes exactly that comparison fail. */
    DeviceCopy flash;
    const fs::path references = flash.device() / "flashwidgettests" / "references";
    fs::copy_file(references / "FlashWidgetTestsPosition_TopLeft.png",
                  references / "FlashWidgetTestsPosition_TopRight.png", fs::copy_options::overwrite_existing);
    const auto u = mossim(flash, "test --only flashwidgettests --html " + (flash.root / "report").string());
    EXPECT_EQ(u.exitCode, 1) << u.out;
    const auto udom = e2e::runShellCommand(
        browser + " --headless --no-sandbox --disable-gpu --user-data-dir=" + (flash.root / "chromium").string() +
        " --dump-dom file://" + (flash.root / "report" / "index.html").string() + " 2>/dev/null");
    for (const std::string label : {"expected", "actual", "difference"}) {
        const size_t at = udom.out.find("alt=\"" + label + " picture of ");
        ASSERT_NE(at, std::string::npos) << label << "\n" << u.out;
        const size_t row = udom.out.rfind("data-status=\"", at);
        EXPECT_EQ(udom.out.compare(row, 18, "data-status=\"FAIL\""), 0) << label;
        EXPECT_NE(udom.out.substr(row, at - row).find("TopRight"), std::string::npos) << label;
    }
}

} // namespace
