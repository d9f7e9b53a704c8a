// The settings store a module receives from the settings service: a read-only view of one parsed
// settings file, handed across the binary boundary as an ISettingsStore.
#pragma once

#include "core/ObjectBase.h"

#include "IniDocument.h"

#include <svc/ISettings.h>

#include <atomic>

namespace moss::settings {

class SettingsStore : public ISettingsStore,
                      public moss::AtomicCounted<SettingsStore, ISettingsStore, MOSS_IID_SETTINGS_STORE> {
public:
    std::atomic<uint32_t> references{1}; // newer-kind modules may share the object across threads

    // Hands out a new store (count 1) over `doc`.
    static XRTResult create(IniDocument doc, ISettingsStore **out);

private:
    explicit SettingsStore(IniDocument doc);

    static XRTResult read(ISettingsStore *p, const char *key, char *buf, int32_t capacity, int32_t *needed);

    static const ISettingsStoreVtbl kTable;
    IniDocument doc_;
};

} // namespace moss::settings
