// One driver among many viewers, and a table of viewers that a page reloaded again and again cannot
// fill: the oldest are forgotten, the driver never.
#include "serve/DriverSeat.h"

#include <gtest/gtest.h>

namespace moss::serve {
namespace {

TEST(DriverSeat, TheOldestViewersAreForgottenButNeverTheDriver) {
    DriverSeat seat;
    const std::string driver = *seat.join(), second = *seat.join();
    ASSERT_TRUE(seat.takeControl(driver));
    std::string last;
    for (size_t i = 0; i < DriverSeat::kMaxViewers + 10; ++i) last = *seat.join();
    EXPECT_TRUE(seat.knows(driver));
    EXPECT_FALSE(seat.knows(second));
    EXPECT_TRUE(seat.knows(last));
    EXPECT_TRUE(seat.mayDrive(driver));
    EXPECT_FALSE(seat.mayDrive(last));
    seat.leave(driver); // its page went away: the seat is free for whoever sends input first
    EXPECT_TRUE(seat.mayDrive(last));
    EXPECT_FALSE(seat.mayDrive(driver));
    EXPECT_FALSE(seat.takeControl(second)); // forgotten
}

} // namespace
} // namespace moss::serve
