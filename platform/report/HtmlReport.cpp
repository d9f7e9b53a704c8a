/*
 * Renders the results of every deliverable as one HTML page. writeHtml first sums each
 * deliverable's counts, then writes the verdict, a table of failing cases linking to their rows, a
 * summary table and one section per deliverable. Each case row comes from writeCaseRow. Its
 * caseAnchor id is what the failures table links to, and it is what the inline script opens and
 * scrolls to. The row attributes data-failing and data-name feed the stylesheet's failed-only rule
 * and the script's name filter, so kStyle, kScript and writeCaseRow must agree on those names. All
 * text passes through html, and pictures are embedded as base64 data URIs.
 */
#include "report/HtmlReport.h"

#include "report/JUnitReport.h"
#include "support/Base64.h"

#include <cctype>
#include <cstdio>

namespace moss::report {

namespace {

// Uses xmlEscape, so bytes that are not UTF-8 become U+FFFD before the markup characters turn into
// entities; escaping the double quote lets the result sit inside double-quoted attributes.
std::string html(const std::string &text) { return xmlEscape(text); }

// Times get three decimals and a unit: 0.25 gives "0.250 s".
std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", s);
    return buf;
}

// The names match the .pass, .skip, .fail and .notrun rules in kStyle, and NoVerdict shares the
// not-run colour. The return after the switch covers a value outside the listed enumerators.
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

// An id for an element: letters, digits, '-' and '_' kept, anything else as "_xx".
std::string anchor(const std::string &text) {
    std::string out;
    // Iterating as unsigned char keeps bytes above 0x7F non-negative for std::isalnum and for the
    // %02x format. Each byte of a multibyte UTF-8 character is escaped on its own.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            // Two hex digits per byte, so four chars hold '_', the digits and the terminator. For
            // example, "x.y" becomes "x_2ey" because '.' is byte 0x2e.
            std::snprintf(hex, sizeof hex, "_%02x", c);
            out += hex;
        }
    }
    return out;
}

// Joining deliverable, module and case with "--" keeps equal case names in different modules or
// deliverables apart: deliverable d, module M, case A gives "case-d--M--A".
std::string caseAnchor(const DeliverableReport &d, const CaseResult &r) {
    return "case-" + anchor(d.name) + "--" + anchor(r.module) + "--" + anchor(r.name);
}

// body.failed-only, set by the checkbox, hides case rows with data-failing="no" and the folded
// passing section. tr.case.hidden is the class the name filter toggles, and tr:target outlines the
// row a link points to.
const char kStyle[] = R"(body{font-family:sans-serif;margin:1.5em;color:#222}
table{border-collapse:collapse;margin:.5em 0 1.5em}
td,th{border:1px solid #ccc;padding:.25em .6em;text-align:left;vertical-align:top}
th{background:#eee}.pass{color:#176b1a}.fail{color:#b00020;font-weight:bold}
.notrun{color:#8a4b00;font-weight:bold}.skip{color:#555}
#verdict{font-size:130%;padding:.4em .8em;display:inline-block;border:2px solid}
#failures{border:2px solid #b00020}#failures caption{text-align:left;font-weight:bold;color:#b00020}
#controls{margin:1em 0;padding:.4em;background:#f4f4f4}
#controls label{margin-right:1.5em}
pre{margin:0;white-space:pre-wrap;font-size:85%}img{border:1px solid #999;image-rendering:pixelated;width:176px}
details{margin:.2em 0}summary{cursor:pointer}tr:target{outline:3px solid #0057b8}
figure{display:inline-block;margin:.2em .4em 0 0}figure img{width:auto;max-width:176px}figcaption{font-size:80%}
body.failed-only tr.case[data-failing="no"],body.failed-only details.passing{display:none}
tr.case.hidden{display:none})";

// The failed-only switch, the name filter, and opening the folded cases a link points into.
const char kScript[] = R"(function applyFilter(){
 var text=document.getElementById('filter').value.toLowerCase();
 document.querySelectorAll('tr.case').forEach(function(row){
  var name=(row.getAttribute('data-name')||'').toLowerCase();
  row.classList.toggle('hidden',text!==''&&name.indexOf(text)<0);
 });
 if(text!=='')document.querySelectorAll('details.passing').forEach(function(d){d.open=true;});
}
function showTarget(){
 var row=location.hash?document.getElementById(location.hash.substring(1)):null;
 if(!row)return;
 for(var e=row.parentElement;e;e=e.parentElement){if(e.tagName==='DETAILS')e.open=true;}
 row.scrollIntoView();
}
document.addEventListener('DOMContentLoaded',function(){
 document.getElementById('failedOnly').addEventListener('change',function(e){
  document.body.classList.toggle('failed-only',e.target.checked);});
 document.getElementById('filter').addEventListener('input',applyFilter);
 window.addEventListener('hashchange',showTarget);
 showTarget();
});)";

// Screenshot and comparison pictures are looked up under "module/name", the same key built for
// both maps of the deliverable.
void writeCaseRow(std::ostream &out, const DeliverableReport &d, const CaseResult &r) {
    const std::string key = r.module + "/" + r.name;
    // data-name carries only the escaped case name, so the filter matches case names and not
    // module names. data-failing follows isFailing, not the displayed status text.
    out << "<tr class=\"case\" id=\"" << caseAnchor(d, r) << "\" data-status=\"" << statusName(r.status)
        << "\" data-failing=\"" << (isFailing(r.status) ? "yes" : "no") << "\" data-name=\"" << html(r.name)
        << "\"><td>" << html(r.module) << "</td><td>" << html(r.name) << "</td><td class=\"" << cssClass(r.status)
        << "\">" << statusName(r.status) << "</td><td>" << seconds(r.seconds) << "</td><td>" << html(r.text);
    if (!r.lines.empty()) {
        out << "<details><summary>result log</summary><pre>";
        for (const std::string &line : r.lines) out << html(line) << "\n";
        out << "</pre></details>";
    }
    out << "</td><td>";
    // The screen at the verdict is a single PNG per case. Comparisons may hold several labelled
    // PNGs, each in its own figure with the label as caption.
    if (auto shot = d.screenshots.find(key); shot != d.screenshots.end())
        out << "<img alt=\"screen at the verdict of " << html(r.name) << "\" src=\"data:image/png;base64,"
            << support::base64Encode(shot->second) << "\">";
    if (auto pictures = d.comparisons.find(key); pictures != d.comparisons.end()) {
        for (const auto &[label, png] : pictures->second)
            out << "<figure><img alt=\"" << html(label) << " picture of " << html(r.name)
                << "\" src=\"data:image/png;base64," << support::base64Encode(png) << "\"><figcaption>" << html(label)
                << "</figcaption></figure>";
    }
    out << "</td></tr>\n";
}

// Shared by the failing and the passing table of each deliverable; its six columns match the six
// cells writeCaseRow writes.
const char kCaseHeader[] = "<tr><th>module</th><th>case</th><th>status</th><th>device time</th>"
                           "<th>result</th><th>screen</th></tr>\n";

} // namespace

void writeHtml(std::ostream &out, const std::string &title, const std::vector<DeliverableReport> &deliverables) {
    Counts all;
    // Green needs at least one deliverable and a zero exit status from each. Case counts do not
    // enter it, so an empty list reads FAILED.
    bool green = !deliverables.empty();
    for (const DeliverableReport &d : deliverables) {
        const Counts c = countCases(d.cases);
        all.passed += c.passed;
        all.failed += c.failed;
        all.notRun += c.notRun;
        all.skipped += c.skipped;
        green = green && d.exitStatus == 0;
    }
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" << html(title)
        << "</title><style>" << kStyle << "</style><script>" << kScript << "</script></head><body>\n<h1>" << html(title)
        << "</h1>\n";
    // The verdict line counts not-run cases as failed, while the summary table below shows the two
    // apart.
    out << "<p id=\"verdict\" class=\"" << (green ? "pass\">PASSED" : "fail\">FAILED") << ": " << all.passed
        << " passed, " << all.failed + all.notRun << " failed, " << all.skipped << " skipped</p>\n";

    // Every failing case first, each linking to its row below.
    if (all.failed + all.notRun > 0) {
        out << "<table id=\"failures\"><caption>Failed cases</caption><tr><th>deliverable</th><th>module</th>"
               "<th>case</th><th>status</th><th>result</th></tr>\n";
        for (const DeliverableReport &d : deliverables) {
            for (const CaseResult &r : d.cases) {
                if (!isFailing(r.status)) continue;
                out << "<tr><td>" << html(d.name) << "</td><td>" << html(r.module) << "</td><td><a href=\"#"
                    << caseAnchor(d, r) << "\">" << html(r.name) << "</a></td><td class=\"" << cssClass(r.status)
                    << "\">" << statusName(r.status) << "</td><td>" << html(r.text) << "</td></tr>\n";
            }
        }
        out << "</table>\n";
    }

    out << "<table id=\"summary\"><tr><th>deliverable</th><th>passed</th><th>failed</th><th>not run</th>"
           "<th>skipped</th><th>device time</th><th>wall time</th><th>verdict</th></tr>\n";
    for (const DeliverableReport &d : deliverables) {
        const Counts c = countCases(d.cases);
        // The link targets the deliverable's h2 id, which is written further down from the same
        // escaped name.
        out << "<tr><td><a href=\"#" << html(d.name) << "\">" << html(d.name) << "</a></td><td>" << c.passed
            << "</td><td>" << c.failed << "</td><td>" << c.notRun << "</td><td>" << c.skipped << "</td><td>"
            << seconds(d.deviceSeconds) << "</td><td>" << seconds(d.wallSeconds) << "</td><td class=\""
            << (d.exitStatus == 0 ? "pass\">passed" : "fail\">FAILED") << "</td></tr>\n";
    }
    // The totals row repeats the page verdict, so it reads FAILED whenever a runner exited
    // non-zero, even if every case passed.
    out << "<tr><th>all</th><th>" << all.passed << "</th><th>" << all.failed << "</th><th>" << all.notRun << "</th><th>"
        << all.skipped << "</th><th></th><th></th><th class=\"" << (green ? "pass\">passed" : "fail\">FAILED")
        << "</th></tr></table>\n";
    out << "<div id=\"controls\"><label><input type=\"checkbox\" id=\"failedOnly\"> failed only</label> "
           "<label>case name <input type=\"search\" id=\"filter\" placeholder=\"filter\"></label></div>\n";

    for (const DeliverableReport &d : deliverables) {
        out << "<h2 id=\"" << html(d.name) << "\">" << html(d.name) << "</h2>\n<p><code>" << html(d.runner)
            << "</code> exit " << d.exitStatus << "</p>\n";
        for (const std::string &p : d.problems) out << "<p class=\"fail\">" << html(p) << "</p>\n";
        // Failing cases stay in sight; the passing ones are folded.
        size_t failing = 0;
        // Counting first means a deliverable with no failing case gets no failing table, and one
        // whose cases all fail gets no folded section.
        for (const CaseResult &r : d.cases) failing += isFailing(r.status) ? 1 : 0;
        if (failing > 0) {
            out << "<table class=\"cases failing\">" << kCaseHeader;
            for (const CaseResult &r : d.cases)
                if (isFailing(r.status)) writeCaseRow(out, d, r);
            out << "</table>\n";
        }
        if (failing < d.cases.size()) {
            // The folded count is everything not failing, so skipped cases are included in it.
            out << "<details class=\"passing\"><summary>" << d.cases.size() - failing
                << " passed or skipped case(s)</summary><table class=\"cases\">" << kCaseHeader;
            for (const CaseResult &r : d.cases)
                if (!isFailing(r.status)) writeCaseRow(out, d, r);
            out << "</table></details>\n";
        }
        // A screenshot stored under "(end)" rather than under a case key is shown as the screen
        // after the last case.
        if (auto shot = d.screenshots.find("(end)"); shot != d.screenshots.end())
            out << "<p>The screen at the end of the run:<br><img alt=\"screen at the end of " << html(d.name)
                << "\" src=\"data:image/png;base64," << support::base64Encode(shot->second) << "\"></p>\n";
    }
    out << "</body></html>\n";
}

} // namespace moss::report
