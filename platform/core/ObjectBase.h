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
#include <type_traits>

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

} // namespace moss
