// mossim serve [--port N] [--listen ADDR] [--reports DIR] [--fast]: the device in a web browser
// (platform/serve/). Prints the address to open (with its access token) and serves until SIGINT or
// SIGTERM. The device's lock is held for the server's whole life; each job boots a fresh platform
// on the device under it.
#include "cli/Command.h"
#include "cli/DeviceLock.h"
#include "cli/RunOutputs.h"

#include "serve/DeviceSession.h"
#include "serve/ServeServer.h"

#include "core/NumberText.h"
#include "support/TempFolder.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <fstream>
#include <thread>

namespace moss::cli {

namespace fs = std::filesystem;

namespace {

int runServe(Invocation &inv) {
    if (!inv.positional.empty()) return fail(kExitUsage, "serve takes no arguments");
    serve::ServerOptions serverOptions;
    if (auto listen = inv.options.find("--listen"); listen != inv.options.end())
        serverOptions.listenAddress = listen->second;
    if (auto port = inv.options.find("--port"); port != inv.options.end()) {
        auto value = parseUnsigned(port->second, 65535);
        if (!value) return fail(kExitUsage, "--port needs a port number (0-65535)");
        serverOptions.port = static_cast<int>(*value);
    }
    serverOptions.deviceDir = inv.common.device ? *inv.common.device : defaultDevicePath();
    std::error_code ec;
    if (!fs::is_directory(serverOptions.deviceDir, ec))
        return fail(kExitUsage, "no device at " + serverOptions.deviceDir.string());
    if (auto reports = inv.options.find("--reports"); reports != inv.options.end()) {
        serverOptions.reportsDir = reports->second;
    } else {
        std::string error;
        auto folder = support::TempFolder::create("mossim-serve", error);
        if (!folder) return fail(kExitUsage, "cannot make a folder for the reports: " + error);
        folder->keep(); // the reports outlive the server
        serverOptions.reportsDir = folder->path();
    }
    if (!makeOutputFolder(serverOptions.reportsDir, "the reports")) return kExitUsage;

    std::string error;
    auto lock = DeviceLock::acquire(serverOptions.deviceDir, DeviceLock::Mode::Use, error);
    if (!lock) return fail(kExitUsage, error);
    auto token = serve::AccessToken::generate(error);
    if (!token) return fail(kExitUsage, error);

    // SIGINT and SIGTERM are taken by a thread of their own, never by the server's threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    serve::EventStream events;
    serve::SessionOptions sessionOptions;
    const CommonOptions common = inv.common;
    sessionOptions.boot = [common](std::string &bootError) {
        return bootPlatform(common, bootError, DeviceUse::Look); // the server holds the lock
    };
    sessionOptions.reportsDir = serverOptions.reportsDir;
    sessionOptions.timeoutMs = inv.common.timeoutMs;
    sessionOptions.fast = inv.options.count("--fast") != 0;
    if (auto record = inv.options.find("--record"); record != inv.options.end()) {
        // Refused before the server starts, not after a person has done the session.
        if (!std::ofstream(record->second, std::ios::binary | std::ios::app))
            return fail(kExitUsage, "cannot write the recording into " + record->second);
        sessionOptions.record = true;
        sessionOptions.recordFile = record->second;
    }
    serve::DeviceSession session(sessionOptions, events);
    serve::ServeServer server(serverOptions, *token, session, events);
    if (!server.bind(error)) return fail(kExitUsage, error);

    std::cout << "mossim: serving the device " << serverOptions.deviceDir.string() << "\n"
              << "mossim: reports go to " << serverOptions.reportsDir.string() << "\n"
              << "mossim: open " << server.address() << std::endl;

    std::thread signalWatcher([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    server.serve();
    // Stopped by a signal: the watcher is done. Stopped otherwise: wake the watcher.
    pthread_kill(signalWatcher.native_handle(), SIGTERM);
    signalWatcher.join();
    std::cout << "mossim: the server has stopped" << std::endl;
    return kExitOk;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{
    "serve",
    "",
    "the device in a web browser: its screen, keys, pointer and runs",
    {{"--port", true, "N", "port to listen on (default: any free port)"},
     {"--listen", true, "ADDR", "address to listen on (default: 127.0.0.1, loopback only)"},
     {"--reports", true, "DIR", "where the runs' reports go (default: a new temporary folder)"},
     {"--fast", false, "", "start with the clock running ahead (no wall-clock pacing)"},
     {"--record", true, "FILE", "record the input of each job as an input script into FILE (the latest job's)"}},
    runServe}));

} // namespace moss::cli
