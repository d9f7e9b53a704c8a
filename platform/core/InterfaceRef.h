// One reference to an interface object (a record whose first field points to its function table,
// whose Release the table holds), released when the holder goes. For simulator code that creates
// or is handed such objects and must not leak them on any path.
#pragma once

#include <utility>

namespace moss {

template <class T>
class InterfaceRef {
public:
    InterfaceRef() = default;
    explicit InterfaceRef(T *p) : p_(p) {}
    InterfaceRef(const InterfaceRef &) = delete;
    InterfaceRef &operator=(const InterfaceRef &) = delete;
    InterfaceRef(InterfaceRef &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~InterfaceRef() {
        if (p_) p_->pvt->Release(p_);
    }
    T *get() const { return p_; }
    T **out() { return &p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T *p_ = nullptr;
};

} // namespace moss
