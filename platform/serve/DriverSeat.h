// Several viewers, one driver. Every page that opens gets a viewer ID (random, so one page cannot
// act for another); the oldest IDs are forgotten when kMaxViewers are known (a page reloaded again
// and again must not fill the table). Input is taken only from the driver. A viewer becomes the driver by taking
// control; when nobody drives, the first viewer that sends input takes the seat. The others keep
// watching and see the driver's input in the event stream.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace moss::serve {

class DriverSeat {
public:
    static constexpr size_t kMaxViewers = 256;

    // A new viewer's ID; nullopt when the system has no randomness to give.
    std::optional<std::string> join();
    bool knows(const std::string &viewer) const;
    // Makes `viewer` the driver (taking the seat from whoever had it). false for an unknown viewer.
    bool takeControl(const std::string &viewer);
    // Whether `viewer` may send input now; takes the empty seat for it.
    bool mayDrive(const std::string &viewer);
    std::string driver() const;
    // The viewer's page stopped watching (its event stream closed): a driver gives up the seat, so
    // that a page that went away does not keep the device from the others.
    void leave(const std::string &viewer);

private:
    mutable std::mutex mutex_;
    std::set<std::string> viewers_;
    std::deque<std::string> joined_; // the viewers, oldest first
    std::string driver_;
};

} // namespace moss::serve
