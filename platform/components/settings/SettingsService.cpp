// The settings service factory (see SettingsService.h).
#include "SettingsService.h"

#include "IniDocument.h"
#include "SettingsLocation.h"
#include "SettingsStore.h"

#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>

namespace moss::settings {

const ISettingsFactoryVtbl SettingsService::kTable = {addRef, release, queryInterface, openOp};

SettingsService::SettingsService(ModuleDirectoryLookup lookup, DiagnosticSink diagnostics, FileResolver resolve)
    : ISettingsFactory{&kTable}, lookup_(std::move(lookup)), diagnostics_(std::move(diagnostics)),
      resolve_(std::move(resolve)) {}

XRTResult SettingsService::create(ModuleDirectoryLookup lookup, DiagnosticSink diagnostics, ISettingsFactory **out,
                                  FileResolver resolve) {
    // Once out is known non-null it is cleared before allocating, so it stays null if allocation
    // fails.
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *service = new (std::nothrow) SettingsService(std::move(lookup), std::move(diagnostics), std::move(resolve));
    if (!service) return XRT_ENOMEMORY;
    *out = service;
    return XRT_SUCCESS;
}

// Sends the reason, prefixed "settings: ", to the diagnostics sink when one was given, and returns
// code unchanged so callers can write return fail(...).
XRTResult SettingsService::fail(XRTResult code, const std::string &why) const {
    if (diagnostics_) diagnostics_("settings: " + why);
    return code;
}

// Steps run in order: parse the configuration, find the owner's module directory, optionally
// resolve the path, check the file, read it, parse it, wrap it in a store; the first failure
// returns with a diagnostic.
XRTResult SettingsService::open(const char *config, ISettingsStore **outStore) const {
    if (!outStore) return XRT_EBADPARM;
    *outStore = nullptr;
    if (!config) return fail(XRT_EBADPARM, "no configuration text");

    std::string reason;
    const auto location = SettingsLocation::parse(config, reason);
    if (!location) return fail(XRT_EBADPARM, "bad configuration text \"" + std::string(config) + "\": " + reason);

    // Without a lookup function every owner counts as undeclared.
    const auto directory = lookup_ ? lookup_(location->owner) : std::nullopt;
    if (!directory) {
        char owner[16];
        // The owner has at most eight hex digits, so "0x", eight digits and the terminator fit the
        // buffer.
        std::snprintf(owner, sizeof owner, "0x%08x", location->owner);
        return fail(MOSS_ENOSUCH, std::string("no module declares owner class ") + owner);
    }
    std::filesystem::path file = *directory / location->path;
    if (resolve_) {
        // Opened on a module's behalf: the same path check as the module's own files.
        auto resolved = resolve_(*directory, location->path);
        if (!resolved) return fail(XRT_EBADPARM, "settings file " + file.string() + " lies outside the device");
        file = *resolved;
    }

    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return fail(MOSS_ENOSUCH, "no settings file " + file.string());
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return fail(XRT_EFAILED, "cannot read " + file.string() + ": " + ec.message());
    // Size is checked before reading, so an oversized file is refused without loading it.
    if (size > IniDocument::kMaxBytes) return fail(XRT_EBADRECORD, file.string() + ": file too large for settings");

    // Read in binary so '\r' and NUL bytes reach the parser, which trims the former and refuses
    // the latter.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) return fail(XRT_EFAILED, "cannot read " + file.string());

    IniDocument::ParseError error;
    auto doc = IniDocument::parse(text.str(), error);
    if (!doc) return fail(XRT_EBADRECORD, file.string() + ":" + std::to_string(error.line) + ": " + error.message);
    // The parsed document is moved into the store, and the store's creation result is returned.
    return SettingsStore::create(std::move(*doc), outStore);
}

XRTResult SettingsService::openOp(ISettingsFactory *p, const char *config, ISettingsStore **outStore) {
    return self(p)->open(config, outStore);
}

} // namespace moss::settings
