// The harness object a component-test module is handed in setup: it takes the case table, collects
// log lines and hears the running case end. Its state is shared with whoever drives the run, and
// outlives the object if the module keeps a reference past the run.
#pragma once

#include <rdx/IRdxTest.h>

#include <memory>
#include <string>
#include <vector>

namespace moss::rdx {

struct HarnessState {
    const RdxCase *cases = nullptr; // as registered; lives in the module
    std::vector<std::string> lines; // log lines since the last take
    bool caseRunning = false;
    bool caseEnded = false;
    bool caseFailed = false;
    int endCalls = 0; // EndCase calls for the running case (more than one is a fault)

    std::vector<std::string> takeLines() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

// A new harness object (count 1) over `state`; null when out of memory.
IRdxHarness *newHarnessObject(std::shared_ptr<HarnessState> state);

} // namespace moss::rdx
