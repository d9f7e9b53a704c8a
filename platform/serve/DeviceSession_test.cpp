// The device session's clock and jobs, on the fixture applet that greets and closes itself after a
// second of device time: held by "paused" (input still lands), run ahead by "fast", cut by Stop.
#include "serve/DeviceSession.h"

#include "input/KeyNames.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace moss::serve {
namespace {

// Class ID of the fixture applet; the activity the tests wait for names it as "applet 0x0F000001".
constexpr XRTClsId kHello = 0x0F000001; // the fixture applet

input::InputAction keyFive() {
    input::InputAction action;
    action.kind = input::ActionKind::Key;
    // Dereferences keyCode's optional, so this relies on "5" being a known key name.
    action.number = *input::keyCode("5");
    return action;
}

class Session : public ::testing::Test {
protected:
    Session() {
        SessionOptions options;
        // Each job gets a freshly booted platform from the test device folder; boot's error
        // strings are collected but not checked here.
        options.boot = [](std::string &) {
            PlatformOptions p;
            p.deviceDir = MOSS_TEST_DEVICE_DIR;
            auto platform = std::make_unique<Platform>(p);
            std::vector<std::string> errors;
            platform->boot(errors);
            return platform;
        };
        // Reports go to a temporary folder of this test alone.
        options.reportsDir = reports_.path();
        session_ = std::make_unique<DeviceSession>(options, events_);
    }

    // Waits (in wall time, at most 20 s) until the state says `fragment`.
    bool stateShows(const std::string &fragment) {
        // Polls 2000 times at 10 ms, bounding the wait at about 20 s of wall time.
        for (int i = 0; i < 2000; ++i) {
            if (session_->stateJson().find(fragment) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Every event published so far of `type`.
    std::vector<std::string> events(const std::string &type) {
        std::vector<std::string> found;
        // A zero timeout takes only what is already published, without waiting for more.
        for (const StreamEvent &e : events_.next(position_, std::chrono::milliseconds(0)))
            if (e.type == type) found.push_back(e.data);
        return found;
    }

    support::TempFolder reports_{"serve-session"};
    EventStream events_;
    EventStream::Position position_;
    std::unique_ptr<DeviceSession> session_;
};

TEST_F(Session, APausedClockHoldsTheDeviceAndFastRunsItToItsEnd) {
    ASSERT_TRUE(stateShows("\"activity\":\"idle\""));
    // Pausing before the start keeps the device clock at 0, so the self-closing applet cannot end
    // before the checks below.
    session_->setPaused(true);
    ASSERT_EQ(session_->start(kHello, "from a test"), "");
    ASSERT_TRUE(stateShows("\"activity\":\"applet 0x0F000001\""));
    EXPECT_EQ(session_->input(keyFive(), "viewer"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // After 300 ms of wall time, a deviceMs of 0 shows the paused clock held while the key was
    // still taken.
    EXPECT_NE(session_->stateJson().find("\"deviceMs\":0"), std::string::npos) << session_->stateJson();
    EXPECT_NE(session_->stateJson().find("\"busy\":true"), std::string::npos) << session_->stateJson();
    EXPECT_EQ(session_->start(kHello, ""), "a job is going on: stop it first");
    std::vector<std::string> inputs;
    // Waits up to 200 × 100 ms for the "input" event of the key sent above.
    for (int i = 0; i < 200 && inputs.empty(); ++i) {
        inputs = events("input");
        if (inputs.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_NE(inputs[0].find("\"viewer\":\"viewer\""), std::string::npos) << inputs[0];
    EXPECT_NE(inputs[0].find("\"action\":\"key 5\""), std::string::npos) << inputs[0];

    // Fast is switched on before unpausing, so the clock runs ahead through the applet's second
    // instead of following wall time.
    session_->setFast(true);
    session_->setPaused(false);
    ASSERT_TRUE(stateShows("\"busy\":false"));
    const std::string state = session_->stateJson();
    const auto at = state.find("\"deviceMs\":");
    ASSERT_NE(at, std::string::npos);
    // The offset 11 skips the length of "\"deviceMs\":"; stoull reads the digits and stops at the
    // next non-digit.
    EXPECT_GE(std::stoull(state.substr(at + 11)), 1000u) << state; // its second passed
    bool closed = false;
    for (const std::string &line : events("log")) closed = closed || line.find("closed") != std::string::npos;
    EXPECT_TRUE(closed);
}

TEST_F(Session, StopEndsTheJobAndSaysSo) {
    ASSERT_TRUE(stateShows("\"activity\":\"idle\""));
    // Paused so the applet cannot close itself first: the job can only end by the stop.
    session_->setPaused(true);
    ASSERT_EQ(session_->start(kHello, ""), "");
    ASSERT_TRUE(stateShows("\"activity\":\"applet 0x0F000001\""));
    session_->stop();
    ASSERT_TRUE(stateShows("\"busy\":false"));
    bool stopped = false;
    for (const std::string &line : events("log")) stopped = stopped || line.find("stopped") != std::string::npos;
    EXPECT_TRUE(stopped);
    // Once the job is over, input is refused because nothing runs on the device.
    EXPECT_EQ(session_->input(keyFive(), "viewer"), "nothing runs on the device: start an applet or a run first");
}

} // namespace
} // namespace moss::serve
