// Reading back a JUnit report (with libxml2's parser): the suites and their cases with status, text,
// device time and lines, as writeJUnit wrote them. `mossim test` reads each runner's report this
// way, and `mossim report merge` joins shard reports; a report from another JUnit writer reads too,
// as far as it keeps to the common elements.
#pragma once

#include "report/CaseResult.h"
#include "report/JUnitReport.h"

#include <string_view>

namespace moss::report {

struct ReadReport {
    JUnitDocument document;
    RunResults cases;       // every suite's cases in order; module is the <testsuite> name
    bool wellFormed = true; // false when the text is no XML, or its root is neither <testsuites> nor <testsuite>
};

// Statuses: a <failure type="notrun"> is NotRun, type="noverdict" NoVerdict, any other <failure>
// or <error> Failed, <skipped> Unsupported, none of them Passed. A case's text is its failure's or
// skip's message (or its content when it has no message); its lines are its <system-out> lines.
ReadReport readJUnit(std::string_view xml);

} // namespace moss::report
