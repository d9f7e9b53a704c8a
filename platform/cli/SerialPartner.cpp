// The serial lines of a suite run and their partner program (see SerialPartner.h).
#include "cli/SerialPartner.h"

#include "cli/CommonOptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process environment, handed unchanged to the spawned partner.
extern char **environ;

namespace moss::cli {

namespace fs = std::filesystem;

namespace {

// How long the partner may take to start listening (wall time).
constexpr auto kPartnerStartLimit = std::chrono::seconds(10);

// The partner "echohost" is looked for beside this executable; when /proc/self/exe cannot be read
// the bare name goes to posix_spawn, which does not search PATH and so resolves it against the
// current folder.
fs::path partnerProgram() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("echohost") : exe.parent_path() / "echohost";
}

// True once the partner holds its end of `line` and has announced itself (data waits on it).
bool listening(const serial::Line &line) {
    // poll with a zero timeout only checks, without waiting, whether the partner's announcement is
    // readable on the master side.
    if (!line.peerAttached()) return false;
    pollfd p{line.ptyMaster(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

} // namespace

std::unique_ptr<SerialPartner> SerialPartner::start(Platform &platform, const fs::path &deliverableDir,
                                                    const SerialPartnerOptions &options, std::string &error) {
    error.clear();
    // An explicit configFile must be readable; without one, a missing serial.cfg means no serial
    // lines and returns nullptr with error left empty, which callers tell apart from a failure.
    const fs::path file = options.configFile ? *options.configFile : deliverableDir / "serial.cfg";
    std::error_code ec;
    if (!options.configFile && !fs::exists(file, ec)) return nullptr;
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the serial configuration " + file.string();
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    auto config = serial::parseLineConfig(text.str(), why);
    if (!config) {
        error = file.string() + ": " + why;
        return nullptr;
    }
    std::unique_ptr<SerialPartner> self(new SerialPartner);
    self->lines_ = serial::SerialLines::open(platform, *config, error);
    if (!self->lines_) return nullptr;

    std::shared_ptr<serial::Line> main, incoming;
    // Only pty lines count: the one named "Inc" becomes the incoming line and the first other one
    // becomes main; further pty lines are not passed to the partner.
    for (const auto &line : self->lines_->lines()) {
        if (!line->isPty()) continue;
        if (line->name() == "Inc")
            incoming = line;
        else if (!main)
            main = line;
    }
    std::string shown;
    for (const auto &line : self->lines_->lines())
        shown += (shown.empty() ? "" : ", ") + line->name() + " on " + line->partnerPath();
    if (!shown.empty()) std::fprintf(stderr, "mossim: serial lines: %s\n", shown.c_str());
    // With startPartner off or no main pty line, the lines stay open but no partner starts.
    if (!options.startPartner || !main) return self;

    const std::string program = partnerProgram().string();
    std::vector<std::string> args{program};
    // The partner announces itself well within the time the device waits for a quiet partner, so
    // port detection always hears it.
    args.push_back("--announce-ms");
    // A quarter of the device's answer wait, at least 10 ms: answerWaitMs 200 gives 50,
    // answerWaitMs 30 gives 7, raised to 10.
    args.push_back(std::to_string(std::max<uint32_t>(10, self->lines_->answerWaitMs() / 4)));
    if (incoming) {
        args.push_back("--incoming");
        args.push_back(incoming->partnerPath());
    }
    args.insert(args.end(), options.partnerArgs.begin(), options.partnerArgs.end());
    // The main line's path always comes last, after the user's arguments.
    args.push_back(main->partnerPath());
    std::vector<char *> argv;
    // argv points into the strings of args, which must outlive posix_spawn; the list ends with the
    // null pointer exec needs.
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0) {
        error = "cannot start the partner " + program + ": " + std::strerror(rc);
        return nullptr;
    }
    // Stored before waiting so that on a timeout the destructor stops the partner.
    self->partner_ = pid;
    self->program_ = program;
    const auto deadline = std::chrono::steady_clock::now() + kPartnerStartLimit;
    while (!listening(*main)) {
        int status = 0;
        // A partner that exits before listening is reaped here, and partner_ is reset so that stop
        // does not signal a reaped pid.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            self->partner_ = -1;
            error = "the partner " + program + " ended before it listened on " + main->name();
            return nullptr;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            error = "the partner " + program + " did not listen on " + main->name() + " within 10 s";
            return nullptr; // the destructor stops it
        }
        // Checks every 5 ms of wall time until the partner listens, exits or 10 s pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return self;
}

void SerialPartner::stop() {
    // Nothing to do when no partner runs or it was already reaped, so a second call, as from the
    // destructor after an explicit stop, is harmless.
    if (partner_ <= 0) return;
    ::kill(partner_, SIGTERM);
    int status = 0;
    // Blocks until the partner has ended, retrying when a signal interrupts the wait, so no zombie
    // process is left.
    while (::waitpid(partner_, &status, 0) < 0 && errno == EINTR) {
    }
    partner_ = -1;
}

std::optional<std::string> SerialPartner::endedEarly() {
    // Once an early end is recorded it is returned on every later call; without a running partner
    // and no record, nothing is reported.
    if (ended_ || partner_ <= 0) return ended_;
    int status = 0;
    // A partner still running makes this non-blocking check return nullopt.
    if (::waitpid(partner_, &status, WNOHANG) != partner_) return std::nullopt;
    partner_ = -1;
    // The message names the program's file name and how it ended, such as "signal 9" or "exit
    // status 1".
    ended_ = "the serial partner " + fs::path(program_).filename().string() + " stopped in the middle of the run (" +
             (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                  : "exit status " + std::to_string(WEXITSTATUS(status))) +
             ")";
    return ended_;
}

// Covers the early returns in start that leave a started partner running.
SerialPartner::~SerialPartner() { stop(); }

} // namespace moss::cli
