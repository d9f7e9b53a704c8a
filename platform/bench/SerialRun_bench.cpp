// What the serial suite's port detection costs without a partner: DetectPort over 38 ports on
// pseudo-terminals with nobody on the other end, five passes (2850 s of device timers). With no
// partner to wait for, the virtual clock jumps over every timer: "device_ms_per_wall_ms" shows by
// how much.
#include "ELKSIO.h"
#include "bench/FreshDeviceRuns.h"
#include "components/serial/SerialLines.h"

namespace {

void DetectionOverAllPortsWithoutAPartner(benchmark::State &state) {
    moss::serial::LineConfig config;
    for (int i = 1; i <= 32; ++i)
        config.lines.push_back({"PORT" + std::to_string(i), moss::serial::LineEntry::Kind::Pty, {}});
    for (const char *name : {"USB1", "USB2", "USB3", "USB4", "IR1", "IR2"})
        config.lines.push_back({name, moss::serial::LineEntry::Kind::Pty, {}});
    // The pseudo-terminals stay open for the whole run.
    auto openLines = [&config](moss::Platform &platform, std::string &error) -> std::shared_ptr<void> {
        return moss::serial::SerialLines::open(platform, config, error);
    };
    moss::bench::runOnFreshDevices(
        state, {"elkseriotests", XRTCLSID_ELKSERIOTESTS_KERNELAPPLET, "-rs SIO,DetectPort", openLines});
}

BENCHMARK(DetectionOverAllPortsWithoutAPartner)->Unit(benchmark::kMillisecond);

} // namespace
