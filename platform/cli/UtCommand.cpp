// mossim ut <deliverable>: runs a unit-test deliverable: starts its applet (the first its module
// information file declares), runs the device until nothing is left to run, then prints one line
// per record the unit-test runtime received (kind, group, description, actual, expected) and a
// summary. --junit writes a JUnit report: groups as test suites, checks as test cases, unsupported
// checks as skipped. Exit 0 when the run reached its finish hook and no check failed; 1 when a
// check failed or the run did not finish; 2 on a usage or platform error.
//
// --update-references DIR makes the reference images instead of comparing with them: every image
// comparison writes the screen part into DIR/<reference>.png. Look at each picture before
// committing it; the tests never run this.
#include "Command.h"

#include "JUnitReport.h"
#include "utframework/UtJournal.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace moss::cli {

namespace fs = std::filesystem;

namespace {

const char *verdict(const ut::UtRecord &r) {
    if (r.failed()) return "FAIL";
    if (r.unsupported()) return "SKIP";
    if (r.message()) return "INFO";
    return "PASS";
}

// The check a record stands for in the reports (messages are not checks).
report::CaseResult checkOf(const ut::UtJournal &journal, const ut::UtRecord &r) {
    report::CaseResult c;
    c.module = r.group.empty() ? (journal.suiteName.empty() ? "Suite" : journal.suiteName) : r.group;
    c.name = r.kind + ": " + r.description;
    c.status = r.failed()        ? report::CaseStatus::Failed
               : r.unsupported() ? report::CaseStatus::Unsupported
                                 : report::CaseStatus::Passed;
    c.text = "actual " + r.actual + ", expected " + r.expected + " (" + r.file + ":" + std::to_string(r.line) + ")";
    return c;
}

bool isCheck(const ut::UtRecord &r) { return !r.message() || r.failed(); }

report::RunResults checksOf(const ut::UtJournal &journal) {
    report::RunResults results;
    for (const auto &r : journal.records)
        if (isCheck(r)) results.push_back(checkOf(journal, r));
    return results;
}

// --shots DIR: the pictures of each failed image comparison (expected, actual, difference) copied
// into DIR, and DIR/index.txt lines "<group>/<check>\t<file>\t<label>" naming them, so that
// mossim test shows them beside the check in its report.
bool writeComparisonPictures(const ut::UtJournal &journal, const fs::path &dir, std::string &error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::ofstream index(dir / "index.txt", std::ios::app);
    if (!index) {
        error = "cannot write " + (dir / "index.txt").string();
        return false;
    }
    int sequence = 0;
    for (const auto &r : journal.records) {
        if (!isCheck(r) || !r.failed()) continue;
        const report::CaseResult c = checkOf(journal, r);
        for (const ut::UtPicture &picture : r.pictures) {
            const std::string file = "comparison-" + std::to_string(++sequence) + "-" + picture.label + ".png";
            fs::copy_file(picture.path, dir / file, fs::copy_options::overwrite_existing, ec);
            if (ec) continue; // a picture that cannot be read is left out; the check still fails
            index << c.module << "/" << c.name << "\t" << file << "\t" << picture.label << "\n";
        }
    }
    index.flush();
    if (!index) {
        error = "cannot write " + (dir / "index.txt").string();
        return false;
    }
    return true;
}

int runUt(Invocation &inv) {
    if (inv.positional.size() != 1) return fail(kExitUsage, "ut needs one deliverable name");
    const std::string deliverable = inv.positional[0];
    std::string error;
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);
    const ModuleInfo *module = platform->catalog().byName(deliverable);
    if (!module) return fail(kExitUsage, "no deliverable named '" + deliverable + "' on the device");
    auto applet = std::find_if(module->mif.classes.begin(), module->mif.classes.end(),
                               [](const DeclaredClass &c) { return c.kind == ClassKind::Applet; });
    if (applet == module->mif.classes.end()) return fail(kExitUsage, "'" + deliverable + "' declares no applet");

    ut::UtJournal &journal = ut::UtJournal::of(*platform);
    journal = ut::UtJournal{};
    if (auto dir = inv.options.find("--update-references"); dir != inv.options.end()) {
        journal.settings.updateReferences = true;
        journal.settings.referenceDir = fs::absolute(dir->second);
    }
    if (auto dir = inv.options.find("--references"); dir != inv.options.end())
        journal.settings.referenceDir = fs::absolute(dir->second);
    if (auto dir = inv.options.find("--results"); dir != inv.options.end())
        journal.settings.outputDir = fs::absolute(dir->second);
    else if (auto junit = inv.options.find("--junit"); junit != inv.options.end())
        journal.settings.outputDir = fs::absolute(junit->second).parent_path();

    if (!platform->startApplet(applet->clsId, nullptr, error)) return fail(kExitUsage, error);
    const EventLoop::RunEnd end = platform->runUntilIdle(inv.common.timeoutMs);
    int status = kExitOk;
    if (!platform->applets().startFailures().empty())
        status = fail(kExitUsage, platform->applets().startFailures().front());
    else if (end == EventLoop::RunEnd::TimeLimit)
        status = fail(kExitFailed,
                      "the run did not finish within " + std::to_string(inv.common.timeoutMs) + " ms of device time");
    if (!writeScreenshot(*platform, inv.common, error)) status = fail(kExitUsage, error);
    platform->shutdown();

    size_t passed = 0, failed = 0, skipped = 0;
    for (const auto &r : journal.records) {
        std::cout << verdict(r) << "  " << r.kind << "  [" << r.group << "]  " << r.description
                  << "  actual: " << r.actual << "  expected: " << r.expected << "\n";
        if (r.failed())
            ++failed;
        else if (r.unsupported())
            ++skipped;
        else if (!r.message())
            ++passed;
    }
    std::cout << journal.suiteName << ": " << passed << " passed, " << failed << " failed, " << skipped
              << " unsupported" << (journal.finished ? "" : " (the run did not reach its finish hook)") << "\n";
    for (const auto &p : journal.picturesWritten) std::cout << "picture: " << p.string() << "\n";
    std::cout.flush();

    const report::RunResults results = checksOf(journal);
    if (auto junit = inv.options.find("--junit"); junit != inv.options.end()) {
        std::error_code ec;
        if (fs::path(junit->second).has_parent_path())
            fs::create_directories(fs::path(junit->second).parent_path(), ec);
        std::ofstream out(junit->second);
        report::writeJUnit(out, deliverable, results);
        if (!out) return fail(kExitUsage, "cannot write the JUnit report " + junit->second);
    }
    if (auto dir = inv.options.find("--shots"); dir != inv.options.end()) {
        if (!writeComparisonPictures(journal, dir->second, error)) return fail(kExitUsage, error);
    }
    const bool finished = journal.finished;
    ut::UtJournal::forget(*platform);
    if (status != kExitOk) return status;
    if (!finished) return fail(kExitFailed, "the run did not reach its finish hook");
    if (failed > 0) return kExitFailed;
    if (results.empty()) return fail(kExitFailed, "the run recorded no check");
    return kExitOk;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{
    "ut",
    "<deliverable>",
    "run a unit-test deliverable to its finish, print its records",
    {{"--junit", true, "FILE", "write a JUnit XML report (pictures of failed comparisons go beside it)"},
     {"--results", true, "DIR", "where pictures of failed image comparisons go"},
     {"--references", true, "DIR", "read reference images from DIR"},
     {"--update-references", true, "DIR", "write the screen as reference images into DIR"},
     {"--shots", true, "DIR", "copy the pictures of failed image comparisons into DIR (index.txt names the checks)"}},
    runUt}));

} // namespace moss::cli
