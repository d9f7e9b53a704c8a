// JUnit XML for CI systems: one <testsuite> per test module, one <testcase> per case the run selected.
// Failed cases, cases without a verdict and cases never run are failures (the latter two with type
// "noverdict" / "notrun"); unsupported cases are skipped. Problems around the cases (a module that
// did not load, a run cut short) come as one failing test case "(run)" of a suite "(run)", so that
// a CI system that reads only the report sees the run fail too.
#pragma once

#include "CaseResult.h"

#include <ostream>
#include <string>
#include <vector>

namespace moss::report {

// Writes the report; `runName` names the whole run (the deliverable), used as the <testsuites> name
// and as the class-name prefix so that CI groups cases by deliverable and module.
void writeJUnit(std::ostream &out, const std::string &runName, const RunResults &results,
                const std::vector<std::string> &problems = {});

// Text made safe for XML attributes and character data; control characters XML 1.0 cannot carry
// are dropped, and bytes that are not valid UTF-8 are replaced, so a case that logs binary
// garbage still gives a report a CI parser accepts.
std::string xmlEscape(const std::string &text);

} // namespace moss::report
