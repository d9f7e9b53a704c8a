// The device clock (see Clock.h).
#include "core/Clock.h"

#include <thread>

namespace moss {

// Virtual time starts at 0 and moves only through advanceTo; real time counts from construction.
Clock::Clock(bool realtime) : realtime_(realtime), start_(std::chrono::steady_clock::now()) {}

uint64_t Clock::nowMs() const {
    if (!realtime_) return virtualMs_;
    auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Clock::advanceTo(uint64_t ms) {
    if (!realtime_) {
        // Virtual time only moves forward.
        if (ms > virtualMs_) virtualMs_ = ms;
        return;
    }
    auto now = nowMs();
    // At 1000 ms with a target of 1500 this sleeps 500 ms; a past target returns at once.
    if (ms > now) std::this_thread::sleep_for(std::chrono::milliseconds(ms - now));
}

} // namespace moss
