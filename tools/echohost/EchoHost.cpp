// echohost: the partner program of the serial I/O suite. It sits on the other end of a serial line
// (a real cable to a device, or the pseudo-terminal the simulator made for a port) and answers
// the suite's wire protocol (echohost-protocol.md):
//   "\r\nSIO:CONFIG:[FLOW_HARDWARE:|FLOW_SOFTWARE:][38400:|115200:]\r\n"
//        -> "SIO:CONFIG:<same words>OK\r\n", then switches its side of the line to that setting
//   "SIO:OPENINCOMING:<n>:\r\n"
//        -> opens the incoming line and greets on it ("AT$INCOMING:<n>\r\n"), then
//           "SIO:OPENINCOMING:<n>:OK\r\n" (":FAIL" without an incoming line)
//   "SIO:ECHO:...ENDE\r\n" -> the same line back, unchanged
// and, while nobody talks to it, announces itself with "AT$ECHOHOST\r\n" so that the device's
// port detection finds it (never within 5 s of the last line the device sent).
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A line reaching this many bytes is discarded up to its next CR or LF and gets no answer.
constexpr size_t kMaxLine = 10240; // longer lines are dropped, as the device's buffers would
// The limit covers a whole writeAll call, not each attempt.
constexpr int kWriteTimeoutMs = 5000;
// Once the device has spoken, the partner keeps quiet for this long after the last line it got:
// an announcement in the middle of an exchange would land among the device's answers.
constexpr auto kSessionQuiet = std::chrono::seconds(5);

const char kUsage[] =
    "usage: echohost [options] DEVICE\n"
    "\n"
    "The partner program of the serial I/O suite (elkseriotests): it answers the suite's wire\n"
    "protocol on DEVICE, a terminal device, until the line closes or it is stopped.\n"
    "\n"
    "  --incoming PATH     the line to open when the device asks for an incoming connection\n"
    "  --speed BAUD        line speed to start with (default 115200)\n"
    "  --announce-ms MS    announce \"AT$ECHOHOST\" after MS of silence, but never within 5 s of\n"
    "                      the device's last line (default 1000; 0: never)\n"
    "  --verbose           log every line received and sent on stderr\n"
    "  --misbehave MODE    answer wrongly, to test the device's error handling:\n"
    "                      short-echo (echo one byte short), ignore-config (never accept a\n"
    "                      configuration or an incoming request), garbage (answer every line with noise and an\n"
    "                      over-long line), die-after-echo:N (exit after N echoes)\n"
    "  --help              this text\n"
    "\n"
    "On the simulator: `mossim run elkseriotests -ra` starts echohost by itself on the\n"
    "pseudo-terminal of PORT1 (and of the incoming line) and stops it at the end; --no-partner\n"
    "leaves it out, and mossim prints the pseudo-terminal paths so it can be started by hand:\n"
    "    echohost --verbose --incoming /dev/pts/8 /dev/pts/7\n"
    "\n"
    "Against a real device over a serial cable: connect the device's port to this computer (a\n"
    "USB serial adapter appears as /dev/ttyUSB0, a built-in port as /dev/ttyS0; you need read\n"
    "and write access, usually membership of the 'dialout' group) and run\n"
    "    echohost --verbose /dev/ttyUSB0\n"
    "before starting the suite on the device. The line starts at 115200 baud, 8 data bits,\n"
    "1 stop bit, no flow control, and follows the device's configuration commands. To run the\n"
    "simulator against a partner on another computer, map a port name to the local serial\n"
    "device in the simulator's serial configuration (mossim run --serial-config FILE, see\n"
    "platform/components/serial/serial-format.md) and start echohost on the other computer.\n";

// Filled from the command line by main; the EchoHost keeps its own copy.
struct Options {
    std::string device;
    std::string incoming;
    unsigned speed = 115200;
    int announceMs = 1000;
    bool verbose = false;
    std::string misbehave;
    // -1 means never stop; set only by the die-after-echo mode.
    int dieAfterEchoes = -1;
};

// A copy of Options::verbose that logLine, a free function, can read.
bool verbose = false;

void logLine(const char *what, const std::string &text)
{
    if (!verbose) return;
    std::string shown;
    for (unsigned char c : text) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        } else
            shown += static_cast<char>(c);
    }
    // Long texts are cut to their first 100 shown characters, followed by the raw byte count; a
    // 300-byte line is shown as 100 characters and "... (300 bytes)".
    if (shown.size() > 120) shown = shown.substr(0, 100) + "... (" + std::to_string(text.size()) + " bytes)";
    std::fprintf(stderr, "echohost: %s %s\n", what, shown.c_str());
}

// Only these six rates are accepted; main uses the nullopt case to reject --speed, and configure
// keeps the current speed on it.
std::optional<speed_t> speedCode(unsigned baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return std::nullopt;
    }
}

// Raw bytes at `baud` with the given flow control (0 none, 1 hardware, 2 software).
bool configure(int fd, unsigned baud, int flow)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    auto code = speedCode(baud);
    if (code) {
        ::cfsetispeed(&t, *code);
        ::cfsetospeed(&t, *code);
    }
    // CLOCAL ignores the modem status lines and CREAD enables the receiver; both flow controls are
    // cleared first so a switch from one to the other drops the old one.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (flow == 1) t.c_cflag |= CRTSCTS;
    if (flow == 2) t.c_iflag |= IXON; // honour the device's XOFF; echo packets never carry one
    // With VMIN and VTIME both zero, read returns at once with whatever is waiting, which the poll
    // loop relies on.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

int openLine(const std::string &path)
{
    // O_NOCTTY keeps the line from becoming the controlling terminal, and O_NONBLOCK lets open and
    // later reads and writes return instead of waiting.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!::isatty(fd)) {
        ::close(fd);
        // Set so that callers reporting strerror(errno) say the path is not a terminal.
        errno = ENOTTY;
        return -1;
    }
    return fd;
}

// Writes everything (the line is non-blocking); false when the line fails or stays full.
bool writeAll(int fd, const std::string &data)
{
    size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // EAGAIN and EINTR, like a zero-byte write, are retried after waiting up to 50 ms for
        // room, until the deadline passes.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (Clock::now() > deadline) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
    return true;
}

// Reads the main line byte by byte, assembles lines, and answers each through answer;
// announcements go out between polls. The main line is opened and closed by main, and the incoming
// line is opened here on the first request.
class EchoHost {
  public:
    EchoHost(Options options, int fd) : o_(std::move(options)), fd_(fd)
    {
    }

    int run()
    {
        // The main line starts at the chosen speed without flow control; a failure here is not
        // reported.
        configure(fd_, o_.speed, 0);
        // Starting an hour in the past lets the first announcement go out at once, for any
        // --announce-ms below an hour.
        lastHeard_ = Clock::now() - std::chrono::hours(1);
        lastAnnounce_ = lastHeard_;
        for (;;) {
            announceIfIdle();
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms timeout bounds how late an announcement can be while nothing arrives.
            int n = ::poll(&p, 1, 50);
            if (n < 0 && errno != EINTR) return fail("poll failed");
            if (n <= 0) continue;
            // Only POLLERR and POLLNVAL stop the run here; other events go on to read.
            if (p.revents & (POLLERR | POLLNVAL)) return fail("the line failed");
            char buffer[4096];
            ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // End of input and any read error other than EAGAIN and EINTR both end the run with
            // status 0, reported as a closed line.
            if (got <= 0) {
                if (o_.verbose) std::fprintf(stderr, "echohost: the line closed\n");
                return 0;
            }
            // Any bytes count as heard, even without a line end; lastLine_ moves only when a whole
            // line is answered.
            lastHeard_ = Clock::now();
            for (ssize_t i = 0; i < got; ++i) {
                // take fails only in the die-after-echo mode, which ends the run with status 3.
                if (!take(buffer[i])) return 3;
            }
        }
    }

  private:
    int fail(const char *why)
    {
        std::fprintf(stderr, "echohost: %s: %s\n", why, std::strerror(errno));
        return 1;
    }

    void announceIfIdle()
    {
        if (o_.announceMs <= 0) return;
        const auto now = Clock::now();
        const auto quiet = std::chrono::milliseconds(o_.announceMs);
        if (now - lastHeard_ < quiet || now - lastAnnounce_ < quiet) return;
        if (spokenTo_ && now - lastLine_ < kSessionQuiet) return;
        // Advanced before the write, so a failed announcement is not retried until another
        // interval has passed.
        lastAnnounce_ = now;
        // Nobody may be reading: never wait for room.
        static const char kHello[] = "AT$ECHOHOST\r\n";
        // One write with no waiting; a full or unread line just loses the announcement.
        if (::write(fd_, kHello, sizeof kHello - 1) > 0) logLine("announced", kHello);
    }

    // One byte from the line; false to stop (deliberate death).
    bool take(char c)
    {
        // Either CR or LF ends a line; the second byte of a CR LF pair meets an empty buffer and
        // is skipped below.
        if (c == '\r' || c == '\n') {
            // The end of an over-long line only ends dropping; the line gets no answer.
            if (dropping_) {
                dropping_ = false;
                line_.clear();
                return true;
            }
            if (line_.empty()) return true;
            std::string line;
            // The swap hands the text over and leaves line_ empty for the next bytes.
            line.swap(line_);
            return answer(line);
        }
        if (dropping_) return true;
        // A line of exactly 10240 bytes is still answered; the 10241st byte before a line end
        // discards it.
        if (line_.size() >= kMaxLine) {
            logLine("dropped an over-long line starting", line_.substr(0, 40));
            dropping_ = true;
            line_.clear();
            return true;
        }
        line_.push_back(c);
        return true;
    }

    // A failed write is only reported; the caller goes on as if it had been sent.
    void send(const std::string &text)
    {
        logLine("sent", text);
        if (!writeAll(fd_, text))
            std::fprintf(stderr, "echohost: cannot write to the line: %s\n", std::strerror(errno));
    }

    bool answer(const std::string &line)
    {
        logLine("received", line + "\r\n");
        spokenTo_ = true;
        lastLine_ = Clock::now();
        if (o_.misbehave == "garbage") {
            send("\x01\x02 noise \xff\r\n" + std::string(kMaxLine + 100, 'g') + "\r\n");
            return true;
        }
        // Echo requests must start the line, while CONFIG and OPENINCOMING below are found
        // anywhere in it, so bytes before those prefixes are tolerated.
        if (line.rfind("SIO:ECHO:", 0) == 0) {
            std::string echo = line + "\r\n";
            // The echo ends in "ENDE\r\n", so size minus 7 is the byte before ENDE:
            // "SIO:ECHO:abcENDE\r\n" (18 bytes) loses index 11, the 'c'.
            if (o_.misbehave == "short-echo") echo.erase(echo.size() - 7, 1); // one payload byte less
            send(echo);
            ++echoes_;
            // The count includes the echo just sent; with die-after-echo:2 the second echo is sent
            // and then the run stops.
            if (o_.dieAfterEchoes >= 0 && echoes_ >= o_.dieAfterEchoes) {
                std::fprintf(stderr, "echohost: stopping after %d echoes, as asked\n", echoes_);
                return false;
            }
            return true;
        }
        if (auto at = line.find("SIO:CONFIG:"); at != std::string::npos) {
            if (o_.misbehave == "ignore-config") return true;
            // Everything after the prefix, which is echoed back verbatim with OK appended.
            const std::string words = line.substr(at + 11);
            int flow = 0;
            unsigned baud = 115200;
            if (words.find("FLOW_HARDWARE:") != std::string::npos) flow = 1;
            // Checked second, so a line with both flow words gets software flow control.
            if (words.find("FLOW_SOFTWARE:") != std::string::npos) flow = 2;
            // Any speed word other than "38400:" leaves the line at 115200.
            if (words.find("38400:") != std::string::npos) baud = 38400;
            send("SIO:CONFIG:" + words + "OK\r\n");
            ::tcdrain(fd_);
            configure(fd_, baud, flow);
            if (o_.verbose) std::fprintf(stderr, "echohost: line now %u baud, flow %d\n", baud, flow);
            return true;
        }
        if (auto at = line.find("SIO:OPENINCOMING:"); at != std::string::npos) {
            if (o_.misbehave == "ignore-config") return true;
            // The request number is the text after the prefix up to its first colon, or the rest
            // of the line without one.
            std::string number = line.substr(at + 17);
            if (auto colon = number.find(':'); colon != std::string::npos) number.erase(colon);
            if (o_.incoming.empty()) {
                send("SIO:OPENINCOMING:" + number + ":FAIL\r\n");
                return true;
            }
            // Opened and greeted only on the first request; later requests reuse the line and are
            // answered OK without another greeting.
            if (incomingFd_ < 0) {
                incomingFd_ = openLine(o_.incoming);
                if (incomingFd_ < 0) {
                    std::fprintf(stderr, "echohost: cannot open the incoming line %s: %s\n", o_.incoming.c_str(),
                                 std::strerror(errno));
                    send("SIO:OPENINCOMING:" + number + ":FAIL\r\n");
                    return true;
                }
                // The incoming line always runs at 115200 without flow control, whatever the main
                // line is set to.
                configure(incomingFd_, 115200, 0);
                const std::string hello = "AT$INCOMING:" + number + "\r\n";
                logLine("greeted on the incoming line", hello);
                // A failed greeting is not checked; the OK is sent all the same.
                writeAll(incomingFd_, hello);
            }
            send("SIO:OPENINCOMING:" + number + ":OK\r\n");
            return true;
        }
        // Unknown lines still set spokenTo_ and lastLine_ above, so they also hold back
        // announcements.
        return true; // anything else is not for us
    }

    Options o_;
    int fd_;
    int incomingFd_ = -1;
    std::string line_;
    bool dropping_ = false;
    int echoes_ = 0;
    Clock::time_point lastHeard_;
    Clock::time_point lastAnnounce_;
    Clock::time_point lastLine_;
    bool spokenTo_ = false;
};

int usageError(const std::string &message)
{
    std::fprintf(stderr, "echohost: %s (see echohost --help)\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the option's value by advancing i past it; nullopt when the option is the last
        // argument.
        auto value = [&](const char *name) -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            (void)name;
            return std::string(argv[++i]);
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--incoming") {
            auto v = value("--incoming");
            if (!v) return usageError("--incoming needs a path");
            o.incoming = *v;
        } else if (a == "--speed") {
            auto v = value("--speed");
            // Text that is not a number parses as 0, which speedCode rejects.
            if (!v || !speedCode(static_cast<unsigned>(std::strtoul(v->c_str(), nullptr, 10))))
                return usageError("--speed needs one of 9600 19200 38400 57600 115200 230400");
            o.speed = static_cast<unsigned>(std::strtoul(v->c_str(), nullptr, 10));
        } else if (a == "--announce-ms") {
            auto v = value("--announce-ms");
            // Seven digits at most keeps atoi in range, up to 9999999 ms; 0 turns announcing off.
            if (!v || v->empty() || v->find_first_not_of("0123456789") != std::string::npos || v->size() > 7)
                return usageError("--announce-ms needs milliseconds");
            o.announceMs = std::atoi(v->c_str());
        } else if (a == "--misbehave") {
            auto v = value("--misbehave");
            if (!v) return usageError("--misbehave needs a mode");
            if (v->rfind("die-after-echo:", 0) == 0) {
                const std::string n = v->substr(15);
                if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 6)
                    return usageError("die-after-echo needs a count");
                // Up to six digits; 0 stops after the first echo, since the count is compared
                // after incrementing.
                o.dieAfterEchoes = std::atoi(n.c_str());
            } else if (*v != "short-echo" && *v != "ignore-config" && *v != "garbage") {
                return usageError("unknown --misbehave mode '" + *v + "'");
            }
            // For die-after-echo the stored mode matches none of the modes answer checks, so only
            // dieAfterEchoes acts.
            o.misbehave = *v;
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option " + a);
        } else if (o.device.empty()) {
            o.device = a;
        } else {
            return usageError("one device only");
        }
    }
    if (o.device.empty()) return usageError("no device given");
    verbose = o.verbose;
    // A write that would raise SIGPIPE then fails with an error that writeAll reports instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    int fd = openLine(o.device);
    if (fd < 0) {
        std::fprintf(stderr, "echohost: cannot open %s: %s\n", o.device.c_str(), std::strerror(errno));
        return 1;
    }
    if (o.verbose) std::fprintf(stderr, "echohost: listening on %s\n", o.device.c_str());
    EchoHost host(o, fd);
    // run returns 0 when the line closes, 1 when it fails and 3 after die-after-echo; main itself
    // uses 1 for an unopenable device and 2 for usage errors.
    int status = host.run();
    ::close(fd);
    return status;
}
