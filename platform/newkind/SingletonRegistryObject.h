// The singleton registry an environment offers (XRTIID_SingletonRegistry): a table from key text
// to the entry a module's singleton component keeps for that key, guarded by a lock the module
// takes around its find-then-insert.
#pragma once

#include <mod/HostEnvironment.h>

#include <map>
#include <mutex>
#include <string>

namespace moss::newkind {

class SingletonRegistryTable {
public:
    XRTResult lock();
    XRTResult unlock();
    XRTResult find(const char *key, void **outEntry) const;
    XRTResult insert(const char *key, void *entry);
    XRTResult remove(void *entry);
    size_t size() const { return entries_.size(); }

private:
    std::mutex mutex_; // taken and given back by separate calls of the module
    std::map<std::string, void *> entries_;
};

} // namespace moss::newkind
