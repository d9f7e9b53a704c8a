// mossim gpio [--remote] [command ...]: drives the GPIO pin plug-in through its text-command proxy
// (runners/gpio/GpioRunner.h). Each argument is one command; without arguments, commands are read
// from standard input, one per line (blank lines are passed over). Each command prints its output
// (kinds 1 and 2 print nothing), or a line "error N" for a result code N; standard output carries
// nothing else, so the run's summary is not printed (--junit writes the report). Exit status 0 when
// every command answered 0, 1 when one did not, 2 when the proxy could not be made.
#include "cli/Command.h"
#include "cli/RunOutputs.h"

#include "components/remote/RemoteHosting.h"
#include "runners/gpio/GpioRunner.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace moss::cli {

namespace {

int runGpio(Invocation &inv) {
    runners::GpioRunRequest request;
    request.remote = inv.options.count("--remote") != 0;
    request.commands = inv.positional;
    if (inv.positional.empty()) {
        request.nextCommand = []() -> std::optional<std::string> {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
            }
            return std::nullopt;
        };
    }
    request.onAnswer = [](const runners::GpioAnswer &answer) {
        if (!answer.complaint.empty()) std::fprintf(stderr, "mossim: gpio: %s\n", answer.complaint.c_str());
        if (answer.result != XRT_SUCCESS)
            std::printf("error %d\n", answer.result);
        else if (answer.output)
            std::printf("%s\n", answer.output->c_str());
        std::fflush(stdout);
    };
    RunOutputs outputs;
    outputs.printSummary = false;
    if (auto status = prepareOutputs(inv, outputs)) return *status;

    std::string error;
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);
    if (request.remote) remote::RemoteHosting::global().setDiagnosticSink([](const std::string &m) { fail(0, m); });
    runners::GpioRunner run(*platform, request);
    if (!run.start(error)) {
        platform->shutdown();
        return fail(kExitUsage, error);
    }
    run.runToEnd(error);
    return finishCommand(run.finish(), outputs);
}

} // namespace

MOSS_REGISTER_COMMAND((Command{"gpio",
                               "[command ...]",
                               "drive the GPIO pin plug-in's proxy with commands (from stdin without arguments)",
                               {{"--remote", false, "", "host the plug-in in a second simulator process"},
                                {"--junit", true, "FILE", "JUnit XML report, one test case per command"}},
                               runGpio}));

} // namespace moss::cli
