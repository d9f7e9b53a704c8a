// The terminal summary of a run: one line per case (module, case, status, text) and a closing
// count line.
#pragma once

#include "report/CaseResult.h"

#include <ostream>

namespace moss::report {

void printSummary(std::ostream &out, const RunResults &results);

} // namespace moss::report
