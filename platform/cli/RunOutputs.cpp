/*
 * Carries a runner command's outputs from option parsing to the end of its run: prepareOutputs
 * reads --junit and --results and makes their folders before the run, finishCommand judges the
 * outcome afterwards and writes the JUnit text and result files, and writeDeviceReports writes the
 * whole device's JUnit and HTML reports. Output failures raise the exit status but are reported
 * only after the summary, so the verdict is still shown.
 */
#include "cli/RunOutputs.h"

#include "report/HtmlReport.h"
#include "report/JUnitReport.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace moss::cli {

namespace fs = std::filesystem;

bool makeOutputFolder(const fs::path &dir, const char *what) {
    // An empty path means the current folder, which needs no making; a JUnit file named just
    // "out.xml" has an empty parent_path.
    if (dir.empty()) return true;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // is_directory also rejects a path that already exists but is no folder.
    if (ec || !fs::is_directory(dir, ec)) {
        // fail is called for its printed message; its returned status is dropped and the caller
        // gets false.
        fail(kExitUsage,
             std::string("cannot make the folder ") + dir.string() + " for " + what + (ec ? ": " + ec.message() : ""));
        return false;
    }
    return true;
}

std::optional<int> prepareOutputs(const Invocation &inv, RunOutputs &outputs) {
    if (auto junit = inv.options.find("--junit"); junit != inv.options.end()) {
        outputs.junit = junit->second;
        if (!makeOutputFolder(outputs.junit->parent_path(), "the JUnit report")) return kExitUsage;
    }
    if (auto results = inv.options.find("--results"); results != inv.options.end()) {
        outputs.results = results->second;
        if (!makeOutputFolder(*outputs.results, "the results")) return kExitUsage;
    }
    return std::nullopt;
}

int finishCommand(const report::RunOutcome &outcome, const RunOutputs &outputs,
                  const std::vector<fs::path> &resultFiles) {
    std::ostringstream junitText, summary;
    // The summary reaches standard output only when printSummary is set; otherwise it goes into a
    // buffer that is never printed. The JUnit text is always built in memory so that --junit and
    // --results can both write it.
    const int status = report::finishRun(outcome, outputs.printSummary ? std::cout : summary, std::cerr, &junitText);
    // A failed output sets outputStatus to kExitUsage and the max at the end keeps the worse
    // status, so a failed run with an unwritable report still returns kExitUsage.
    int outputStatus = status;
    if (outputs.junit) {
        std::ofstream out(*outputs.junit, std::ios::binary);
        out << junitText.str();
        out.flush();
        if (!out) outputStatus = fail(kExitUsage, "cannot write the JUnit report " + outputs.junit->string());
    }
    if (outputs.results) {
        std::error_code ec;
        for (const fs::path &path : resultFiles) {
            // Each file keeps its name in the results folder and replaces one already there; a
            // failed copy is reported and the loop goes on with the next file.
            fs::copy_file(path, *outputs.results / path.filename(), fs::copy_options::overwrite_existing, ec);
            if (ec) {
                outputStatus = fail(kExitUsage, "cannot copy " + path.string() + " to " + outputs.results->string() +
                                                    ": " + ec.message());
                ec.clear();
            }
        }
        // The results folder also gets the JUnit text as "<runName>-junit.xml", whether or not
        // --junit was given.
        std::ofstream report(*outputs.results / (outcome.runName + "-junit.xml"), std::ios::binary);
        report << junitText.str();
        report.flush();
        if (!report) outputStatus = fail(kExitUsage, "cannot write the results into " + outputs.results->string());
    }
    return std::max(status, outputStatus);
}

bool writeDeviceReports(const std::vector<report::DeliverableReport> &reports, const std::optional<fs::path> &junit,
                        const std::optional<fs::path> &html) {
    bool written = true;
    if (junit) {
        // Each deliverable's pictures beside the report, so that a merge of shard reports shows them.
        std::map<std::string, std::string> folders;
        // A report "out/all.xml" and a deliverable "calc" put pictures in
        // "out/all.xml.pictures/calc"; the map keeps "all.xml.pictures/calc", relative to the
        // report's folder.
        const std::string pictures = junit->filename().string() + ".pictures";
        for (const auto &d : reports) {
            // A deliverable with neither screenshots nor comparisons gets no folder and no map
            // entry.
            if (d.screenshots.empty() && d.comparisons.empty()) continue;
            std::string error;
            if (report::savePictures(d, junit->parent_path() / pictures / d.name, error))
                folders[d.name] = pictures + "/" + d.name;
            else
                fail(0, error);
        }
        std::ofstream out(*junit, std::ios::binary);
        // Both writeJUnit's result and the stream's state after flushing must hold.
        written = report::writeJUnit(out, report::deviceJUnit(reports, folders)) && out.flush();
        if (!written) fail(0, "cannot write the JUnit report " + junit->string());
    }
    if (html) {
        std::ofstream out(*html / "index.html", std::ios::binary);
        report::writeHtml(out, "MOSS device test report", reports);
        // The HTML write is judged only by the stream's state after flushing.
        if (!out.flush()) {
            fail(0, "cannot write the HTML report into " + html->string());
            written = false;
        }
    }
    return written;
}

} // namespace moss::cli
