// The device clock: milliseconds since the device started.
//
// Virtual by default: time stands still while work runs and jumps forward only when the event loop
// has nothing ready, so a run repeats exactly and long timeouts cost nothing. In real-time mode it
// follows the host's monotonic clock instead.
#pragma once

#include <chrono>
#include <cstdint>

namespace moss {

class Clock {
public:
    explicit Clock(bool realtime);

    bool realtime() const { return realtime_; }
    uint64_t nowMs() const;

    // Moves virtual time forward to `ms` (never backwards). In real-time mode this sleeps until
    // then, so callers can treat both modes alike.
    void advanceTo(uint64_t ms);
    void advanceBy(uint64_t ms) { advanceTo(nowMs() + ms); }

private:
    bool realtime_;
    uint64_t virtualMs_ = 0;
    std::chrono::steady_clock::time_point start_;
};

} // namespace moss
