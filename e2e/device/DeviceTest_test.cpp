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
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/* A private copy of the staged device, removed at the end. */
struct DeviceCopy {
    fs::path root;
    explicit DeviceCopy(const char *source = MOSS_DEVICE_DIR)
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
    for (const auto &e : fs::directory_iterator(MOSS_DEVICE_DIR)) {
        const std::string name = e.path().filename().string();
        if (fs::exists(e.path() / (name + ".suite"))) names.insert(name);
    }
    return names;
}

/* Every row mossim test reports: each deliverable, and each recorded script its suite file replays
 * ("<module>:<script>"), with the deliverable --only picks it by. */
std::map<std::string, std::string> testEntries()
{
    std::map<std::string, std::string> entries;
    for (const std::string &name : deliverables()) {
        entries[name] = name;
        std::istringstream suite(readFile(fs::path(MOSS_DEVICE_DIR) / name / (name + ".suite")));
        for (std::string line; std::getline(suite, line);) {
            std::istringstream words(line);
            std::string keyword, script;
            if (words >> keyword >> script && keyword == "replay") entries[name + ":" + script] = name;
        }
    }
    return entries;
}

TEST(DeviceTest, TheWholeDeviceAgreesWithItsDeliverablesRunOneByOne)
{
    DeviceCopy d;
    const fs::path junit = d.root / "all.xml";
    const auto all = mossim(d, "test --jobs 2 --junit " + junit.string());
    const auto rows = summaryRows(all.out);
    std::set<std::string> seen;
    bool allGreen = true;
    for (const auto &[name, deliverable] : testEntries()) {
        seen.insert(name);
        ASSERT_EQ(rows.count(name), 1u) << name << " missing from\n" << all.out;
        const auto alone = mossim(d, "test --only " + deliverable);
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
    for (const auto &[name, deliverable] : testEntries()) {
        EXPECT_EQ(runs[name], 1) << name;
        EXPECT_EQ(viaEnvironment[name], 1) << name;
    }
    EXPECT_EQ(runs.size(), testEntries().size());
}

/* xmllint's complaints about a report checked against the project's JUnit schema; empty when valid. */
std::string schemaErrors(const fs::path &report)
{
    const auto o = e2e::runShellCommand("xmllint --noout --schema " + std::string(JUNIT_XSD) + " " + report.string() +
                                        " 2>&1 >/dev/null");
    return o.exitCode == 0 ? std::string() : o.out.empty() ? "xmllint failed" : o.out;
}

/* Every case of a device report: "classname|name|status" (status as the report says it). */
std::multiset<std::string> reportedCases(const fs::path &report)
{
    std::multiset<std::string> cases;
    const std::string xml = readFile(report);
    const std::regex testcase(R"re(<testcase classname="([^"]*)" name="([^"]*)" time="[^"]*"(/?)>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), testcase); it != std::sregex_iterator(); ++it) {
        std::string status = "passed";
        if ((*it)[3] == "") {
            const size_t body = it->position() + it->length();
            const std::string inner = xml.substr(body, xml.find("</testcase>", body) - body);
            status = inner.find("<failure") != std::string::npos   ? "failed"
                     : inner.find("<skipped") != std::string::npos ? "skipped"
                                                                   : "passed";
        }
        cases.insert((*it)[1].str() + "|" + (*it)[2].str() + "|" + status);
    }
    return cases;
}

/* The shards of a CI engine's protocol, joined by `mossim report merge`, give the report of the
 * unsharded run: the same cases with the same statuses, each once. A shard with no deliverable passes
 * and touches its status file. */
TEST(DeviceTest, ShardsOfEachProtocolMergeIntoTheUnshardedRun)
{
    DeviceCopy d;
    const fs::path whole = d.root / "whole.xml";
    ASSERT_EQ(mossim(d, "test --junit " + whole.string()).exitCode, 0);
    EXPECT_EQ(schemaErrors(whole), "");
    const std::multiset<std::string> expected = reportedCases(whole);
    ASSERT_FALSE(expected.empty());

    const int n = 3;
    const std::string dev = " --device " + d.device().string() + " test";
    for (const std::string protocol : {"option", "googletest", "bazel"}) {
        SCOPED_TRACE(protocol);
        std::string parts;
        for (int k = 0; k < n; ++k) {
            const fs::path dir = d.root / (protocol + std::to_string(k));
            fs::create_directories(dir);
            const fs::path xml = dir / "test.xml", status = dir / "status";
            std::string line;
            if (protocol == "option") {
                line = MOSSIM_PATH + dev + " --shard " + std::to_string(k + 1) + "/" + std::to_string(n) + " --junit " +
                       xml.string();
            } else if (protocol == "googletest") {
                line = "GTEST_TOTAL_SHARDS=" + std::to_string(n) + " GTEST_SHARD_INDEX=" + std::to_string(k) +
                       " GTEST_SHARD_STATUS_FILE=" + status.string() + " " + MOSSIM_PATH + dev + " --junit " +
                       xml.string();
            } else {
                line = "TEST_TOTAL_SHARDS=" + std::to_string(n) + " TEST_SHARD_INDEX=" + std::to_string(k) +
                       " TEST_SHARD_STATUS_FILE=" + status.string() + " XML_OUTPUT_FILE=" + xml.string() +
                       " TEST_UNDECLARED_OUTPUTS_DIR=" + (dir / "outputs").string() + " " + MOSSIM_PATH + dev;
            }
            const auto o = e2e::runShellCommand(line + " 2>&1");
            EXPECT_EQ(o.exitCode, 0) << line << "\n" << o.out;
            EXPECT_EQ(schemaErrors(xml), "");
            if (protocol != "option") EXPECT_TRUE(fs::exists(status)) << "the shard status file";
            if (protocol == "bazel") EXPECT_TRUE(fs::exists(dir / "outputs" / "index.html")) << "the HTML report";
            parts += " " + xml.string();
        }
        const fs::path merged = d.root / (protocol + "-merged.xml");
        const auto m = e2e::runShellCommand(std::string(MOSSIM_PATH) + " report merge --junit " + merged.string() +
                                            " --html " + (d.root / (protocol + "-html")).string() + parts + " 2>&1");
        EXPECT_EQ(m.exitCode, 0) << m.out;
        EXPECT_EQ(schemaErrors(merged), "");
        EXPECT_EQ(reportedCases(merged), expected);
        EXPECT_TRUE(fs::exists(d.root / (protocol + "-html") / "index.html"));
    }

    /* More shards than deliverables: the last one is empty, and passes. */
    const std::string total = std::to_string(deliverables().size() + 1);
    const fs::path status = d.root / "empty-status";
    const auto empty = e2e::runShellCommand(
        "GTEST_TOTAL_SHARDS=" + total + " GTEST_SHARD_INDEX=" + std::to_string(deliverables().size()) +
        " GTEST_SHARD_STATUS_FILE=" + status.string() + " " + MOSSIM_PATH + dev + " 2>&1");
    EXPECT_EQ(empty.exitCode, 0) << empty.out;
    EXPECT_NE(empty.out.find("has no deliverable"), std::string::npos) << empty.out;
    EXPECT_TRUE(fs::exists(status));
}

/* A third-party JUnit reader (the distribution's junitparser) reads the device report as the summary
 * tells it: the same counts per deliverable, every case once, and the failing case's message. */
TEST(DeviceTest, AThirdPartyJUnitReaderReadsWhatTheSummarySays)
{
    if (e2e::runShellCommand("/usr/bin/python3 -c 'import junitparser' 2>&1").exitCode != 0)
        GTEST_SKIP() << "python3-junitparser is not installed (scripts/setup.sh installs it)";
    DeviceCopy d;
    /* One reference replaced by another position's picture: exactly that comparison fails. */
    const fs::path references = d.device() / "flashwidgettests" / "references";
    fs::copy_file(references / "FlashWidgetTestsPosition_TopLeft.png",
                  references / "FlashWidgetTestsPosition_TopRight.png", fs::copy_options::overwrite_existing);
    const fs::path xml = d.root / "device.xml";
    const auto run = mossim(d, "test --junit " + xml.string());
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(schemaErrors(xml), "");
    const fs::path script = d.root / "read.py";
    std::ofstream(script) << "import sys\n"
                             "from junitparser import JUnitXml, Failure, Skipped, Error\n"
                             "seen = set()\n"
                             "for suite in JUnitXml.fromfile(sys.argv[1]):\n"
                             "    counts = {'passed': 0, 'failed': 0, 'skipped': 0}\n"
                             "    for case in suite:\n"
                             "        key = (case.classname, case.name)\n"
                             "        if key in seen: print('DUPLICATE', key)\n"
                             "        seen.add(key)\n"
                             "        kinds = [type(r) for r in case.result]\n"
                             "        if Failure in kinds or Error in kinds:\n"
                             "            counts['failed'] += 1\n"
                             "            print('FAILED', case.name, '|', case.result[0].message)\n"
                             "        elif Skipped in kinds: counts['skipped'] += 1\n"
                             "        else: counts['passed'] += 1\n"
                             "    print('SUITE', suite.name, counts['passed'], counts['failed'], counts['skipped'])\n";
    const auto read = e2e::runShellCommand("/usr/bin/python3 " + script.string() + " " + xml.string() + " 2>&1");
    ASSERT_EQ(read.exitCode, 0) << read.out;
    EXPECT_EQ(read.out.find("DUPLICATE"), std::string::npos) << read.out;
    const auto rows = summaryRows(run.out);
    std::istringstream lines(read.out);
    size_t suites = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, name;
        int passed = 0, failed = 0;
        words >> kind >> name >> passed >> failed;
        if (kind != "SUITE") continue;
        ++suites;
        ASSERT_EQ(rows.count(name), 1u) << name;
        EXPECT_EQ(rows.at(name), std::make_pair(passed, failed)) << name;
    }
    EXPECT_EQ(suites, rows.size());
    EXPECT_NE(read.out.find("FAILED FlashWidgetPosition.IMAGECMP: FlashWidgetTestsPosition_TopRight | "),
              std::string::npos)
        << read.out;
    EXPECT_NE(read.out.find("pixels differ"), std::string::npos) << read.out;
}

/* A device in use is not run a second time: while another mossim holds its lock, a run on it is
 * refused with a message, in place or on copies; once the lock goes, it runs. */
TEST(DeviceTest, ADeviceInUseIsRefused)
{
    DeviceCopy d;
    const int fd = ::open((d.device() / "mossim.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    for (const std::string args :
         {"test --in-place --only elkplatformtests", "test --only elkplatformtests", "run elkplatformtests -ra"}) {
        const auto o = mossim(d, args);
        EXPECT_EQ(o.exitCode, 2) << args << "\n" << o.out;
        EXPECT_NE(o.out.find("is in use by another mossim"), std::string::npos) << args << "\n" << o.out;
    }
    ::close(fd);
    const auto o = mossim(d, "test --in-place --only elkplatformtests");
    EXPECT_EQ(o.exitCode, 0) << o.out;
}

/* A suite file names its runner and the runner's own arguments; choosing the device or where the
 * results go belongs to mossim test. */
TEST(DeviceTest, ASuiteFileCannotChooseTheDeviceOrWhereResultsGo)
{
    DeviceCopy d;
    const fs::path suite = d.device() / "elkplatformtests" / "elkplatformtests.suite";
    struct Case {
        const char *command;
        const char *message;
    } cases[] = {
        {"command run {module} -ra --device /tmp", "--device chooses the device"},
        {"command run {module} -ra --results /tmp/x", "--results (where results go)"},
        {"command list", "must name a runner"},
        {"command run {module} --fs-full -ra", "--fs-full chooses the device"},
        {"command run {module} -ra --record /tmp/x.in", "--record is for a person at the device"},
        /* A replay names a recorded script of the module's folder and a runner that plays it. */
        {"command run {module} -ra\nreplay ../x.in run {module}", "replay needs a recorded script of the module's"},
        {"command run {module} -ra\nreplay x.in", "replay needs the command x.in was recorded with"},
        {"command run {module} -ra\nreplay x.in gpio", "a replay needs a runner that plays input scripts"},
        {"command run {module} -ra\nreplay x.in run {module} --input y.in", "--input in a replay"},
    };
    for (const Case &c : cases) {
        std::ofstream(suite) << c.command << "\n";
        const auto o = mossim(d, "test --only elkplatformtests");
        EXPECT_EQ(o.exitCode, 2) << c.command << "\n" << o.out;
        EXPECT_NE(o.out.find(c.message), std::string::npos) << c.command << "\n" << o.out;
    }
}

/* A tester's recorded session named by a suite file runs unattended: elkwindowtests' tester cases,
 * answered as the tester answered them, on a device that holds only the deliverable. */
TEST(DeviceTest, TesterCasesRunFromTheirRecordedScript)
{
    DeviceCopy d;
    const fs::path junit = d.root / "w.xml";
    const auto o = mossim(d, "test --only elkwindowtests --junit " + junit.string());
    EXPECT_EQ(o.exitCode, 0) << o.out;
    const auto cases = reportedCases(junit);
    for (const char *name : {"ReadableMessage", "PromptAnswer", "SelectKey"}) {
        EXPECT_EQ(cases.count(std::string("device.elkwindowtests:tester-session.in|WindowTester.") + name + "|passed"),
                  1u)
            << name << "\n"
            << o.out;
    }
    /* The replay fails where the screen no longer shows what the tester checked. */
    const fs::path lua = d.device() / "elkwindowtests" / "01077e13.lua";
    std::string text = readFile(lua);
    text.replace(text.find("Answer Pass or Fail."), 20, "Pass it or fail it.");
    std::ofstream(lua) << text;
    const auto changed = mossim(d, "test --only elkwindowtests");
    EXPECT_EQ(changed.exitCode, 1) << changed.out;
    EXPECT_NE(changed.out.find("the screen does not show \"Answer Pass or Fail.\""), std::string::npos) << changed.out;
}

/* An installed device may be read-only: the runners' copies are theirs to write. */
TEST(DeviceTest, AReadOnlyDeviceRunsOnWritableCopies)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files anyway: run as another user to check this";
    DeviceCopy d;
    e2e::runShellCommand("chmod -R a-w " + d.device().string());
    const auto o = mossim(d, "test --only elkplatformtests,msgfoldertests");
    e2e::runShellCommand("chmod -R u+w " + d.device().string());
    EXPECT_EQ(o.exitCode, 0) << o.out;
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
    EXPECT_EQ(schemaErrors(d.root / "all.xml"), "");
    /* A malformed suite file is a usage error that names it. */
    std::ofstream(d.device() / "brokensuite" / "brokensuite.suite") << "frobnicate\n";
    const auto bad = mossim(d, "test");
    EXPECT_EQ(bad.exitCode, 2) << bad.out;
    EXPECT_NE(bad.out.find("brokensuite.suite:1: unknown keyword \"frobnicate\""), std::string::npos) << bad.out;
}

/* A failing case is named on the terminal with what it said, before the table, whose closing line
 * stays last for the CI systems that read it. */
TEST(DeviceTest, TheSummaryNamesEachFailingCase)
{
    DeviceCopy d;
    std::ofstream(d.device() / "elkvobjecttests" / "vobjectparser" / "vcal" / "baddate.ics")
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:2023023\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const auto o = mossim(d, "test --only elkvobjecttests");
    EXPECT_EQ(o.exitCode, 1) << o.out;
    const size_t list = o.out.find("FAILING CASES\n");
    const size_t line =
        o.out.find("elkvobjecttests  VObjectParser.PropertyParseGetBufferTest_VCAL [baddate.ics]  FAIL  "
                   "fs:/~/vobjectparser/vcal/baddate.ics");
    const size_t table = o.out.find("DELIVERABLE");
    ASSERT_NE(list, std::string::npos) << o.out;
    ASSERT_NE(line, std::string::npos) << o.out;
    EXPECT_LT(list, line);
    EXPECT_LT(line, table);
    EXPECT_EQ(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1), "27 passed, 1 failed, 0 skipped\n") << o.out;
    /* A green run lists nothing. */
    fs::remove(d.device() / "elkvobjecttests" / "vobjectparser" / "vcal" / "baddate.ics");
    const auto green = mossim(d, "test --only elkvobjecttests");
    EXPECT_EQ(green.exitCode, 0) << green.out;
    EXPECT_EQ(green.out.find("FAILING CASES"), std::string::npos) << green.out;
}

/* --restart-each: the fixture's case 5 writes a resume record; the device restarts while it waits
 * and the merged result equals the uninterrupted run's. Cases without a record are passed over. */
TEST(DeviceTest, RestartingWhereACaseWaitsLosesAndDoublesNothing)
{
    DeviceCopy fixture(MOSS_ELK_FIXTURE_DEVICE_DIR);
    std::ofstream(fixture.device() / "elkfixture" / "elkfixture.suite") << "command run {module} -ru\njunit\n";
    const fs::path junit = fixture.root / "all.xml";
    mossim(fixture, "test --restart-each --junit " + junit.string());
    const std::string xml = readFile(junit);
    EXPECT_NE(xml.find("name=\"(restart).restart at case 5\" time=\"0.000\"/>"), std::string::npos) << xml;
    EXPECT_EQ(schemaErrors(junit), "");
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
    DeviceCopy fixture(MOSS_ELK_FIXTURE_DEVICE_DIR);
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
