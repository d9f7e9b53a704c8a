// The settings store a module receives from the settings service: a read-only view of one parsed
// settings file, handed across the binary boundary as an ISettingsStore.
#pragma once

#include "IniDocument.h"

#include <svc/ISettings.h>

#include <atomic>

namespace moss::settings {

class SettingsStore : public ISettingsStore {
public:
    // Hands out a new store (count 1) over `doc`.
    static XRTResult create(IniDocument doc, ISettingsStore **out);

private:
    explicit SettingsStore(IniDocument doc);
    static SettingsStore *self(ISettingsStore *p) { return static_cast<SettingsStore *>(p); }

    static uint32_t addRef(ISettingsStore *p);
    static uint32_t release(ISettingsStore *p);
    static XRTResult queryInterface(ISettingsStore *p, XRTIid iid, void **out);
    static XRTResult read(ISettingsStore *p, const char *key, char *buf, int32_t capacity, int32_t *needed);

    static const ISettingsStoreVtbl kTable;
    std::atomic<uint32_t> refs_{1}; // newer-kind objects may be shared across threads
    IniDocument doc_;
};

} // namespace moss::settings
