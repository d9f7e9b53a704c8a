/*
 * Implements the harness object over a shared HarnessState. A function table routes each call from
 * the module to a free function that writes into the state the runner reads. RegisterCases stores
 * the module's case table pointer. LogLine and LogFormat append text with trailing line breaks
 * removed, and EndCase marks the running case ended and folds in its verdict. The object holds
 * only a shared_ptr to the state, so the runner can keep reading it after the module releases the
 * object.
 */
#include "HarnessObject.h"

#include "core/ObjectBase.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace moss::rdx {

namespace {

struct Harness : Counted<Harness, IRdxHarness, XRTIID_RdxHarness> {
    IRdxHarness face;
    uint32_t references = 1;
    std::shared_ptr<HarnessState> state;
};

// Only the pointer is kept, so the table must stay valid in module memory for the whole run.
XRTResult registerCases(IRdxHarness *p, const RdxCase *cases) {
    if (!cases) return XRT_EBADPARM;
    Harness::self(p)->state->cases = cases;
    return XRT_SUCCESS;
}

// Lines end at the first line break the module sends; longer texts are kept whole.
void keep(HarnessState &state, std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Only trailing CR and LF characters are stripped; breaks inside the text stay and the whole
    // text becomes one entry.
    state.lines.push_back(std::move(line));
}

XRTResult logLine(IRdxHarness *p, const char *text) {
    if (!text) return XRT_EBADPARM;
    keep(*Harness::self(p)->state, text);
    return XRT_SUCCESS;
}

XRTResult logFormat(IRdxHarness *p, const char *format, ...) {
    if (!format) return XRT_EBADPARM;
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    // This first pass with a null buffer only measures the length, and it consumes args, which is
    // why `again` was copied before it.
    int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line;
    if (size > 0) {
        // One extra byte makes room for the terminator vsnprintf writes; the resize after the
        // second pass trims it again.
        line.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(line.data(), line.size(), format, again);
        line.resize(static_cast<size_t>(size));
    }
    va_end(again);
    // A negative size is an encoding error, and both va_lists have already been ended before this
    // return.
    if (size < 0) return XRT_EBADPARM;
    keep(*Harness::self(p)->state, std::move(line));
    return XRT_SUCCESS;
}

XRTResult endCase(IRdxHarness *p, int32_t failed) {
    HarnessState &state = *Harness::self(p)->state;
    // EndCase outside a running case, such as during setup or teardown, fails and leaves the
    // counters untouched.
    if (!state.caseRunning) return XRT_EFAILED;
    ++state.endCalls;
    // A second end keeps the first verdict unless it reports a failure: never turn a fail into a pass.
    state.caseFailed = state.caseFailed || failed != 0;
    state.caseEnded = true;
    return XRT_SUCCESS;
}

const IRdxHarnessVtbl kHarnessTable = {
    Harness::addRef, Harness::release, Harness::queryInterface, registerCases, logLine, logFormat, endCase};

} // namespace

IRdxHarness *newHarnessObject(std::shared_ptr<HarnessState> state) {
    auto *h = new (std::nothrow) Harness;
    if (!h) return nullptr;
    h->face.pvt = &kHarnessTable;
    h->state = std::move(state);
    return &h->face;
}

} // namespace moss::rdx
