// mossim ut <deliverable>: runs a unit-test deliverable (runners/ut/UtRunner.h): starts its applet,
// runs the device until nothing is left to run, then prints one line per record the unit-test
// runtime received (kind, group, description, actual, expected), the run's summary and the checks'
// table. --junit writes a JUnit report: groups as test suites, checks as test cases, unsupported
// checks as skipped. Exit 0 when the run reached its finish hook and every check passed; 1
// otherwise; 2 on a usage or platform error.
//
// --update-references DIR makes the reference images instead of comparing with them: every image
// comparison writes the screen part into DIR/<reference>.png. Look at each picture before
// committing it; the tests never run this.
#include "cli/Command.h"
#include "cli/RunOutputs.h"

#include "runners/ut/UtRunner.h"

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

// --shots DIR: the pictures of each failed image comparison (expected, actual, difference) copied
// into DIR, and DIR/index.txt lines "<group>/<check>\t<file>\t<label>" naming them, so that
// mossim test shows them beside the check in its report.
bool writeComparisonPictures(const ut::UtJournal &journal, const fs::path &dir, std::string &error) {
    std::ofstream index(dir / "index.txt", std::ios::app);
    if (!index) {
        error = "cannot write " + (dir / "index.txt").string();
        return false;
    }
    int sequence = 0;
    std::error_code ec;
    for (const auto &r : journal.records) {
        if (!runners::UtRunner::isCheck(r) || !r.failed()) continue;
        const report::CaseResult c = runners::UtRunner::caseOf(journal, r);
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

void printRecords(const ut::UtJournal &journal, const std::optional<std::string> &onlyGroup) {
    size_t passed = 0, failed = 0, skipped = 0;
    for (const auto &r : journal.records) {
        if (onlyGroup && runners::UtRunner::caseOf(journal, r).module != *onlyGroup) continue;
        std::cout << verdict(r) << "  " << r.kind << "  [" << r.group << "]  " << r.description
                  << (r.detail.empty() ? "" : ": " + r.detail) << "  actual: " << r.actual
                  << "  expected: " << r.expected << "\n";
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
}

int runUt(Invocation &inv) {
    if (inv.positional.size() != 1) return fail(kExitUsage, "ut needs one deliverable name");
    runners::UtRunRequest request;
    request.deliverable = inv.positional[0];
    request.timeoutMs = inv.common.timeoutMs;
    RunOutputs outputs;
    if (auto status = prepareOutputs(inv, outputs)) return *status;
    // For this runner --results names where the pictures of failed comparisons go.
    if (outputs.results) {
        request.settings.outputDir = fs::absolute(*outputs.results);
        outputs.results.reset();
    } else if (outputs.junit) {
        request.settings.outputDir = fs::absolute(*outputs.junit).parent_path();
    }
    if (auto group = inv.options.find("--group"); group != inv.options.end()) request.onlyGroup = group->second;
    if (auto dir = inv.options.find("--update-references"); dir != inv.options.end()) {
        request.settings.updateReferences = true;
        request.settings.referenceDir = fs::absolute(dir->second);
    }
    if (auto dir = inv.options.find("--references"); dir != inv.options.end())
        request.settings.referenceDir = fs::absolute(dir->second);
    std::optional<fs::path> shotsDir;
    if (auto dir = inv.options.find("--shots"); dir != inv.options.end()) {
        shotsDir = dir->second;
        if (!makeOutputFolder(*shotsDir, "the pictures")) return kExitUsage;
    }

    std::string error;
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);
    runners::UtRunner run(*platform, request);
    if (!run.start(error) || !run.runToEnd(error)) return fail(kExitUsage, error);
    if (!writeScreenshot(*platform, inv.common, error)) return fail(kExitUsage, error);
    const report::RunOutcome outcome = run.finish();
    printRecords(run.journal(), request.onlyGroup);
    int status = finishCommand(outcome, outputs);
    if (shotsDir && !writeComparisonPictures(run.journal(), *shotsDir, error)) status = fail(kExitUsage, error);
    return status;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{
    "ut",
    "<deliverable>",
    "run a unit-test deliverable to its finish, print its records",
    {{"--junit", true, "FILE", "write a JUnit XML report (pictures of failed comparisons go beside it)"},
     {"--group", true, "NAME", "report only the checks of group NAME (the run still goes through all)"},
     {"--results", true, "DIR", "where pictures of failed image comparisons go"},
     {"--references", true, "DIR", "read reference images from DIR"},
     {"--update-references", true, "DIR", "write the screen as reference images into DIR"},
     {"--shots", true, "DIR", "copy the pictures of failed image comparisons into DIR (index.txt names the checks)"}},
    runUt}));

} // namespace moss::cli
