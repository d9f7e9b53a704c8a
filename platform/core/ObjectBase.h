// What every platform object handed to a module shares: its interface record (the function-table
// pointer) as the first field, a reference count, and a QueryInterface that answers the base
// interface. A component's object is a plain (non-virtual) struct
//
//   struct Widget : moss::Counted<Widget, IWidget> {
//       IWidget face;            // first field: what modules hold
//       uint32_t references = 1;
//       ...                      // the component's own state
//   };
//
// and its table starts with Widget::addRef, Widget::release, Widget::queryInterface. Release at
// zero deletes the object (its destructor runs).
//
// A class may instead derive from its interface record and from Counted (an empty base, so the
// record stays first):
//
//   class Channel : public IRemoteChannel, public moss::AtomicCounted<Channel, IRemoteChannel, MOSS_IID_X> {
//   public:
//       std::atomic<uint32_t> references{1};
//       ...
//   };
//
// The interface IDs after the interface are answered by QueryInterface besides the base one.
// AtomicCounted is for objects newer-kind modules may hold on several threads: its count is a
// std::atomic, so AddRef and Release are safe from any thread.
#pragma once

#include <mod/ModBase.h>
#include <xrt/XRTBase.h>

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

namespace moss {

template <class Self, class Interface, XRTIid... MoreInterfaces>
struct Counted {
    static Self *self(Interface *p) {
        if constexpr (std::is_base_of_v<Interface, Self>)
            return static_cast<Self *>(p);
        else
            return reinterpret_cast<Self *>(p);
    }
    static uint32_t addRef(Interface *p) { return ++self(p)->references; }
    static uint32_t release(Interface *p) {
        Self *s = self(p);
        const uint32_t left = --s->references; // one read: another thread may be releasing too
        if (left == 0) delete s;
        return left;
    }
    static bool answers(XRTIid iid) { return iid == XRTIID_BASE || ((iid == MoreInterfaces) || ...); }
    static XRTResult queryInterface(Interface *p, XRTIid iid, void **out) {
        if (!out) return XRT_EBADPARM;
        if (!answers(iid)) {
            *out = nullptr;
            return XRT_ECLASSNOTSUPPORT;
        }
        addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
};

// Counted whose Self keeps `std::atomic<uint32_t> references{1};` (checked when the count is used).
template <class Self, class Interface, XRTIid... MoreInterfaces>
struct AtomicCounted : Counted<Self, Interface, MoreInterfaces...> {
    using Base = Counted<Self, Interface, MoreInterfaces...>;
    static uint32_t addRef(Interface *p) {
        static_assert(std::is_same_v<decltype(Self::references), std::atomic<uint32_t>>,
                      "AtomicCounted objects keep an atomic count");
        return Base::addRef(p);
    }
    using Base::queryInterface;
    using Base::release;
    using Base::self;
};

// The count of an object modules see through more than one interface record (its faces), all
// sharing one count: Self keeps `uint32_t references = 1;` and answers `void *faceFor(XRTIid)` (null
// for an ID it does not answer); each face's AddRef / Release / QueryInterface find Self and call
// these.
template <class Self>
struct FacetedCounted {
    static uint32_t addRefObject(Self *s) { return ++s->references; }
    static uint32_t releaseObject(Self *s) {
        const uint32_t left = --s->references;
        if (left == 0) delete s;
        return left;
    }
    static XRTResult queryObject(Self *s, XRTIid iid, void **out) {
        if (!out) return XRT_EBADPARM;
        *out = s->faceFor(iid);
        if (!*out) return XRT_ECLASSNOTSUPPORT;
        addRefObject(s);
        return XRT_SUCCESS;
    }
};

// Counted for an object its owner keeps (on the stack, in a frame) and lends to module code for the
// length of a call: the count only tells the owner whether a reference was kept past the call, and
// the last Release deletes nothing. Self keeps `std::atomic<uint32_t> references{1};`.
template <class Self, class Interface, XRTIid... MoreInterfaces>
struct LentCounted : Counted<Self, Interface, MoreInterfaces...> {
    using Base = Counted<Self, Interface, MoreInterfaces...>;
    static uint32_t release(Interface *p) { return --Base::self(p)->references; }
    using Base::addRef;
    using Base::queryInterface;
    using Base::self;
};

// The usual shape of a platform object: it *is* its interface record (so the table pointer `pvt` is
// inherited and Self::self is a plain cast), counts its references from 1, and takes its table from
// `Self::table`:
//
//   struct Registry : moss::CountedObject<Registry, IRegistry> {
//       static const IRegistryVtbl table;    // starts with Registry::addRef, ::release, ::queryInterface
//       explicit Registry(std::vector<RegistryEntry> e) : entries(std::move(e)) {}
//       std::vector<RegistryEntry> entries;
//   };
//   ...
//   return moss::makeObject<Registry>(out, entries);
//
// AtomicCountedObject is the same for objects newer-kind modules may share across threads.
template <class Self, class Interface, class Counting, class Count>
struct InterfaceObject : Interface, Counting {
    using InterfaceType = Interface;
    InterfaceObject() : Interface{&Self::table} {}
    InterfaceObject(const InterfaceObject &) = delete;
    InterfaceObject &operator=(const InterfaceObject &) = delete;
    Count references{1};
};

template <class Self, class Interface, XRTIid... MoreInterfaces>
using CountedObject = InterfaceObject<Self, Interface, Counted<Self, Interface, MoreInterfaces...>, uint32_t>;

template <class Self, class Interface, XRTIid... MoreInterfaces>
using AtomicCountedObject =
    InterfaceObject<Self, Interface, AtomicCounted<Self, Interface, MoreInterfaces...>, std::atomic<uint32_t>>;

// Makes a Self (a CountedObject or AtomicCountedObject) with nothrow new and hands its interface
// out at count 1; nothing throws across a table, so a failed allocation answers XRT_ENOMEMORY with
// *out cleared.
template <class Self, class Out, class... Args>
XRTResult makeObject(Out **out, Args &&...args) {
    if (!out) return XRT_EBADPARM;
    Self *object = new (std::nothrow) Self(std::forward<Args>(args)...);
    *out = static_cast<typename Self::InterfaceType *>(object);
    return object ? XRT_SUCCESS : XRT_ENOMEMORY;
}

} // namespace moss
