// Several viewers, one driver. Every page that opens gets a viewer ID (random, so one page cannot
// act for another); input is taken only from the driver. A viewer becomes the driver by taking
// control; when nobody drives, the first viewer that sends input takes the seat. The others keep
// watching and see the driver's input in the event stream.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace moss::serve {

class DriverSeat {
public:
    static constexpr size_t kMaxViewers = 256;

    // A new viewer's ID; nullopt when there are too many viewers already.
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
    std::string driver_;
};

} // namespace moss::serve
