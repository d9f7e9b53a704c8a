// A serial port object (IPort) on one of the device's lines (SerialLines.h).
//
// The port never blocks the loop: the host descriptor is non-blocking, and Readable / Writeable
// are kept as records that the port runs from the loop when its descriptor is ready (the port is
// a poll source). While the device waits on a line whose partner may answer, the port tells the
// loop it awaits input, so the device clock follows the wall clock instead of jumping past the
// answer; a line with nobody on the other end, or a partner silent for longer than the configured
// answer wait, lets virtual time jump as usual.
#pragma once

#include "SerialLines.h"

#include "core/EventLoop.h"
#include "core/ObjectBase.h"

#include <xrt/IPort.h>

#include <memory>

namespace moss {
class Module;
class Platform;
} // namespace moss

namespace moss::serial {

struct SerialPort;

// The port's face towards the loop.
class PortWatcher : public PollSource {
public:
    explicit PortWatcher(SerialPort &port) : port_(port) {}
    void descriptors(std::vector<pollfd> &out) override;
    bool dispatch(std::span<const pollfd> results) override;
    bool awaitingInput() const override;

private:
    SerialPort &port_;
};

struct SerialPort : Counted<SerialPort, IPort> {
    IPort face;
    uint32_t references = 1;

    SerialPort(Platform &platform, Module *owner);
    ~SerialPort();
    static SerialPort *create(Platform &platform, Module *owner); // null when out of memory

    enum class State { Closed, Pending, Open };
    State state = State::Closed;
    std::shared_ptr<Line> line;

    // --- IPort ---
    static int32_t read(IPort *p, char *buffer, int32_t size);
    static void readable(IPort *p, XRTCallback *cb);
    static int32_t getLastError(IPort *p);
    static int32_t write(IPort *p, const char *buffer, int32_t count);
    static void writeable(IPort *p, XRTCallback *cb);
    static int32_t ioctl(IPort *p, uint32_t code, void *record);
    static int32_t close(IPort *p);
    static int32_t open(IPort *p, const char *name);

private:
    friend class PortWatcher;
    enum class Direction { Read, Write };

    int32_t openLine(const std::string &name);
    int32_t progressPending();
    bool incoming() const;
    void closeNow();
    void fail();
    // Whether a read or write of `size` bytes may start: the port open, not failed, the arguments
    // sound; otherwise the error for GetLastError is noted.
    bool transferAllowed(const void *buffer, int32_t size);
    void arm(Direction direction, XRTCallback *cb);
    void post(Direction direction);
    void fire(Direction direction);
    XRTCallback *&slot(Direction direction) { return direction == Direction::Read ? readable_ : writeable_; }
    bool &posted(Direction direction) { return direction == Direction::Read ? readPosted_ : writePosted_; }
    void noteActivity() { lastActivity_ = Clock::now(); }
    bool readTriggerMet();
    static void cancelRecord(XRTCallback *cb);

    Platform &platform_;
    Module *owner_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool holdsLine_ = false; // this port has claimed its line (open, or pending on the incoming greeting)
    bool failed_ = false;
    int32_t lastError_ = 0;
    std::string pendingName_;
    XRTCallback *readable_ = nullptr;
    XRTCallback *writeable_ = nullptr;
    bool readPosted_ = false;
    bool writePosted_ = false;
    XRTPortConfig config_{115200, 8, 1, XRT_PORT_FLOW_NONE, 0};
    XRTPortTriggers triggers_{0, 0, 0};
    std::optional<EventLoop::TimerId> triggerTimer_;
    bool triggerExpired_ = false;
    Clock::time_point lastActivity_ = Clock::now();
    bool requestOut_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    PortWatcher watcher_{*this};
    PollRegistration registration_;
};

// Applies a line configuration to a terminal descriptor (raw bytes, speed, character size, stop
// bits, flow control). false for a value the host cannot set.
bool applyConfig(int fd, const XRTPortConfig &config);
bool validConfig(const XRTPortConfig &config);

} // namespace moss::serial
