// mossim report merge REPORT... [--junit FILE] [--html DIR]: joins the JUnit reports of several
// `mossim test` runs (the shards of one device, run on several machines or by a CI engine's
// sharding protocol) into one: one summary, one JUnit report with a test suite per deliverable in
// name order, and with --html the page one unsharded run gives. Each report's pictures are taken
// from beside it. A deliverable found in two reports is an error. Exit 0 when every deliverable
// passed, 1 when one did not, 2 when a report cannot be read or written.
#include "cli/Command.h"
#include "cli/RunOutputs.h"

#include "report/DeviceReport.h"
#include "report/JUnitRead.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

namespace moss::cli {

namespace fs = std::filesystem;

namespace {

int runReport(Invocation &inv) {
    if (inv.positional.empty() || inv.positional.front() != "merge")
        return fail(kExitUsage, "report needs a verb: mossim report merge REPORT...");
    if (inv.positional.size() < 2) return fail(kExitUsage, "report merge needs at least one JUnit report");
    std::optional<fs::path> junit, html;
    if (auto j = inv.options.find("--junit"); j != inv.options.end()) junit = fs::path(j->second);
    if (auto h = inv.options.find("--html"); h != inv.options.end()) html = fs::path(h->second);
    if (junit && !makeOutputFolder(junit->parent_path(), "the JUnit report")) return kExitUsage;
    if (html && !makeOutputFolder(*html, "the HTML report")) return kExitUsage;

    std::vector<report::DeliverableReport> all;
    std::set<std::string> seen;
    for (size_t i = 1; i < inv.positional.size(); ++i) {
        const fs::path file = inv.positional[i];
        std::ifstream in(file, std::ios::binary);
        if (!in) return fail(kExitUsage, "cannot read the report " + file.string());
        std::stringstream text;
        text << in.rdbuf();
        const report::ReadReport read = report::readJUnit(text.str());
        if (!read.wellFormed) return fail(kExitUsage, file.string() + " is no JUnit report");
        for (report::DeliverableReport &d : report::deliverablesOf(read.document, file.parent_path())) {
            if (!seen.insert(d.name).second)
                return fail(kExitUsage,
                            "deliverable " + d.name + " is in more than one report (" + file.string() + ")");
            all.push_back(std::move(d));
        }
    }
    std::sort(all.begin(), all.end(),
              [](const report::DeliverableReport &a, const report::DeliverableReport &b) { return a.name < b.name; });
    bool green = !all.empty();
    for (const report::DeliverableReport &d : all) {
        green = green && d.exitStatus == 0;
        if (d.exitStatus != 0)
            for (const std::string &p : d.problems) std::cerr << d.name << ": " << p << "\n";
    }
    report::printDeviceSummary(std::cout, all);
    std::cout.flush();
    if (!writeDeviceReports(all, junit, html)) return kExitUsage;
    return green ? kExitOk : kExitFailed;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{"report",
                               "merge <report.xml>...",
                               "join the JUnit reports of several mossim test runs (shards) into one",
                               {{"--junit", true, "FILE", "the joined JUnit report"},
                                {"--html", true, "DIR", "the joined HTML report in DIR/index.html"}},
                               runReport}));

} // namespace moss::cli
