/*
 * Prints the run's cases as a table whose columns fit the longest module and case names, then one
 * count line. Each case is printed in the order given and counted by its status. The count line
 * adds cases without verdict and cases never run into the failed figure, then names them again in
 * parentheses.
 */
#include "report/RunSummary.h"

#include <algorithm>
#include <iomanip>

namespace moss::report {

void printSummary(std::ostream &out, const RunResults &results) {
    // The minimums are the widths of the "MODULE" and "CASE" headings, so a heading never
    // overflows its column; a module named "Platform" widens the first column to 8.
    size_t moduleWidth = 6, caseWidth = 4;
    for (const auto &r : results) {
        moduleWidth = std::max(moduleWidth, r.module.size());
        caseWidth = std::max(caseWidth, r.name.size());
    }
    int passed = 0, failed = 0, unsupported = 0, noVerdict = 0, notRun = 0;
    // setw applies only to the next value written, so each column sets it again; the status column
    // stays fixed at 11.
    out << std::left << std::setw(static_cast<int>(moduleWidth)) << "MODULE"
        << "  " << std::setw(static_cast<int>(caseWidth)) << "CASE"
        << "  " << std::setw(11) << "STATUS"
        << "  TEXT\n";
    for (const auto &r : results) {
        out << std::left << std::setw(static_cast<int>(moduleWidth)) << r.module << "  "
            << std::setw(static_cast<int>(caseWidth)) << r.name << "  " << std::setw(11) << statusName(r.status) << "  "
            << r.text << "\n";
        switch (r.status) {
        case CaseStatus::Passed: ++passed; break;
        case CaseStatus::Failed: ++failed; break;
        case CaseStatus::Unsupported: ++unsupported; break;
        case CaseStatus::NoVerdict: ++noVerdict; break;
        case CaseStatus::NotRun: ++notRun; break;
        }
    }
    // Cases without a verdict and cases never run fail the run: they count among the failed.
    out << passed << " passed, " << failed + noVerdict + notRun << " failed";
    if (unsupported) out << ", " << unsupported << " unsupported";
    if (noVerdict || notRun) {
        out << " (";
        // With 2 cases without verdict and 1 not run, this prints " (2 without verdict, 1 not
        // run)"; the comma appears only when both counts are nonzero.
        if (noVerdict) out << noVerdict << " without verdict" << (notRun ? ", " : "");
        if (notRun) out << notRun << " not run";
        out << ")";
    }
    out << "\n";
}

} // namespace moss::report
