// The device's serial lines: which port names exist and what host terminal device stands behind
// each (serial-format.md). A line is either a pseudo-terminal pair made for the run, whose device
// end the simulator holds and whose other end a partner program opens by path, or a real terminal
// device (a USB serial adapter, say) that a port opens and closes as the device's code does.
//
// One table serves one platform: whoever boots the device (mossim, a test) makes it and keeps it
// while the device runs; ports created by class ID find it through SerialLines::of(platform). With
// no table every port name is unknown.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moss {
class Platform;
}

namespace moss::serial {

// One entry of the configuration file.
struct LineEntry {
    enum class Kind { Pty, Device };
    std::string name;
    Kind kind = Kind::Pty;
    std::filesystem::path device; // Kind::Device
};

struct LineConfig {
    std::vector<LineEntry> lines;
    // How long a partner may stay silent while the device waits for it before the device clock
    // stops following the wall clock (milliseconds of wall time).
    uint32_t answerWaitMs = 2000;
};

// Parses the configuration text. nullopt with "line N: reason" in `error` on a malformed line.
std::optional<LineConfig> parseLineConfig(const std::string &text, std::string &error);
// The configuration used when no file is given: "PORT1" and "Inc" on pseudo-terminals.
LineConfig defaultLineConfig();

using Clock = std::chrono::steady_clock;

// One line. Shared by the table and the ports using it, so a port outliving the table stays safe.
class Line {
public:
    Line(LineEntry entry, int ptyMaster, std::string partnerPath);
    ~Line();
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    const std::string &name() const { return entry_.name; }
    bool isPty() const { return entry_.kind == LineEntry::Kind::Pty; }
    const std::filesystem::path &devicePath() const { return entry_.device; }
    // The path a partner opens: the pseudo-terminal's other end, or the real device.
    const std::string &partnerPath() const { return partnerPath_; }
    // The pseudo-terminal's device end (held for the table's life); -1 for a real device.
    int ptyMaster() const { return master_; }

    // True when someone holds the pseudo-terminal's other end open. A real device cannot tell and
    // answers true.
    bool peerAttached() const;

    // One port at a time may have the line open.
    bool claimed() const { return claimed_; }
    void setClaimed(bool claimed) { claimed_ = claimed; }

private:
    LineEntry entry_;
    int master_;
    std::string partnerPath_;
    bool claimed_ = false;
};

class SerialLines {
public:
    // Makes the lines (pseudo-terminals are created now) and serves them to `platform`'s ports.
    // Null with a reason when a line cannot be made: a device that does not exist or is not a
    // terminal, no pseudo-terminal available.
    static std::unique_ptr<SerialLines> open(Platform &platform, const LineConfig &config, std::string &error);
    ~SerialLines();
    SerialLines(const SerialLines &) = delete;
    SerialLines &operator=(const SerialLines &) = delete;

    // The table serving `platform`, or null.
    static SerialLines *of(const Platform &platform);

    std::shared_ptr<Line> find(const std::string &name) const;
    const std::vector<std::shared_ptr<Line>> &lines() const { return lines_; }
    uint32_t answerWaitMs() const { return answerWaitMs_; }
    // True when a partner holds any pseudo-terminal line (it may still open another one).
    bool anyPeerAttached() const;

private:
    SerialLines(Platform &platform, uint32_t answerWaitMs) : platform_(platform), answerWaitMs_(answerWaitMs) {}
    Platform &platform_;
    uint32_t answerWaitMs_;
    std::vector<std::shared_ptr<Line>> lines_;
};

} // namespace moss::serial
