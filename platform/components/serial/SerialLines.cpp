// The device's serial lines (see SerialLines.h and serial-format.md).
#include "SerialLines.h"

#include "core/NumberText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace moss::serial {

namespace {

// Guards `registry()`, because tables are opened, closed and looked up from different threads.
std::mutex registryLock;
// Maps each platform to its one open line table. A later `open` for the same platform replaces the
// entry.
std::map<const Platform *, SerialLines *> &registry() {
    static std::map<const Platform *, SerialLines *> tables;
    return tables;
}

bool validName(const std::string &name) {
    // Every character must be printable ASCII other than space. A space, a control character, DEL
    // or any byte above '~' makes the name invalid.
    if (name.empty() || name.size() > 31) return false;
    for (char c : name)
        if (c <= ' ' || c > '~') return false;
    return true;
}

} // namespace

std::optional<LineConfig> parseLineConfig(const std::string &text, std::string &error) {
    LineConfig config;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    auto bad = [&](const std::string &why) {
        error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    // Blank or comment-only lines still advance the line number, so the line in an error message
    // matches the text.
    while (std::getline(in, raw)) {
        ++number;
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        if (w[0] == "option") {
            // `answer-wait` is the only option accepted.
            if (w.size() != 3 || w[1] != "answer-wait") return bad("expected 'option answer-wait MS'");
            // Limited to one hour, 3600 × 1000 ms.
            auto ms = parseUnsigned(w[2], 3600u * 1000u);
            if (!ms) return bad("answer-wait needs milliseconds, not '" + w[2] + "'");
            config.answerWaitMs = static_cast<uint32_t>(*ms);
            continue;
        }
        if (!validName(w[0])) return bad("'" + w[0] + "' is not a port name (1 to 31 printable characters)");
        // A name that appears twice is an error; the second entry does not replace the first.
        for (const auto &line : config.lines)
            if (line.name == w[0]) return bad("port " + w[0] + " is configured twice");
        LineEntry entry;
        entry.name = w[0];
        if (w.size() == 2 && w[1] == "pty") {
            entry.kind = LineEntry::Kind::Pty;
        } else if (w.size() == 3 && w[1] == "device") {
            entry.kind = LineEntry::Kind::Device;
            entry.device = w[2];
        } else {
            return bad("expected 'NAME pty' or 'NAME device PATH'");
        }
        config.lines.push_back(std::move(entry));
    }
    // Empty text gives a table with no lines and the default wait.
    return config;
}

// Two pseudo-terminal lines, named "PORT1" and "Inc".
LineConfig defaultLineConfig() {
    LineConfig config;
    config.lines.push_back({"PORT1", LineEntry::Kind::Pty, {}});
    config.lines.push_back({"Inc", LineEntry::Kind::Pty, {}});
    return config;
}

Line::Line(LineEntry entry, int ptyMaster, std::string partnerPath)
    : entry_(std::move(entry)), master_(ptyMaster), partnerPath_(std::move(partnerPath)) {}

Line::~Line() {
    if (master_ >= 0) ::close(master_);
}

// A line opened on a device has no master descriptor and always counts as attached. For a
// pseudo-terminal, a zero-wait poll reporting a hang-up or an error means nobody has the other end
// open, and a failing poll counts as not attached.
bool Line::peerAttached() const {
    if (master_ < 0) return true;
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, 0) < 0) return false;
    return (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

std::unique_ptr<SerialLines> SerialLines::open(Platform &platform, const LineConfig &config, std::string &error) {
    // The table is owned by the `unique_ptr` from the start, so an early return closes every
    // master already opened.
    std::unique_ptr<SerialLines> table(new SerialLines(platform, config.answerWaitMs));
    for (const LineEntry &entry : config.lines) {
        if (entry.kind == LineEntry::Kind::Device) {
            // Checked now, so a wrong path is one clear message instead of a port that never opens.
            int fd = ::open(entry.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                error = "serial port " + entry.name + ": cannot open " + entry.device.string() + ": " +
                        std::strerror(errno);
                return nullptr;
            }
            // The descriptor was opened only for the check. The line keeps the path and no
            // descriptor, which `-1` marks below.
            const bool terminal = ::isatty(fd);
            ::close(fd);
            if (!terminal) {
                error = "serial port " + entry.name + ": " + entry.device.string() + " is not a terminal device";
                return nullptr;
            }
            table->lines_.push_back(std::make_shared<Line>(entry, -1, entry.device.string()));
            continue;
        }
        // Allocate, grant and unlock must all succeed before the slave name can be used.
        int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            error = "serial port " + entry.name + ": no pseudo-terminal: " + std::strerror(errno);
            if (master >= 0) ::close(master);
            return nullptr;
        }
        // Zero-filled, so the name is terminated even if `ptsname_r` fails.
        char name[128] = {};
        if (::ptsname_r(master, name, sizeof name) != 0) {
            error = "serial port " + entry.name + ": no pseudo-terminal name: " + std::strerror(errno);
            ::close(master);
            return nullptr;
        }
        // A pseudo-terminal whose other end was never opened does not report a hang-up; opening and
        // closing it once makes "nobody on the other end" visible until a partner opens it.
        if (int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC); slave >= 0) ::close(slave);
        // The device end: raw bytes, never blocking the loop.
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        // If the settings cannot be read, the line is kept in its default mode.
        termios t{};
        if (::tcgetattr(master, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(master, TCSANOW, &t);
        }
        // The master is kept for the device side, and the slave path is what a partner opens.
        table->lines_.push_back(std::make_shared<Line>(entry, master, name));
    }
    // The table is registered only after every line opened, so a failed `open` leaves any earlier
    // table in place.
    std::lock_guard lock(registryLock);
    registry()[&platform] = table.get();
    return table;
}

SerialLines::~SerialLines() {
    std::lock_guard lock(registryLock);
    auto it = registry().find(&platform_);
    // Erases the entry only if it still points at this table, so destroying a table that failed to
    // open, or one already replaced, does not remove another table.
    if (it != registry().end() && it->second == this) registry().erase(it);
}

// The pointer is not kept alive by the registry; it is valid only while its owner holds the table.
SerialLines *SerialLines::of(const Platform &platform) {
    std::lock_guard lock(registryLock);
    auto it = registry().find(&platform);
    return it == registry().end() ? nullptr : it->second;
}

// Linear search by exact name; an unknown name gives null. Each caller shares the `Line`, so it
// stays alive with its user.
std::shared_ptr<Line> SerialLines::find(const std::string &name) const {
    for (const auto &line : lines_)
        if (line->name() == name) return line;
    return nullptr;
}

// Only pseudo-terminal lines are checked. Device lines, which always report attached, are left
// out.
bool SerialLines::anyPeerAttached() const {
    for (const auto &line : lines_)
        if (line->isPty() && line->peerAttached()) return true;
    return false;
}

} // namespace moss::serial
