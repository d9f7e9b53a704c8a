// The settings service (class 0x0106E2A0): the factory object a module creates to open settings
// stores. It resolves the owner class of the configuration text to that class's module directory
// and parses the named file there.
#pragma once

#include "core/ObjectBase.h"

#include <svc/ISettings.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace moss::settings {

// Finds the directory of the module that declares a class; nothing when no module does.
using ModuleDirectoryLookup = std::function<std::optional<std::filesystem::path>(XRTClsId)>;

// Maps a settings file named relative to a module's directory to the host file, through the
// device's path check (nothing when the path leads out of the device); without one the file is
// taken as named.
using FileResolver = std::function<std::optional<std::filesystem::path>(const std::filesystem::path &directory,
                                                                        const std::string &name)>;

// Where the service reports why an open failed (the code alone says little to a person).
using DiagnosticSink = std::function<void(const std::string &)>;

class SettingsService : public ISettingsFactory,
                        public moss::AtomicCounted<SettingsService, ISettingsFactory, MOSS_IID_SETTINGS_FACTORY> {
public:
    std::atomic<uint32_t> references{1}; // newer-kind modules may share the object across threads

    static XRTResult create(ModuleDirectoryLookup lookup, DiagnosticSink diagnostics, ISettingsFactory **out,
                            FileResolver resolve = {});

    // The open operation without the binary table: parses, resolves and reads (used by Open).
    XRTResult open(const char *config, ISettingsStore **outStore) const;

private:
    SettingsService(ModuleDirectoryLookup lookup, DiagnosticSink diagnostics, FileResolver resolve);
    XRTResult fail(XRTResult code, const std::string &why) const;

    static XRTResult openOp(ISettingsFactory *p, const char *config, ISettingsStore **outStore);

    static const ISettingsFactoryVtbl kTable;
    ModuleDirectoryLookup lookup_;
    DiagnosticSink diagnostics_;
    FileResolver resolve_;
};

} // namespace moss::settings
