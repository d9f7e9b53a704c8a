// Several viewers, one driver (see DriverSeat.h).
#include "serve/DriverSeat.h"

#include <openssl/rand.h>

namespace moss::serve {

// Twelve random bytes become a 24-character lowercase hex ID. When RAND_bytes fails, nullopt comes
// back and neither table is touched.
std::optional<std::string> DriverSeat::join() {
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    std::lock_guard lock(mutex_);
    // While the table is full, the oldest ID is dropped, so after the insert below at most
    // kMaxViewers are known. The driver's ID is put back at the end of the queue instead, and the
    // loop moves on to the next oldest.
    while (viewers_.size() >= kMaxViewers && !joined_.empty()) {
        const std::string oldest = joined_.front();
        joined_.pop_front();
        if (oldest == driver_) {
            joined_.push_back(oldest); // the driver stays
            continue;
        }
        viewers_.erase(oldest);
    }
    viewers_.insert(id);
    joined_.push_back(id);
    return id;
}

bool DriverSeat::knows(const std::string &viewer) const {
    std::lock_guard lock(mutex_);
    return viewers_.count(viewer) != 0;
}

bool DriverSeat::takeControl(const std::string &viewer) {
    std::lock_guard lock(mutex_);
    if (!viewers_.count(viewer)) return false;
    driver_ = viewer;
    return true;
}

// An empty driver_ means the seat is free, so the first known viewer that asks takes it. After
// that only that viewer gets true.
bool DriverSeat::mayDrive(const std::string &viewer) {
    std::lock_guard lock(mutex_);
    if (!viewers_.count(viewer)) return false;
    if (driver_.empty()) driver_ = viewer;
    return driver_ == viewer;
}

// Only the seat is freed. The ID stays known, so the same page may still take control or drive
// again.
void DriverSeat::leave(const std::string &viewer) {
    std::lock_guard lock(mutex_);
    if (driver_ == viewer) driver_.clear();
}

std::string DriverSeat::driver() const {
    std::lock_guard lock(mutex_);
    return driver_;
}

} // namespace moss::serve
