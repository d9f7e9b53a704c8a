// The settings store object (see SettingsStore.h).
#include "SettingsStore.h"

#include <cstring>
#include <limits>
#include <new>

namespace moss::settings {

const ISettingsStoreVtbl SettingsStore::kTable = {addRef, release, queryInterface, read};

SettingsStore::SettingsStore(IniDocument doc) : ISettingsStore{&kTable}, doc_(std::move(doc)) {}

XRTResult SettingsStore::create(IniDocument doc, ISettingsStore **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *store = new (std::nothrow) SettingsStore(std::move(doc));
    if (!store) return XRT_ENOMEMORY;
    *out = store;
    return XRT_SUCCESS;
}

XRTResult SettingsStore::read(ISettingsStore *p, const char *key, char *buf, int32_t capacity, int32_t *needed) {
    if (!key) return XRT_EBADPARM;
    const std::string *value = self(p)->doc_.find(key);
    if (!value) return MOSS_ENOSUCH;
    // Values come from a file of at most IniDocument::kMaxBytes, so the size always fits.
    const auto size = static_cast<int32_t>(value->size() + 1);
    if (needed) *needed = size;
    if (!buf || capacity < size) return XRT_EBUFFERTOOSMALL;
    std::memcpy(buf, value->c_str(), static_cast<std::size_t>(size));
    return XRT_SUCCESS;
}

} // namespace moss::settings
