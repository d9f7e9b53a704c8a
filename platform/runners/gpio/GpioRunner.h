// The GPIO pin plug-in driven through its text-command proxy (class XRTCLSID_PINPROXY); the run is
// named after the module that offers the proxy. Each command is one case of the outcome, named by
// its place and its text ("3: 4"); it passes when the proxy answers 0. A command is a kind (0 to 4) and, for kinds 1 to 3, its text:
//
//   0        the configuration ("PinTypes=010;PinStates=101")
//   1 3=true set input pin 3 to 1 (any value without "true" sets 0); kind 2 does the same
//   3 5      pin 5's state
//   4        the state digit string
//
// All commands go to one proxy, so state carries from one to the next. With `remote` the plug-in
// is placed in a second simulator process (its placement group is its class ID, as the proxy
// module's class record names it); the proxy's calls then cross the process boundary.
#pragma once

#include "core/Platform.h"
#include "runners/Runner.h"

#include <pin/IPinProxy.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace moss::runners {

struct GpioAnswer {
    std::string command;
    XRTResult result = XRT_SUCCESS;
    std::optional<std::string> output; // kinds 1 and 2 answer nothing
    std::string complaint;             // why the command was refused before it reached the proxy
};

struct GpioRunRequest {
    bool remote = false;
    // The commands, or null to take them from `nextCommand` until it answers nullopt.
    std::vector<std::string> commands;
    std::function<std::optional<std::string>()> nextCommand;
    std::function<void(const GpioAnswer &)> onAnswer; // told as each command is answered
};

// Runs one command on `proxy`.
GpioAnswer runGpioCommand(IPinProxy *proxy, const std::string &line);

class GpioRunner : public Runner {
public:
    GpioRunner(Platform &platform, GpioRunRequest request);
    ~GpioRunner() override;

    bool start(std::string &error) override;
    bool runToEnd(std::string &error) override;
    report::RunOutcome finish() override;

private:
    void release();

    Platform &platform_;
    GpioRunRequest request_;
    IPinProxy *proxy_ = nullptr;
    report::RunOutcome described_; // the proxy's deliverable, its known failures
    report::RunResults cases_;
};

} // namespace moss::runners
