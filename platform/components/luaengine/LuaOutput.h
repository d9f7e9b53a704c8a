// What scripts print: bytes in order, read out in pieces by the output port. Bounded, so a script
// that prints without end cannot exhaust the host; what does not fit is dropped and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace moss::lua {

class LuaOutput {
public:
    static constexpr size_t kDefaultCapacity = 256 * 1024;

    explicit LuaOutput(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // Called whenever bytes become readable (after every append that kept at least one byte).
    void setReadyCallback(std::function<void()> ready) { ready_ = std::move(ready); }

    void append(std::string_view bytes);
    // Copies up to `size` bytes into `buffer`; returns how many (0 when nothing is waiting).
    size_t read(char *buffer, size_t size);

    size_t pending() const { return bytes_.size() - readAt_; }
    uint64_t dropped() const { return dropped_; }

private:
    size_t capacity_;
    std::string bytes_;
    size_t readAt_ = 0;
    uint64_t dropped_ = 0;
    std::function<void()> ready_;
};

} // namespace moss::lua
