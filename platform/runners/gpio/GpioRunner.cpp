/*
 * Drives the pin plug-in through its text-command proxy. start() creates the proxy, first marking
 * the plug-in for remote placement when asked. runToEnd() sends each line through runGpioCommand()
 * and turns each answer into a numbered case. finish() releases the proxy, shuts the platform down
 * and builds the outcome. release() clears proxy_ after releasing it, so the destructor, a failed
 * start() and finish() can all call it.
 */
#include "runners/gpio/GpioRunner.h"

#include "components/remote/RemoteHosting.h"
#include "newkind/PlacementPolicy.h"
#include "runners/Deliverable.h"

#include <pin/IPinPlugin.h>

#include <charconv>

namespace moss::runners {

GpioAnswer runGpioCommand(IPinProxy *proxy, const std::string &line) {
    GpioAnswer answer;
    answer.command = line;
    // The kind is all the text before the first space, in base 10. "12x" is refused because
    // parsing stops before the end; "-1" parses and goes to the proxy.
    const size_t space = line.find(' ');
    const std::string kindText = line.substr(0, space);
    int32_t kind = 0;
    auto parsed = std::from_chars(kindText.data(), kindText.data() + kindText.size(), kind, 10);
    if (kindText.empty() || parsed.ec != std::errc{} || parsed.ptr != kindText.data() + kindText.size()) {
        // A kind that is not a number is a bad argument like any other the proxy refuses.
        answer.result = XRT_EBADPARM;
        answer.complaint = "'" + line + "' does not start with a command kind";
        return answer;
    }
    // "3" sends a null text, while "3 " sends an empty, non-null one.
    const bool hasText = space != std::string::npos;
    const std::string text = hasText ? line.substr(space + 1) : std::string();
    if (text.find('\0') != std::string::npos) {
        // The proxy takes a C text: what follows the NUL would silently be dropped.
        answer.result = XRT_EBADPARM;
        answer.complaint = "the command text holds a NUL byte";
        return answer;
    }

    // Starts at 256 bytes. When the proxy reports a needed length larger than the buffer and below
    // 1 MiB, the buffer grows to exactly that length and the call is repeated. For example, 300
    // gives a second call with 300 bytes. Any other error is returned as it is.
    std::vector<char> buffer(256);
    for (;;) {
        int32_t length = 0;
        answer.result = IPinProxy_Command(proxy, kind, hasText ? text.c_str() : nullptr, buffer.data(),
                                          static_cast<int32_t>(buffer.size()), &length);
        // Reads may be repeated with a larger buffer; the proxy reports the size it needs.
        if (answer.result == XRT_EBUFFERTOOSMALL && length > static_cast<int32_t>(buffer.size()) &&
            length < (1 << 20)) {
            buffer.resize(static_cast<size_t>(length));
            continue;
        }
        if (answer.result != XRT_SUCCESS) return answer;
        // The set-pin kinds leave output as nullopt.
        if (kind == PIN_COMMAND_SET_PIN || kind == PIN_COMMAND_SET_PIN_AGAIN) return answer;
        // Forcing the last byte to NUL keeps the string inside the buffer even if the proxy filled
        // it completely.
        buffer.back() = '\0';
        answer.output = std::string(buffer.data());
        return answer;
    }
}

GpioRunner::GpioRunner(Platform &platform, GpioRunRequest request)
    : platform_(platform), request_(std::move(request)) {}

GpioRunner::~GpioRunner() { release(); }

void GpioRunner::release() {
    if (proxy_) IPinProxy_Release(proxy_);
    proxy_ = nullptr;
    remote::RemoteHosting::global().shutdown();
}

bool GpioRunner::start(std::string &error) {
    // The deliverable is the module that offers the proxy.
    described_.runName = "gpio";
    // When no module declares the proxy class, the run goes on without deliverable details.
    if (const ModuleInfo *module = platform_.catalog().declaring(XRTCLSID_PINPROXY))
        describeDeliverable(*module, described_);
    if (request_.remote) {
        if (!remote::RemoteHosting::global().configured()) {
            error = "--remote: this mossim cannot start a hosting process";
            return false;
        }
        // The plug-in's class records (pinplugin.mif, pinpluginproxy.mif) carry its class ID as
        // their placement word.
        newkind::PlacementPolicy::global().setRemote(XRTCLSID_PINPLUGIN, true);
    }
    void *made = nullptr;
    const XRTResult result = platform_.createInstance(XRTCLSID_PINPROXY, nullptr, &made);
    if (result != XRT_SUCCESS || !made) {
        release();
        error = "cannot create the pin plug-in proxy (class 0x010A45DD): error " + std::to_string(result);
        return false;
    }
    proxy_ = static_cast<IPinProxy *>(made);
    return true;
}

bool GpioRunner::runToEnd(std::string &) {
    // When nextCommand is set, it is always used and `commands` is ignored.
    size_t next = 0;
    auto nextCommand = [&]() -> std::optional<std::string> {
        if (request_.nextCommand) return request_.nextCommand();
        if (next < request_.commands.size()) return request_.commands[next++];
        return std::nullopt;
    };
    while (auto line = nextCommand()) {
        // Drops a trailing carriage return, so lines that end in CRLF parse.
        if (!line->empty() && line->back() == '\r') line->pop_back();
        const GpioAnswer answer = runGpioCommand(proxy_, *line);
        if (request_.onAnswer) request_.onAnswer(answer);
        report::CaseResult c;
        c.module = described_.runName;
        // Named by 1-based place; the third command "3 5" becomes "3: 3 5".
        c.name = std::to_string(cases_.size() + 1) + ": " + answer.command;
        c.status = answer.result == XRT_SUCCESS ? report::CaseStatus::Passed : report::CaseStatus::Failed;
        if (answer.result != XRT_SUCCESS)
            c.text =
                (answer.complaint.empty() ? "" : answer.complaint + ": ") + "error " + std::to_string(answer.result);
        if (answer.output) c.lines.push_back(*answer.output);
        cases_.push_back(std::move(c));
    }
    // A refused command is a failed case, not a failed run.
    return true;
}

report::RunOutcome GpioRunner::finish() {
    // The proxy is released while the platform is still up.
    release();
    platform_.shutdown();
    report::RunOutcome outcome = described_;
    outcome.cases = cases_;
    addPlatformFindings(platform_, outcome);
    return outcome;
}

} // namespace moss::runners
