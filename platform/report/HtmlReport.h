// The whole-device report a person reads: one self-contained HTML page (no network, no files beside
// it: styles and script inline, pictures as data URIs). At the top, the verdict and a summary row per
// deliverable, then every failing case with a link to its row; below, each deliverable's cases with
// their status, device time, what they logged and the screen as it was. Passing cases are folded
// away by default; a "failed only" switch and a filter by case name narrow the page further.
#pragma once

#include "report/DeviceReport.h"

#include <ostream>
#include <string>
#include <vector>

namespace moss::report {

void writeHtml(std::ostream &out, const std::string &title, const std::vector<DeliverableReport> &deliverables);

} // namespace moss::report
