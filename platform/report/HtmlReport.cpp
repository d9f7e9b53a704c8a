#include "HtmlReport.h"

#include "JUnitReport.h"
#include "support/Base64.h"

#include <cstdio>

namespace moss::report {

namespace {

std::string html(const std::string &text) { return xmlEscape(text); }

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", s);
    return buf;
}

const char *cssClass(CaseStatus s) {
    switch (s) {
    case CaseStatus::Passed: return "pass";
    case CaseStatus::Unsupported: return "skip";
    case CaseStatus::Failed: return "fail";
    case CaseStatus::NoVerdict:
    case CaseStatus::NotRun: return "notrun";
    }
    return "fail";
}

const char kStyle[] = R"(body{font-family:sans-serif;margin:1.5em;color:#222}
table{border-collapse:collapse;margin:.5em 0 1.5em}
td,th{border:1px solid #ccc;padding:.25em .6em;text-align:left;vertical-align:top}
th{background:#eee}.pass{color:#176b1a}.fail{color:#b00020;font-weight:bold}
.notrun{color:#8a4b00;font-weight:bold}.skip{color:#555}
pre{margin:0;white-space:pre-wrap;font-size:85%}img{border:1px solid #999;image-rendering:pixelated;width:176px}
details{margin:.2em 0}summary{cursor:pointer}
figure{display:inline-block;margin:.2em .4em 0 0}figure img{width:auto;max-width:176px}figcaption{font-size:80%})";

} // namespace

Counts countCases(const RunResults &cases) {
    Counts c;
    for (const CaseResult &r : cases) {
        switch (r.status) {
        case CaseStatus::Passed: ++c.passed; break;
        case CaseStatus::Failed: ++c.failed; break;
        case CaseStatus::Unsupported: ++c.skipped; break;
        case CaseStatus::NoVerdict:
        case CaseStatus::NotRun: ++c.notRun; break;
        }
    }
    return c;
}

void writeHtml(std::ostream &out, const std::string &title, const std::vector<DeliverableReport> &deliverables) {
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" << html(title)
        << "</title><style>" << kStyle << "</style></head><body>\n<h1>" << html(title) << "</h1>\n";
    Counts all;
    bool green = true;
    out << "<table id=\"summary\"><tr><th>deliverable</th><th>passed</th><th>failed</th><th>not run</th>"
           "<th>skipped</th><th>device time</th><th>wall time</th><th>verdict</th></tr>\n";
    for (const DeliverableReport &d : deliverables) {
        const Counts c = countCases(d.cases);
        all.passed += c.passed;
        all.failed += c.failed;
        all.notRun += c.notRun;
        all.skipped += c.skipped;
        const bool ok = d.exitStatus == 0;
        green = green && ok;
        out << "<tr><td><a href=\"#" << html(d.name) << "\">" << html(d.name) << "</a></td><td>" << c.passed
            << "</td><td>" << c.failed << "</td><td>" << c.notRun << "</td><td>" << c.skipped << "</td><td>"
            << seconds(d.deviceSeconds) << "</td><td>" << seconds(d.wallSeconds) << "</td><td class=\""
            << (ok ? "pass\">passed" : "fail\">FAILED") << "</td></tr>\n";
    }
    out << "<tr><th>all</th><th>" << all.passed << "</th><th>" << all.failed << "</th><th>" << all.notRun << "</th><th>"
        << all.skipped << "</th><th></th><th></th><th class=\"" << (green ? "pass\">passed" : "fail\">FAILED")
        << "</th></tr></table>\n";

    for (const DeliverableReport &d : deliverables) {
        out << "<h2 id=\"" << html(d.name) << "\">" << html(d.name) << "</h2>\n<p><code>" << html(d.runner)
            << "</code> exit " << d.exitStatus << "</p>\n";
        for (const std::string &p : d.problems) out << "<p class=\"fail\">" << html(p) << "</p>\n";
        out << "<table class=\"cases\"><tr><th>module</th><th>case</th><th>status</th><th>device time</th>"
               "<th>result</th><th>screen</th></tr>\n";
        for (const CaseResult &r : d.cases) {
            const std::string key = r.module + "/" + r.name;
            out << "<tr class=\"case\" data-status=\"" << statusName(r.status) << "\"><td>" << html(r.module)
                << "</td><td>" << html(r.name) << "</td><td class=\"" << cssClass(r.status) << "\">"
                << statusName(r.status) << "</td><td>" << seconds(r.seconds) << "</td><td>" << html(r.text);
            if (auto log = d.logLines.find(key); log != d.logLines.end() && !log->second.empty()) {
                out << "<details><summary>result log</summary><pre>";
                for (const std::string &line : log->second) out << html(line) << "\n";
                out << "</pre></details>";
            }
            out << "</td><td>";
            if (auto shot = d.screenshots.find(key); shot != d.screenshots.end())
                out << "<img alt=\"screen at the verdict of " << html(r.name) << "\" src=\"data:image/png;base64,"
                    << support::base64Encode(shot->second) << "\">";
            if (auto pictures = d.comparisons.find(key); pictures != d.comparisons.end()) {
                for (const auto &[label, png] : pictures->second)
                    out << "<figure><img alt=\"" << html(label) << " picture of " << html(r.name)
                        << "\" src=\"data:image/png;base64," << support::base64Encode(png) << "\"><figcaption>"
                        << html(label) << "</figcaption></figure>";
            }
            out << "</td></tr>\n";
        }
        out << "</table>\n";
        if (auto shot = d.screenshots.find("(end)"); shot != d.screenshots.end())
            out << "<p>The screen at the end of the run:<br><img alt=\"screen at the end of " << html(d.name)
                << "\" src=\"data:image/png;base64," << support::base64Encode(shot->second) << "\"></p>\n";
    }
    out << "</body></html>\n";
}

} // namespace moss::report
