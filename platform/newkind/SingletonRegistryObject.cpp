// The per-environment table of singleton entries.
#include "newkind/SingletonRegistryObject.h"

namespace moss::newkind {

XRTResult SingletonRegistryTable::lock() {
    mutex_.lock();
    return XRT_SUCCESS;
}

XRTResult SingletonRegistryTable::unlock() {
    mutex_.unlock();
    return XRT_SUCCESS;
}

XRTResult SingletonRegistryTable::find(const char *key, void **outEntry) const {
    if (!outEntry) return XRT_EBADPARM;
    *outEntry = nullptr;
    if (!key) return XRT_EBADPARM;
    auto it = entries_.find(key);
    if (it == entries_.end()) return XRT_EFAILED;
    *outEntry = it->second;
    return XRT_SUCCESS;
}

XRTResult SingletonRegistryTable::insert(const char *key, void *entry) {
    if (!key || !entry) return XRT_EBADPARM;
    return entries_.emplace(key, entry).second ? XRT_SUCCESS : XRT_EFAILED;
}

XRTResult SingletonRegistryTable::remove(void *entry) {
    // Entries carry no key of their own, so the table is searched; it holds a handful of keys.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second == entry) {
            entries_.erase(it);
            return XRT_SUCCESS;
        }
    }
    return XRT_EFAILED;
}

} // namespace moss::newkind
