#include "JUnitReport.h"

#include <cstdio>
#include <map>

namespace moss::report {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t utf8SequenceLength(const std::string &s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return len;
}

std::string formatSeconds(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    return buf;
}

} // namespace

std::string xmlEscape(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t len = utf8SequenceLength(text, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            ++i;
            continue;
        }
        if (len > 1) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t':
        case '\n':
        case '\r': out += static_cast<char>(c); break;
        default:
            if (c >= 0x20) out += static_cast<char>(c);
            break;
        }
        ++i;
    }
    return out;
}

void writeJUnit(std::ostream &out, const std::string &runName, const RunResults &input,
                const std::vector<std::string> &problems) {
    RunResults results = input;
    if (!problems.empty()) {
        std::string text;
        for (const auto &p : problems) text += (text.empty() ? "" : "; ") + p;
        results.push_back({"(run)", "(run)", CaseStatus::Failed, text, 0.0});
    }
    struct Totals {
        int tests = 0, failures = 0, skipped = 0;
        double seconds = 0;
    };
    // Modules keep the order in which they first ran.
    std::vector<std::string> moduleOrder;
    std::map<std::string, Totals> totals;
    Totals all;
    for (const auto &r : results) {
        if (!totals.count(r.module)) moduleOrder.push_back(r.module);
        Totals &t = totals[r.module];
        for (Totals *x : {&t, &all}) {
            ++x->tests;
            x->seconds += r.seconds;
            if (isFailing(r.status)) ++x->failures;
            if (r.status == CaseStatus::Unsupported) ++x->skipped;
        }
    }

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"" << xmlEscape(runName) << "\" tests=\"" << all.tests << "\" failures=\"" << all.failures
        << "\" skipped=\"" << all.skipped << "\" time=\"" << formatSeconds(all.seconds) << "\">\n";
    for (const auto &module : moduleOrder) {
        const Totals &t = totals[module];
        out << "  <testsuite name=\"" << xmlEscape(module) << "\" tests=\"" << t.tests << "\" failures=\"" << t.failures
            << "\" errors=\"0\" skipped=\"" << t.skipped << "\" time=\"" << formatSeconds(t.seconds) << "\">\n";
        for (const auto &r : results) {
            if (r.module != module) continue;
            out << "    <testcase classname=\"" << xmlEscape(runName + "." + module) << "\" name=\""
                << xmlEscape(r.name) << "\" time=\"" << formatSeconds(r.seconds) << "\"";
            std::string systemOut;
            for (const std::string &line : r.lines) systemOut += line + "\n";
            if (!systemOut.empty()) systemOut = "      <system-out>" + xmlEscape(systemOut) + "</system-out>\n";
            switch (r.status) {
            case CaseStatus::Passed:
                if (systemOut.empty()) {
                    out << "/>\n";
                    continue;
                }
                out << ">\n";
                break;
            case CaseStatus::Failed:
                out << ">\n      <failure message=\"" << xmlEscape(r.text.empty() ? "FAILED" : r.text) << "\"/>\n";
                break;
            case CaseStatus::Unsupported:
                out << ">\n      <skipped message=\"" << xmlEscape(r.text.empty() ? "UNSUPPORTED" : r.text) << "\"/>\n";
                break;
            case CaseStatus::NoVerdict:
                out << ">\n      <failure type=\"noverdict\" message=\""
                    << xmlEscape(r.text.empty() ? "the case ended without a verdict" : r.text) << "\"/>\n";
                break;
            case CaseStatus::NotRun:
                out << ">\n      <failure type=\"notrun\" message=\""
                    << xmlEscape(r.text.empty() ? "the case never ran" : r.text) << "\"/>\n";
                break;
            }
            out << systemOut << "    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
}

} // namespace moss::report
