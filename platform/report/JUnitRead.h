// Reading back a JUnit report written by writeJUnit (or by any runner of mossim): the cases with
// their status, text and device time. `mossim test` reads each deliverable's report this way, so
// that the runners need to agree on nothing else.
#pragma once

#include "CaseResult.h"

#include <optional>
#include <string_view>

namespace moss::report {

struct ReadReport {
    RunResults cases;       // module is the <testsuite> name
    bool wellFormed = true; // false when the text held no <testsuites> or a <testcase> was cut
};

// Statuses: a <failure type="notrun"> is NotRun, type="noverdict" NoVerdict, any other <failure>
// or <error> Failed, <skipped> Unsupported, none of them Passed.
ReadReport readJUnit(std::string_view xml);

// The inverse of xmlEscape for the five entities and numeric references.
std::string xmlUnescape(std::string_view text);

} // namespace moss::report
