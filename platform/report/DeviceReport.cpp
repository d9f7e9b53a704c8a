/*
 * Turns each deliverable's results into a terminal summary and a JUnit document, and reads such a
 * document back into deliverables. deviceJUnit and deliverablesOf mirror each other: cases are
 * renamed "<module>.<case>" under a suite named after the deliverable, and the runner's facts
 * travel as properties that are parsed back by the same names. Pictures travel separately:
 * savePictures writes numbered PNG files and an index.txt, and deliverablesOf hands the folder
 * named by a suite's "pictures" property to loadPictures, which reads that index back.
 */
#include "report/DeviceReport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace moss::report {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields empty text, so a missing index.txt simply loads no pictures.
std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A case's text on one line of the terminal: line breaks as blanks, cut where it grows long.
std::string oneLine(const std::string &text) {
    constexpr size_t kMost = 160;
    std::string line;
    for (char c : text) {
        // "..." is added only when text remains after 160 characters, so text of exactly 160 is
        // kept whole.
        if (line.size() == kMost) {
            line += "...";
            break;
        }
        line += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    }
    return line;
}

// The failing cases (failed, without a verdict, never run), each deliverable's in run order, so a
// person sees what failed without opening a report; a deliverable with many shows its first ones.
void printFailingCases(std::ostream &out, const std::vector<DeliverableReport> &reports) {
    constexpr size_t kPerDeliverable = 20;
    bool any = false;
    for (const auto &d : reports) {
        size_t shown = 0, more = 0;
        for (const CaseResult &c : d.cases) {
            if (!isFailing(c.status)) continue;
            // Failing cases past the twentieth are still counted, for the "more" line.
            if (shown == kPerDeliverable) {
                ++more;
                continue;
            }
            // The heading is printed once, before the first failing case of any deliverable.
            if (!any) out << "FAILING CASES\n";
            any = true;
            ++shown;
            out << d.name << "  " << c.module << "." << c.name << "  " << statusName(c.status);
            if (!c.text.empty()) out << "  " << oneLine(c.text);
            out << "\n";
        }
        if (more) out << d.name << "  ... and " << more << " more (the JUnit and HTML reports list them all)\n";
    }
    if (any) out << "\n";
}

std::string decimal(double value) {
    char buf[32];
    // Three fixed decimals; deliverablesOf reads them back with strtod.
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return buf;
}

} // namespace

Counts countCases(const RunResults &cases) {
    Counts c;
    for (const CaseResult &r : cases) {
        switch (r.status) {
        case CaseStatus::Passed: ++c.passed; break;
        case CaseStatus::Failed: ++c.failed; break;
        case CaseStatus::Unsupported: ++c.skipped; break;
        // Cases without a verdict and cases never run share one count.
        case CaseStatus::NoVerdict:
        case CaseStatus::NotRun: ++c.notRun; break;
        }
    }
    return c;
}

JUnitDocument deviceJUnit(const std::vector<DeliverableReport> &reports,
                          const std::map<std::string, std::string> &picturesFolders) {
    JUnitDocument doc;
    doc.name = "device";
    for (const DeliverableReport &d : reports) {
        JUnitSuite suite;
        suite.name = d.name;
        // These property names must match those deliverablesOf looks for, or the values are lost
        // on reading back.
        suite.properties = {{"runner", d.runner},
                            {"exit-status", std::to_string(d.exitStatus)},
                            {"wall-time", decimal(d.wallSeconds)},
                            {"peak-memory-kib", std::to_string(d.peakKiB)}};
        // Repeated under the same name, one per problem, so their order survives.
        for (const std::string &p : d.problems) suite.properties.emplace_back("problem", p);
        if (auto folder = picturesFolders.find(d.name); folder != picturesFolders.end())
            suite.properties.emplace_back("pictures", folder->second);
        // Each case is copied, then renamed: module "Platform" and case "ApplicationsOnDevice" in
        // deliverable D become case "Platform.ApplicationsOnDevice" with module D.
        for (CaseResult c : d.cases) {
            c.name = c.module + "." + c.name;
            c.module = d.name;
            suite.cases.push_back(std::move(c));
        }
        doc.suites.push_back(std::move(suite));
    }
    return doc;
}

std::vector<DeliverableReport> deliverablesOf(const JUnitDocument &document, const fs::path &reportFolder) {
    std::vector<DeliverableReport> reports;
    for (const JUnitSuite &suite : document.suites) {
        DeliverableReport d;
        d.name = suite.name;
        std::string pictures;
        for (const auto &[name, value] : suite.properties) {
            // Unknown names are ignored; a number that does not parse becomes 0.
            if (name == "runner")
                d.runner = value;
            else if (name == "exit-status")
                d.exitStatus = std::atoi(value.c_str());
            else if (name == "wall-time")
                d.wallSeconds = std::strtod(value.c_str(), nullptr);
            else if (name == "peak-memory-kib")
                d.peakKiB = std::atol(value.c_str());
            else if (name == "problem")
                d.problems.push_back(value);
            else if (name == "pictures")
                pictures = value;
        }
        for (CaseResult c : suite.cases) {
            // "<module>.<case>": the module is the part before the first dot.
            const size_t dot = c.name.find('.');
            // Without a dot, the module is empty and the whole text stays the case's name.
            c.module = dot == std::string::npos ? std::string() : c.name.substr(0, dot);
            c.name = dot == std::string::npos ? c.name : c.name.substr(dot + 1);
            // Device time is not stored as a property; it is rebuilt as the sum of the case times.
            d.deviceSeconds += c.seconds;
            d.cases.push_back(std::move(c));
        }
        if (!pictures.empty())
            loadPictures(fs::path(pictures).is_absolute() ? fs::path(pictures) : reportFolder / pictures, d);
        reports.push_back(std::move(d));
    }
    return reports;
}

bool savePictures(const DeliverableReport &report, const fs::path &folder, std::string &error) {
    std::error_code ec;
    // A failure here is left in ec; it shows up later when the index cannot be written.
    fs::create_directories(folder, ec);
    std::ofstream index(folder / "index.txt", std::ios::trunc);
    // Files are numbered 1.png, 2.png and so on in the order written; screenshot lines have two
    // tab-separated fields, comparison lines three, and loadPictures tells them apart by that
    // third field.
    int sequence = 0;
    auto save = [&](const std::string &bytes) {
        const std::string file = std::to_string(++sequence) + ".png";
        std::ofstream(folder / file, std::ios::binary) << bytes;
        return file;
    };
    for (const auto &[key, bytes] : report.screenshots) index << key << "\t" << save(bytes) << "\n";
    for (const auto &[key, pictures] : report.comparisons)
        for (const auto &[label, bytes] : pictures) index << key << "\t" << save(bytes) << "\t" << label << "\n";
    index.flush();
    // Success is judged from the index stream after its flush.
    if (!index) {
        error = "cannot save the pictures into " + folder.string();
        return false;
    }
    return true;
}

void loadPictures(const fs::path &folder, DeliverableReport &report) {
    std::istringstream index(readFile(folder / "index.txt"));
    for (std::string line; std::getline(index, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string key = line.substr(0, tab);
        // A second tab marks a comparison picture, and the text after it is the picture's label.
        const size_t labelTab = line.find('\t', tab + 1);
        const std::string file =
            line.substr(tab + 1, labelTab == std::string::npos ? std::string::npos : labelTab - tab - 1);
        // Names containing a slash or ".." are skipped, so only files lying directly in the folder
        // are read.
        if (file.find('/') != std::string::npos || file.find("..") != std::string::npos) continue;
        const std::string bytes = readFile(folder / file);
        if (labelTab != std::string::npos)
            report.comparisons[key].emplace_back(line.substr(labelTab + 1), bytes); // a failed comparison's picture
        else
            report.screenshots[key] = bytes; // the last picture of a case is the one at its verdict
    }
}

void printDeviceSummary(std::ostream &out, const std::vector<DeliverableReport> &reports) {
    printFailingCases(out, reports);
    // The first column as wide as the longest name (a replay's "<module>:<script>" may be long).
    int width = 20;
    // The first column is at least 20 and at most 120 characters wide.
    for (const auto &d : reports) width = std::max(width, static_cast<int>(std::min<size_t>(d.name.size(), 120)));
    char line[512];
    std::snprintf(line, sizeof line, "%-*s %7s %7s %8s %8s %12s %10s\n", width, "DELIVERABLE", "PASSED", "FAILED",
                  "NOT RUN", "SKIPPED", "DEVICE TIME", "WALL TIME");
    out << line;
    // Totals for the "all" row, summed as the rows are printed.
    Counts all;
    double device = 0, wall = 0;
    for (const auto &d : reports) {
        const Counts c = countCases(d.cases);
        std::snprintf(line, sizeof line, "%-*s %7d %7d %8d %8d %11.3fs %9.3fs%s\n", width, d.name.c_str(), c.passed,
                      c.failed, c.notRun, c.skipped, d.deviceSeconds, d.wallSeconds, d.exitStatus ? "  FAILED" : "");
        out << line;
        all.passed += c.passed;
        all.failed += c.failed;
        all.notRun += c.notRun;
        all.skipped += c.skipped;
        device += d.deviceSeconds;
        wall += d.wallSeconds;
    }
    std::snprintf(line, sizeof line, "%-*s %7d %7d %8d %8d %11.3fs %9.3fs\n", width, "all", all.passed, all.failed,
                  all.notRun, all.skipped, device, wall);
    out << line;
    // The plain closing line CI systems read; cases without a verdict or never run count as failed.
    out << all.passed << " passed, " << (all.failed + all.notRun) << " failed, " << all.skipped << " skipped\n";
}

} // namespace moss::report
