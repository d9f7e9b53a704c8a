// A serial port object on one of the device's lines (see SerialPort.h).
#include "SerialPort.h"

#include "core/Platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace moss::serial {

namespace {

// The one line name that gets incoming-connection handling: its pending open waits for the
// partner's first bytes, and its input is not flushed when the port takes the line.
const char kIncomingName[] = "Inc";

// Aggregate-initialised in the member order of IPortVtbl, so the IPORT_ calls reach the static
// members below; any reordering of that struct needs the same reordering here.
const IPortVtbl kPortTable = {
    SerialPort::addRef,   SerialPort::release,      SerialPort::queryInterface, SerialPort::read,
    SerialPort::readable, SerialPort::getLastError, SerialPort::write,          SerialPort::writeable,
    SerialPort::ioctl,    SerialPort::close,        SerialPort::open,
};

struct Speed {
    uint32_t baud;
    speed_t code;
};
// Only these rates are accepted. A rate missing here, 12345 for example, finds no entry, so
// validConfig refuses it and ioctl answers XRT_EBADPARM.
const Speed kSpeeds[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                         {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                         {230400, B230400}, {460800, B460800}, {921600, B921600}};

// Linear search over kSpeeds; nullopt means the host has no speed code for that rate.
std::optional<speed_t> speedCode(uint32_t baud) {
    for (const Speed &s : kSpeeds)
        if (s.baud == baud) return s.code;
    return std::nullopt;
}

} // namespace

// Checks a configuration without a descriptor, so ioctl can refuse it before storing it. Data bits
// 5 to 8 keep applyConfig's kSizes index in range. Any flow value up to XRT_PORT_FLOW_SOFTWARE
// passes (0, 1 and 2 in the tests; 3 is refused).
bool validConfig(const XRTPortConfig &config) {
    return speedCode(config.baudRate) && config.dataBits >= 5 && config.dataBits <= 8 &&
           (config.stopBits == 1 || config.stopBits == 2) && config.flowControl <= XRT_PORT_FLOW_SOFTWARE;
}

bool applyConfig(int fd, const XRTPortConfig &config) {
    auto speed = speedCode(config.baudRate);
    // Validated again here because applyConfig is also called directly, and kSizes[dataBits - 5]
    // needs dataBits within 5..8.
    if (!speed || !validConfig(config)) return false;
    // Starts from the terminal's current attributes; cfmakeraw then removes line editing, echo and
    // character translation.
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, *speed);
    ::cfsetospeed(&t, *speed);
    // Size, stop-bit and hardware-flow bits are cleared before being set, so a previous
    // two-stop-bit or RTS/CTS setting does not survive a later configuration without them.
    t.c_cflag &= ~(CSIZE | CSTOPB | CRTSCTS);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // For example, dataBits 7 picks kSizes[2], which is CS7. CREAD turns the receiver on and
    // CLOCAL makes the line ignore modem control signals.
    t.c_cflag |= kSizes[config.dataBits - 5] | CREAD | CLOCAL;
    if (config.stopBits == 2) t.c_cflag |= CSTOPB;
    // Software flow bits are cleared the same way, then set again only for XRT_PORT_FLOW_SOFTWARE.
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (config.flowControl == XRT_PORT_FLOW_HARDWARE) t.c_cflag |= CRTSCTS;
    if (config.flowControl == XRT_PORT_FLOW_SOFTWARE) t.c_iflag |= IXON | IXOFF;
    // With VMIN and VTIME both 0, a read returns at once with whatever is queued, which suits the
    // non-blocking loop.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // TCSANOW applies the change immediately, without waiting for queued output to drain.
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// The port is a poll source from construction on, even while closed; descriptors() offers nothing
// until fd_ is set.
SerialPort::SerialPort(Platform &platform, Module *owner) : face{&kPortTable}, platform_(platform), owner_(owner) {
    registration_ = platform_.loop().addPollSource(watcher_);
}

// closeNow gives the line back and detaches any armed records. Destroying alive_ afterwards
// expires the weak pointers held by posted tasks and the trigger timer, so these return without
// touching this object.
SerialPort::~SerialPort() {
    closeNow();
    *alive_ = false;
}

// std::nothrow makes allocation failure answer null instead of throwing.
SerialPort *SerialPort::create(Platform &platform, Module *owner) {
    return new (std::nothrow) SerialPort(platform, owner);
}

// True only with a line whose name is exactly "Inc"; with no line it is false.
bool SerialPort::incoming() const { return line && line->name() == kIncomingName; }

// --- records ---

void SerialPort::cancelRecord(XRTCallback *cb) {
    // A null record is ignored, so closeNow and arm may pass whatever a slot holds.
    if (!cb) return;
    // pCancelData names the port that armed the record; only the slot that still holds it is
    // cleared.
    auto *port = static_cast<SerialPort *>(cb->pCancelData);
    if (port) {
        if (port->readable_ == cb) port->readable_ = nullptr;
        if (port->writeable_ == cb) port->writeable_ = nullptr;
    }
    // Clearing pfnCancel marks the record as no longer armed, which is how a caller can tell that
    // it ran or was cancelled.
    cb->pfnCancel = nullptr;
    cb->pCancelData = nullptr;
}

// Arming a different record cancels the one already waiting in this direction; passing null only
// disarms.
void SerialPort::arm(Direction direction, XRTCallback *cb) {
    XRTCallback *&mine = slot(direction);
    if (mine && mine != cb) cancelRecord(mine);
    if (!cb) return;
    // A record waits in one place at a time: arming it anew moves it here.
    if (cb->pfnCancel && cb->pfnCancel != &SerialPort::cancelRecord) cb->pfnCancel(cb);
    // A record armed on any serial port, this one included, leaves that port's slot first. Moving
    // a record from Readable to Writeable therefore leaves only one slot pointing at it.
    if (cb->pfnCancel == &SerialPort::cancelRecord) cancelRecord(cb);
    cb->pfnCancel = &SerialPort::cancelRecord;
    cb->pCancelData = this;
    mine = cb;
}

// At most one loop task per direction is queued: the posted flag drops repeated posts until the
// task has run.
void SerialPort::post(Direction direction) {
    if (!slot(direction) || posted(direction)) return;
    posted(direction) = true;
    std::weak_ptr<bool> alive = alive_;
    // The notification runs later from the loop, never inside the read, write or dispatch call
    // that caused it.
    platform_.loop().post([this, alive, direction] {
        if (alive.expired()) return;
        // The flag is cleared before fire, so a callback that re-arms can be posted again.
        posted(direction) = false;
        fire(direction);
    });
}

void SerialPort::fire(Direction direction) {
    XRTCallback *cb = slot(direction);
    // The slot may have been emptied by cancel or close after the task was queued.
    if (!cb) return; // cancelled meanwhile
    // Records are one-shot: the record is disarmed before its callback runs, so the callback may
    // arm it again.
    cancelRecord(cb);
    // A finished Readable ends the trigger wait, so the next Readable counts bytes and starts its
    // timer afresh.
    if (direction == Direction::Read) {
        if (triggerTimer_) platform_.loop().cancelTimer(*triggerTimer_);
        triggerTimer_.reset();
        triggerExpired_ = false;
    }
    CallScope scope(platform_, owner_);
    if (cb->pfnNotify) cb->pfnNotify(cb->pNotifyData);
}

// --- opening and closing ---

int32_t SerialPort::openLine(const std::string &name) {
    // Without a table, every name answers XRT_PORT_ENOSUCHPORT.
    SerialLines *table = SerialLines::of(platform_);
    std::shared_ptr<Line> found = table ? table->find(name) : nullptr;
    if (!found) return XRT_PORT_ENOSUCHPORT;
    // The port enters Pending even when the open can finish now; progressPending moves it to Open.
    line = found;
    pendingName_ = name;
    state = State::Pending;
    return progressPending();
}

// Takes a pending open as far as it can go now.
int32_t SerialPort::progressPending() {
    // The claim is taken once and kept across later calls to progressPending.
    if (!holdsLine_) {
        // Dispatch posts Writeable once the other port gives the line up, so the device can call
        // Open again.
        if (line->claimed()) return XRT_PORT_WAIT; // another port has the line: wait until it closes
        line->setClaimed(true);
        holdsLine_ = true;
    }
    // The descriptor is set up only once per open, so repeated calls during a pending open do not
    // flush again.
    if (fd_ < 0) {
        if (line->isPty()) {
            // The table owns the pseudo-terminal's device end; with ownsFd_ false, closeNow leaves
            // that descriptor open.
            fd_ = line->ptyMaster();
            ownsFd_ = false;
            // What arrived while the port was closed is not this connection's: drop it. The
            // incoming line keeps it: the partner's greeting is what establishes the connection.
            if (!incoming()) ::tcflush(fd_, TCIFLUSH);
        } else {
            // A real device is opened anew on each open: non-blocking, without becoming the
            // controlling terminal, and closed across exec.
            fd_ = ::open(line->devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0) {
                // closeNow releases the claim and returns the port to Closed, so a failed open
                // leaves nothing held.
                lastError_ = XRT_PORT_EDEVICE;
                closeNow();
                return XRT_PORT_EDEVICE;
            }
            ownsFd_ = true;
            ::tcflush(fd_, TCIFLUSH);
        }
        // config_ holds the last configuration accepted through ioctl (115200 8N1 without flow
        // control until then), so a setting made before Open takes effect here.
        applyConfig(fd_, config_);
        // Starts the answer-wait clock that awaitingInput measures from.
        noteActivity();
    }
    if (incoming()) {
        // The incoming connection is there once the partner has opened its end and greeted.
        pollfd p{fd_, POLLIN, 0};
        // A zero-timeout poll only looks for queued bytes. Without them the port stays Pending and
        // keeps both the claim and the descriptor.
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return XRT_PORT_WAIT;
    }
    // State and flags are reset on every open, so nothing carries over from an earlier failed
    // connection.
    state = State::Open;
    failed_ = false;
    requestOut_ = false;
    noteActivity();
    return XRT_SUCCESS;
}

// Each step can be repeated, so close, the destructor and a failed open can all call this.
void SerialPort::closeNow() {
    if (readable_) cancelRecord(readable_);
    if (writeable_) cancelRecord(writeable_);
    if (triggerTimer_) platform_.loop().cancelTimer(*triggerTimer_);
    triggerTimer_.reset();
    triggerExpired_ = false;
    // Only a descriptor this port opened is closed; a pseudo-terminal's device end stays with the
    // table.
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
    // The claim is released only when this port took it, so a port that was waiting on a busy line
    // does not free another port's claim.
    if (line && holdsLine_) line->setClaimed(false);
    holdsLine_ = false;
    fd_ = -1;
    ownsFd_ = false;
    line.reset();
    pendingName_.clear();
    state = State::Closed;
    failed_ = false;
    requestOut_ = false;
}

void SerialPort::fail() {
    // The host device failed or went away: tell whoever waits, once; from then on every read and
    // write answers the error and nothing is waited on.
    failed_ = true;
    // Both directions are posted; post ignores a direction that has no armed record.
    lastError_ = XRT_PORT_EDEVICE;
    post(Direction::Read);
    post(Direction::Write);
}

// Open resumes a pending open, confirms an open one or starts a new one. Inside the first two
// cases, a null name or the same name counts as "the current line".
int32_t SerialPort::open(IPort *p, const char *name) {
    SerialPort *s = self(p);
    if (s->state == State::Pending) {
        if (name && name != s->pendingName_) return XRT_PORT_EINUSE;
        return s->progressPending();
    }
    if (s->state == State::Open)
        return name && name != s->pendingName_ ? int32_t{XRT_PORT_EINUSE} : int32_t{XRT_SUCCESS};
    // A closed port has nothing to resume, so it needs a name.
    if (!name) return XRT_EBADPARM;
    return s->openLine(name);
}

int32_t SerialPort::close(IPort *p) {
    SerialPort *s = self(p);
    // A second Close, or a Close before any Open, answers XRT_PORT_ENOTOPEN.
    if (s->state == State::Closed) return XRT_PORT_ENOTOPEN;
    s->closeNow();
    return XRT_SUCCESS;
}

// --- data ---

bool SerialPort::transferAllowed(const void *buffer, int32_t size) {
    // The checks run in this order, so a closed port reports XRT_PORT_ENOTOPEN even for bad
    // arguments.
    if (state != State::Open) {
        lastError_ = XRT_PORT_ENOTOPEN;
        return false;
    }
    if (failed_) {
        lastError_ = XRT_PORT_EDEVICE;
        return false;
    }
    if (!buffer || size < 0) {
        lastError_ = XRT_EBADPARM;
        return false;
    }
    return true;
}

int32_t SerialPort::read(IPort *p, char *buffer, int32_t size) {
    SerialPort *s = self(p);
    if (!s->transferAllowed(buffer, size)) return XRT_PORT_ERROR;
    // A zero-size request answers 0 without a system call.
    if (size == 0) return 0;
    ssize_t n = ::read(s->fd_, buffer, static_cast<size_t>(size));
    if (n > 0) {
        s->noteActivity();
        // Any received byte counts as the answer to an outstanding request.
        s->requestOut_ = false;
        return static_cast<int32_t>(n);
    }
    // 0 means "nothing yet". A zero-byte read and any other error reach fail(), except EIO on a
    // pseudo-terminal.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // A pseudo-terminal with nobody on the other end reads as a quiet line; a real device that
    // fails or ends has gone away.
    if (s->line->isPty() && n < 0 && errno == EIO) return 0;
    s->fail();
    return XRT_PORT_ERROR;
}

int32_t SerialPort::write(IPort *p, const char *buffer, int32_t count) {
    SerialPort *s = self(p);
    if (!s->transferAllowed(buffer, count)) return XRT_PORT_ERROR;
    if (count == 0) return 0;
    size_t length = static_cast<size_t>(count);
    // writeChunk caps each write. With writeChunk 1024, a 4096-byte request writes at most 1024
    // bytes and returns the count written.
    if (s->triggers_.writeChunk > 0 && length > s->triggers_.writeChunk) length = s->triggers_.writeChunk;
    ssize_t n = ::write(s->fd_, buffer, length);
    // Without a reader, a pseudo-terminal fills and then answers EAGAIN. Flushing and reporting
    // the whole length keeps the device from waiting forever.
    if (n < 0 && errno == EAGAIN && s->line->isPty() && !s->line->peerAttached()) {
        // Nobody on the other end: the bytes go out on an unconnected line and are lost.
        ::tcflush(s->fd_, TCOFLUSH);
        n = static_cast<ssize_t>(length);
    }
    if (n >= 0) {
        s->noteActivity();
        // Marks a request as outstanding, so the watcher polls for the answer and awaitingInput
        // keeps the device clock on wall time.
        s->requestOut_ = true;
        return static_cast<int32_t>(n);
    }
    if (errno == EAGAIN || errno == EINTR) return XRT_PORT_WAIT;
    s->fail();
    return XRT_PORT_ERROR;
}

void SerialPort::readable(IPort *p, XRTCallback *cb) { self(p)->arm(Direction::Read, cb); }

void SerialPort::writeable(IPort *p, XRTCallback *cb) { self(p)->arm(Direction::Write, cb); }

int32_t SerialPort::getLastError(IPort *p) { return self(p)->lastError_; }

int32_t SerialPort::ioctl(IPort *p, uint32_t code, void *record) {
    SerialPort *s = self(p);
    // A null record is refused for every code.
    if (!record) return XRT_EBADPARM;
    if (code == XRT_PORT_IOCTL_CONFIG) {
        XRTPortConfig config;
        std::memcpy(&config, record, sizeof config);
        // A refused configuration leaves both config_ and the terminal as they were.
        if (!validConfig(config)) return XRT_EBADPARM;
        s->config_ = config;
        // On a closed port the configuration is only stored, and the next open applies it.
        if (s->fd_ >= 0 && !applyConfig(s->fd_, config)) return XRT_PORT_EDEVICE;
        return XRT_SUCCESS;
    }
    if (code == XRT_PORT_IOCTL_TRIGGERS) {
        // Triggers are copied without checks: readBytes 0 or 1 turns the read trigger off, and
        // writeChunk 0 turns the write cap off.
        std::memcpy(&s->triggers_, record, sizeof s->triggers_);
        return XRT_SUCCESS;
    }
    return XRT_EBADPARM;
}

// With read triggers, Readable waits for `readBytes` or for `readTimeoutMs` after data came.
bool SerialPort::readTriggerMet() {
    // After the timer has expired, the trigger counts as met until fire resets triggerExpired_.
    if (triggers_.readBytes <= 1 || triggerExpired_) return true;
    int available = 0;
    // If the queued byte count cannot be read, the trigger counts as met, so the reader is not
    // left waiting.
    if (::ioctl(fd_, FIONREAD, &available) != 0) return true;
    if (available <= 0) return false;
    // With readBytes 16 and 7 bytes queued, the trigger is not met and the timer below starts.
    if (static_cast<uint32_t>(available) >= triggers_.readBytes) return true;
    // The timer starts when the first data arrives and is not restarted by later bytes, so 200 ms
    // after the first byte Readable runs with whatever has come.
    if (!triggerTimer_) {
        std::weak_ptr<bool> alive = alive_;
        triggerTimer_ = platform_.loop().addTimer(triggers_.readTimeoutMs, [this, alive] {
            if (alive.expired()) return;
            triggerTimer_.reset();
            triggerExpired_ = true;
            post(Direction::Read);
        });
    }
    return false;
}

// --- the loop's side ---

void PortWatcher::descriptors(std::vector<pollfd> &out) {
    SerialPort &s = port_;
    // A closed or failed port offers no descriptor, so the loop does not poll it.
    if (s.fd_ < 0 || s.failed_) return;
    if (s.line->isPty() && !s.line->peerAttached()) return; // nothing can come; and no hang-up spin
    short events = 0;
    if (s.state == SerialPort::State::Pending) {
        // Only an incoming pending open has anything to look for: the partner's greeting.
        if (s.writeable_ && !s.writePosted_) events |= POLLIN; // the incoming greeting
    } else if (s.state == SerialPort::State::Open) {
        // POLLIN also while a request is out, to notice the answer even if nobody waits to read it.
        if ((s.readable_ && !s.readPosted_ && !s.triggerTimer_) || s.requestOut_) events |= POLLIN;
        if (s.writeable_ && !s.writePosted_) events |= POLLOUT;
    }
    // With no events requested, the port is left out of this poll round.
    if (events) out.push_back(pollfd{s.fd_, events, 0});
}

bool PortWatcher::dispatch(std::span<const pollfd> results) {
    SerialPort &s = port_;
    using Dir = SerialPort::Direction;
    if (s.state == SerialPort::State::Pending) {
        // A pending open with no Writeable record has no one to tell.
        if (!s.writeable_) return false;
        // lineFree means the other port has released the claim; posting Writeable lets the device
        // call Open again and take it.
        const bool lineFree = !s.holdsLine_ && !s.line->claimed();
        const bool greeted = !results.empty() && (results[0].revents & POLLIN);
        if (lineFree || greeted) {
            s.post(Dir::Write);
            return true;
        }
        return false;
    }
    if (s.state != SerialPort::State::Open || s.failed_) return false;
    bool posted = false;
    // Runs even when the descriptor was not polled, because POLLIN is dropped while the trigger
    // timer runs.
    if (s.readable_ && s.triggerTimer_ && s.readTriggerMet()) {
        s.post(Dir::Read);
        posted = true;
    }
    // Empty results mean the port offered no descriptor in this round.
    if (results.empty()) return posted;
    const short revents = results[0].revents;
    // A pseudo-terminal's device end reports hang-up whenever the partner closes its end, so only
    // a real device treats POLLHUP as gone.
    if ((revents & (POLLERR | POLLNVAL)) || (!s.line->isPty() && (revents & POLLHUP))) {
        s.fail();
        return true;
    }
    // POLLIN with the trigger still unmet posts nothing; the timer or a later byte posts instead.
    if (revents & POLLIN) {
        s.noteActivity();
        s.requestOut_ = false;
        if (s.readTriggerMet()) {
            s.post(Dir::Read);
            posted = true;
        }
    }
    if (revents & POLLOUT) {
        s.post(Dir::Write);
        posted = true;
    }
    return posted;
}

// Answers whether the loop should keep the device clock on wall time for this port.
bool PortWatcher::awaitingInput() const {
    const SerialPort &s = port_;
    if (s.failed_ || !s.line) return false;
    SerialLines *table = SerialLines::of(s.platform_);
    // Without a table, 2000 ms is used, the same default LineConfig has.
    const uint32_t answerWait = table ? table->answerWaitMs() : 2000;
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.lastActivity_);
    // With an answer wait of 50 ms and 60 ms of silence, this answers false and virtual time may
    // jump.
    if (quiet.count() >= answerWait) return false;
    if (s.state == SerialPort::State::Pending) {
        // An incoming connection comes from a partner working in wall time, if one is there.
        return s.writeable_ && s.fd_ >= 0 && table && table->anyPeerAttached();
    }
    if (s.state != SerialPort::State::Open) return false;
    // A pseudo-terminal with nobody on the other end cannot answer, so waiting on it does not hold
    // the clock.
    if (s.line->isPty() && !s.line->peerAttached()) return false;
    // The port waits on someone if a record is armed or a request is still outstanding.
    return s.readable_ || s.writeable_ || s.requestOut_;
}

} // namespace moss::serial
