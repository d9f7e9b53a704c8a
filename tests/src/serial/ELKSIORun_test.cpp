// The serial suite on the real simulator core in this process: a whole unattended run against the
// partner program on pseudo-terminals leaves no descriptor and no block behind.
#include "ELKSIO.h"
#include "components/serial/SerialLines.h"
#include "testing/TestDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// posix_spawn passes this process's environment on to the partner.
extern char **environ;

namespace moss {
namespace {

namespace fs = std::filesystem;

// Counts the entries of /proc/self/fd. The count includes the directory's own descriptor and the
// "." and ".." entries, but does so the same way on both calls, so any difference is a descriptor
// left open.
size_t openDescriptors()
{
    size_t n = 0;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (::readdir(d))
            ++n;
        ::closedir(d);
    }
    return n;
}

// echohost on a line's other end, stopped when this goes away.
class Partner {
  public:
    // Starts the partner with announcements every 100 ms and the partner paths of both lines. It
    // then polls up to 2000 times, 5 ms apart (about 10 s), until the peer is attached and the
    // announcement can be read on the pty master.
    Partner(const serial::Line &line, const serial::Line &incoming)
    {
        std::vector<std::string> args{ECHOHOST_PATH, "--announce-ms",        "100",
                                      "--incoming",  incoming.partnerPath(), line.partnerPath()};
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, ECHOHOST_PATH, nullptr, nullptr, argv.data(), environ), 0);
        // Listening once its announcement waits on the line.
        for (int i = 0; i < 2000; ++i) {
            pollfd p{line.ptyMaster(), POLLIN, 0};
            if (line.peerAttached() && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "echohost did not come up";
    }
    ~Partner()
    {
        // A failed spawn leaves pid_ at -1, with nothing to stop.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // Reaping the child after SIGTERM means its process is gone before the descriptors are
        // counted.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

  private:
    pid_t pid_ = -1;
};

TEST(ELKSIORun, AWholeRunWithThePartnerPassesAndLeavesNoDescriptor)
{
    testing::TempDir dir;
    const fs::path device = dir.path() / "device";
    // The run writes its log under the device directory, so working on a copy in a temporary
    // directory leaves the source unchanged.
    fs::copy(MOSS_DEVICE_DIR, device, fs::copy_options::recursive);
    // Counted before boot; the inner scope destroys every object of the run before the second
    // count.
    const size_t before = openDescriptors();
    {
        auto booted = testing::boot(testing::testOptions(device));
        std::string error;
        auto config = serial::defaultLineConfig();
        auto lines = serial::SerialLines::open(*booted->platform, config, error);
        ASSERT_TRUE(lines) << error;
        // The partner serves PORT1 and Inc, the names the titles and the incoming case rely on.
        Partner partner(*lines->find("PORT1"), *lines->find("Inc"));
        ASSERT_TRUE(booted->platform->startApplet(XRTCLSID_ELKSERIOTESTS_KERNELAPPLET, "-ra", error)) << error;
        booted->platform->runUntilIdle(3600000);
        booted->platform->shutdown();
        for (const LeakReport &leak : booted->platform->leakReports())
            ADD_FAILURE() << leak.module << " left blocks allocated";
        const std::string log = testing::readFile(device / "elkseriotests" / "sio.elk");
        // A single failed case anywhere fails the test; the titles below check that each case ran
        // on PORT1.
        EXPECT_EQ(log.find("RESULT FAILED"), std::string::npos) << log;
        for (const char *title :
             {"START 1 DetectPort", "START 1 NOpenNClose.PORT1", "START 1 EchoNoFlow.PORT1", "START 1 EchoHWFlow.PORT1",
              "START 1 EchoSWFlow.PORT1", "START 1 EchoTestHWFlowTriggers.PORT1", "START 1 OpenIncomingPort.PORT1"})
            EXPECT_NE(log.find(title), std::string::npos) << title;
        // Flag 0 and this text are what OpenIncomingPort logs when the incoming open succeeds.
        EXPECT_NE(log.find("RESULT SUCCESS 0 Inc established"), std::string::npos) << log;
    }
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
} // namespace moss
