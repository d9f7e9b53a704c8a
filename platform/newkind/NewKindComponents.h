// Platform classes that serve newer-kind modules only (lock and wait objects, placement, the
// remote creator). They are created through the HostEnvironment and get the environment as their
// context; registration mirrors the platform's component registry:
//
//   static XRTResult makeLock(Environment &env, XRTClsId cls, void **out);
//   MOSS_REGISTER_NEWKIND_COMPONENT(XRTCLSID_LOCKOBJECT, "lock", makeLock);
#pragma once

#include <xrt/XRTBase.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace moss::newkind {

class Environment;

using NewKindFactory = std::function<XRTResult(Environment &env, XRTClsId cls, void **out)>;

struct NewKindComponent {
    XRTClsId clsId = 0;
    std::string name;
    NewKindFactory factory;
};

class NewKindComponents {
public:
    static NewKindComponents &global();

    // A second registration of a class replaces the first (tests stand in doubles that way).
    bool add(XRTClsId cls, std::string name, NewKindFactory factory);
    void remove(XRTClsId cls);
    // A copy, so that it stays valid while another thread registers.
    std::optional<NewKindComponent> find(XRTClsId cls) const;
    std::map<XRTClsId, std::string> names() const;

private:
    mutable std::mutex mutex_;
    std::map<XRTClsId, NewKindComponent> entries_;
};

} // namespace moss::newkind

#define MOSS_NEWKIND_CONCAT_INNER(a, b) a##b
#define MOSS_NEWKIND_CONCAT(a, b) MOSS_NEWKIND_CONCAT_INNER(a, b)
#define MOSS_REGISTER_NEWKIND_COMPONENT(clsId, name, factory)                                                          \
    [[maybe_unused]] static const bool MOSS_NEWKIND_CONCAT(mossNewKindRegistered_, __LINE__) =                         \
        ::moss::newkind::NewKindComponents::global().add((clsId), (name), (factory))
