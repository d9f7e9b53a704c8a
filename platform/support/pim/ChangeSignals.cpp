/*
 * Keeps a shared list of (signal, kind) entries and sets each signal whose kind matches a raised
 * change. add() hands back a Registration object that holds a reference to the signal; destroying
 * it releases the signal and removes its entry. The Registration reaches the list through a
 * weak_ptr, so it can outlive the ChangeSignals safely.
 */
#include "support/pim/ChangeSignals.h"

#include "core/ObjectBase.h"

#include <pim/PimStore.h>

#include <new>

namespace moss::pimdb {

namespace {

struct Registration : Counted<Registration, IBase> {
    IBase face;
    uint32_t references = 1;
    std::weak_ptr<ChangeSignals::List> list;
    ISignal *signal = nullptr;
    ~Registration() {
        // Removes only this registration's entry, matched through owner, and only while the list
        // still exists.
        if (auto l = list.lock()) std::erase_if(*l, [this](const ChangeSignals::Entry &e) { return e.owner == this; });
        if (signal) ISignal_Release(signal);
    }
};

const IBaseVtbl kRegistrationTable = {Registration::addRef, Registration::release, Registration::queryInterface};

} // namespace

ChangeSignals::ChangeSignals() : list_(std::make_shared<List>()) {}

int32_t ChangeSignals::add(ISignal *signal, int32_t kind, IBase **outRegistration) {
    if (!outRegistration) return XRT_ENOOUTPTR;
    *outRegistration = nullptr;
    // Kind must lie in the range from PIM_CHANGE_ADDED to PIM_CHANGE_READABLE.
    if (!signal || kind < PIM_CHANGE_ADDED || kind > PIM_CHANGE_READABLE) return XRT_EBADPARM;
    auto *r = new (std::nothrow) Registration;
    if (!r) return XRT_ENOMEMORY;
    r->face.pvt = &kRegistrationTable;
    r->list = list_;
    r->signal = signal;
    // Takes the reference that the Registration destructor releases.
    signal->pvt->AddRef(signal);
    list_->push_back({signal, kind, r});
    *outRegistration = &r->face;
    return XRT_SUCCESS;
}

void ChangeSignals::raise(int32_t kind) {
    // Copy first: raising never runs a handler at once, but keep the walk safe anyway.
    List now = *list_;
    for (const auto &e : now)
        if (e.kind == kind) ISignal_Set(e.signal);
}

// A change kind of 0 means nothing changed, so only WRITABLE and READABLE are raised; otherwise
// that kind and COMMITTED are raised first.
void ChangeSignals::raiseAfter(int changeKind) {
    if (changeKind) {
        raise(changeKind);
        raise(PIM_CHANGE_COMMITTED);
    }
    raise(PIM_CHANGE_WRITABLE);
    raise(PIM_CHANGE_READABLE);
}

} // namespace moss::pimdb
