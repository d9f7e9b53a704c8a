// mossim gpio [--remote] [command ...]: drives the GPIO pin plug-in through its text-command proxy
// (class 0x010A45DD). Each argument is one command; without arguments, commands are read from
// standard input, one per line. A command is a kind (0 to 4) and, for kinds 1 to 3, its text:
//
//   0        print the configuration ("PinTypes=010;PinStates=101")
//   1 3=true set input pin 3 to 1 (any value without "true" sets 0); kind 2 does the same
//   3 5      print pin 5's state
//   4        print the state digit string
//
// Each command prints its output (kinds 1 and 2 print nothing), or a line "error N" for a result
// code N. All commands go to one proxy, so state carries from one to the next. Exit status 0 when
// every command answered 0, 1 when one did not, 2 when the proxy could not be made.
//
// --remote places the plug-in in a second simulator process (placement group 0x010A45DA, as the
// proxy module's class record names it); the proxy's calls then cross the process boundary.
#include "Command.h"

#include "components/remote/RemoteHosting.h"
#include "newkind/PlacementPolicy.h"

#include <pin/IPinPlugin.h>
#include <pin/IPinProxy.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace moss::cli {

namespace {

struct Outcome {
    XRTResult result = XRT_SUCCESS;
    bool prints = false; // kinds 1 and 2 answer nothing
    std::string output;
};

// Parses "<kind>[ <text>]" and runs it. A kind that is not a number is a bad argument like any
// other the proxy refuses.
Outcome runCommand(IPinProxy *proxy, const std::string &line) {
    const size_t space = line.find(' ');
    const std::string kindText = line.substr(0, space);
    int32_t kind = 0;
    auto parsed = std::from_chars(kindText.data(), kindText.data() + kindText.size(), kind, 10);
    if (kindText.empty() || parsed.ec != std::errc{} || parsed.ptr != kindText.data() + kindText.size()) {
        std::fprintf(stderr, "mossim: gpio: '%s' does not start with a command kind\n", line.c_str());
        return {XRT_EBADPARM, false, {}};
    }
    const bool hasText = space != std::string::npos;
    const std::string text = hasText ? line.substr(space + 1) : std::string();
    if (text.find('\0') != std::string::npos) {
        // The proxy takes a C text: what follows the NUL would silently be dropped.
        std::fprintf(stderr, "mossim: gpio: the command text holds a NUL byte\n");
        return {XRT_EBADPARM, false, {}};
    }

    std::vector<char> buffer(256);
    for (;;) {
        int32_t length = 0;
        const XRTResult result = IPinProxy_Command(proxy, kind, hasText ? text.c_str() : nullptr, buffer.data(),
                                                   static_cast<int32_t>(buffer.size()), &length);
        // Reads may be repeated with a larger buffer; the proxy reports the size it needs.
        if (result == XRT_EBUFFERTOOSMALL && length > static_cast<int32_t>(buffer.size()) && length < (1 << 20)) {
            buffer.resize(static_cast<size_t>(length));
            continue;
        }
        if (result != XRT_SUCCESS) return {result, false, {}};
        if (kind == PIN_COMMAND_SET_PIN || kind == PIN_COMMAND_SET_PIN_AGAIN) return {result, false, {}};
        buffer.back() = '\0';
        return {result, true, std::string(buffer.data())};
    }
}

int runGpio(Invocation &inv) {
    const bool remotePlacement = inv.options.count("--remote") != 0;
    std::string error;
    auto platform = bootPlatform(inv.common, error);
    if (!platform) return fail(kExitUsage, error);
    if (remotePlacement) {
        if (!remote::RemoteHosting::global().configured())
            return fail(kExitUsage, "--remote: this mossim cannot start a hosting process");
        remote::RemoteHosting::global().setDiagnosticSink([](const std::string &m) { fail(0, m); });
        // The plug-in's class records (pinplugin.mif, pinpluginproxy.mif) carry its class ID as their
        // placement word.
        newkind::PlacementPolicy::global().setRemote(XRTCLSID_PINPLUGIN, true);
    }

    void *made = nullptr;
    XRTResult result = platform->createInstance(XRTCLSID_PINPROXY, nullptr, &made);
    if (result != XRT_SUCCESS || !made) {
        remote::RemoteHosting::global().shutdown();
        platform->shutdown();
        return fail(kExitUsage,
                    "cannot create the pin plug-in proxy (class 0x010A45DD): error " + std::to_string(result));
    }
    auto *proxy = static_cast<IPinProxy *>(made);

    bool allAnswered = true;
    auto run = [&](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const Outcome outcome = runCommand(proxy, line);
        if (outcome.result != XRT_SUCCESS) {
            std::printf("error %d\n", outcome.result);
            allAnswered = false;
        } else if (outcome.prints) {
            std::printf("%s\n", outcome.output.c_str());
        }
        std::fflush(stdout);
    };
    if (!inv.positional.empty()) {
        for (const std::string &command : inv.positional) run(command);
    } else {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue; // blank lines
            run(line);
        }
    }

    IPinProxy_Release(proxy);
    remote::RemoteHosting::global().shutdown();
    platform->shutdown();
    return allAnswered ? kExitOk : kExitFailed;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{"gpio",
                               "[command ...]",
                               "drive the GPIO pin plug-in's proxy with commands (from stdin without arguments)",
                               {{"--remote", false, "", "host the plug-in in a second simulator process"}},
                               runGpio}));

} // namespace moss::cli
