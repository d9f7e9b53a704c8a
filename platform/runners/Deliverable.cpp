/*
 * Helpers every runner shares around a run. findDeliverable and firstApplet find what to start.
 * describeDeliverable fills the outcome's run name and known failures from the module's suite file
 * before the run is judged. addPlatformFindings turns what the shut-down platform reports into
 * problems.
 */
#include "runners/Deliverable.h"

#include "runners/SuiteFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace moss::runners {

namespace fs = std::filesystem;

const ModuleInfo *findDeliverable(Platform &platform, const std::string &deliverable, std::string &error) {
    // `error` is written only when the lookup fails; on success it keeps whatever the caller put
    // there.
    const ModuleInfo *module = platform.catalog().byName(deliverable);
    if (!module) error = "no deliverable named '" + deliverable + "' on the device";
    return module;
}

std::optional<XRTClsId> firstApplet(const ModuleInfo &module, std::string &error) {
    // The first class of kind Applet, in declaration order, is the one returned; any other classes
    // before it are passed over.
    auto applet = std::find_if(module.mif.classes.begin(), module.mif.classes.end(),
                               [](const DeclaredClass &c) { return c.kind == ClassKind::Applet; });
    if (applet == module.mif.classes.end()) {
        error = "'" + module.name + "' declares no applet";
        return std::nullopt;
    }
    return applet->clsId;
}

void describeDeliverable(const ModuleInfo &module, report::RunOutcome &outcome) {
    // The run name is set even when the module has no suite file, so the JUnit report is always
    // named after the module.
    outcome.runName = module.name;
    const fs::path file = module.directory / (module.name + ".suite");
    std::error_code ec;
    // With an error_code, a failed existence check returns false, so a file that cannot be queried
    // counts as absent rather than as a problem.
    if (!fs::exists(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    // A file that fails to open leaves `in` failed but not at end of file. An empty file reads
    // cleanly and reaches the parser, which reports that it has no command line.
    if (!in.good() && !in.eof()) {
        outcome.problems.push_back("cannot read the suite file " + file.string());
    } else if (auto suite = parseSuiteFile(module.name, text.str(), error)) {
        outcome.knownFailures = suite->knownFailures;
    } else {
        outcome.problems.push_back(error);
    }
}

void addPlatformFindings(Platform &platform, report::RunOutcome &outcome) {
    for (const std::string &failure : platform.applets().startFailures()) outcome.problems.push_back(failure);
    // The leak line sums blocks over all origins but names only the first origin: origins of 2 and
    // 3 blocks give "left 5 block(s) allocated".
    for (const LeakReport &leak : platform.leakReports()) {
        size_t blocks = 0;
        for (const auto &o : leak.origins) blocks += o.blocks;
        outcome.problems.push_back("module " + leak.module + " left " + std::to_string(blocks) + " block(s) allocated" +
                                   (leak.origins.empty() ? "" : ", first at " + leak.origins.front().origin));
    }
    // Start failures and leaks are added before this check so that they count toward the verdict.
    // A run that stays green despite the injected faults gets no line for them.
    if (report::isGreen(outcome)) return;
    if (const uint64_t failed = platform.heap().failedCount())
        outcome.problems.push_back(std::to_string(failed) + " allocation(s) were failed on purpose (--fail-alloc)");
    // Only an explicit free space of zero counts; an unset option adds nothing.
    if (platform.options().freeSpace && *platform.options().freeSpace == 0)
        outcome.problems.push_back("the device's file system is full (--fs-full)");
}

} // namespace moss::runners
