// What every runner needs to know of the deliverable it runs, and what every runner adds to an
// outcome from the platform itself.
#pragma once

#include "core/Platform.h"
#include "report/RunVerdict.h"

#include <optional>
#include <string>

namespace moss::runners {

// The deliverable's module on the device; null with `error` set when there is none.
const ModuleInfo *findDeliverable(Platform &platform, const std::string &deliverable, std::string &error);

// The first applet the deliverable's module information declares (its entry applet); nullopt
// with `error` set when it declares none.
std::optional<XRTClsId> firstApplet(const ModuleInfo &module, std::string &error);

// The outcome's run name and known failures (from the suite file in the deliverable's folder, when
// it has one; a suite file that cannot be read is a problem of the run).
void describeDeliverable(const ModuleInfo &module, report::RunOutcome &outcome);

// What the platform has to say after it shut down: every applet that declined to start and every
// module that left memory allocated is a problem; when the run is not green, the faults injected on purpose (--fail-alloc, --fs-full) are
// named, so that a reader knows why.
void addPlatformFindings(Platform &platform, report::RunOutcome &outcome);

} // namespace moss::runners
