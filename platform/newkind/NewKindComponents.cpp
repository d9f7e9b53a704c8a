// The table of platform classes that newer-kind modules create through their environment.
#include "newkind/NewKindComponents.h"

namespace moss::newkind {

NewKindComponents &NewKindComponents::global() {
    // A function-local static is built on first use, so registrations running in other files'
    // static initializers find it ready.
    static NewKindComponents table;
    return table;
}

bool NewKindComponents::add(XRTClsId cls, std::string name, NewKindFactory factory) {
    std::lock_guard lock(mutex_);
    // Assignment replaces any entry for the same class. The return is always true, which gives the
    // registration macro's static bool its value.
    entries_[cls] = NewKindComponent{cls, std::move(name), std::move(factory)};
    return true;
}

void NewKindComponents::remove(XRTClsId cls) {
    std::lock_guard lock(mutex_);
    entries_.erase(cls);
}

std::optional<NewKindComponent> NewKindComponents::find(XRTClsId cls) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(cls);
    if (it == entries_.end()) return std::nullopt;
    // Copied out under the lock, so the caller's factory survives a concurrent remove().
    return it->second;
}

std::map<XRTClsId, std::string> NewKindComponents::names() const {
    std::lock_guard lock(mutex_);
    std::map<XRTClsId, std::string> out;
    for (const auto &[cls, entry] : entries_) out[cls] = entry.name;
    return out;
}

} // namespace moss::newkind
