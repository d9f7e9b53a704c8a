// Signals registered for change kinds (added, deleted, updated, committed, writable, readable). A
// registration lasts until its object is released; the store may go first.
#pragma once

#include <xrt/ISignal.h>

#include <memory>
#include <vector>

namespace moss::pimdb {

class ChangeSignals {
public:
    ChangeSignals();
    // A registration object (count 1) for the caller, or an error code.
    int32_t add(ISignal *signal, int32_t kind, IBase **outRegistration);
    // Raises the signals of a finished operation: a write raises its own kind (1 to 3), then
    // committed, writable and readable; a read (kind 0) raises writable and readable.
    void raiseAfter(int changeKind);
    void raise(int32_t kind);

    struct Entry {
        ISignal *signal;
        int32_t kind;
        const void *owner; // the registration
    };
    using List = std::vector<Entry>;

private:
    std::shared_ptr<List> list_;
};

} // namespace moss::pimdb
