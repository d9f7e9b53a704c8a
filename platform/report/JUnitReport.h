// JUnit XML for CI systems: one <testsuite> per test module, one <testcase> per case run.
#pragma once

#include "CaseResult.h"

#include <ostream>
#include <string>

namespace moss::report {

// Writes the report; `runName` names the whole run (the deliverable), used as the <testsuites> name
// and as the class-name prefix so that CI groups cases by deliverable and module.
void writeJUnit(std::ostream& out, const std::string& runName, const RunResults& results);

// Text made safe for XML attributes and character data; control characters XML 1.0 cannot carry
// are dropped, and bytes that are not valid UTF-8 are replaced, so a case that logs binary
// garbage still gives a report a CI parser accepts.
std::string xmlEscape(const std::string& text);

}  // namespace moss::report
