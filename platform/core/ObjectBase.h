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
#pragma once

#include <xrt/XRTBase.h>

namespace moss {

// The base interface ID every object answers to.
constexpr XRTIid kBaseInterfaceId = 0x01000001;

template <class Self, class Interface>
struct Counted {
    static Self *self(Interface *p) { return reinterpret_cast<Self *>(p); }
    static uint32_t addRef(Interface *p) { return ++self(p)->references; }
    static uint32_t release(Interface *p) {
        Self *s = self(p);
        if (--s->references > 0) return s->references;
        delete s;
        return 0;
    }
    static XRTResult queryInterface(Interface *p, XRTIid iid, void **out) {
        if (!out) return XRT_EBADPARM;
        if (iid != kBaseInterfaceId) {
            *out = nullptr;
            return XRT_ECLASSNOTSUPPORT;
        }
        addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
};

} // namespace moss
