// mossim remote-host --fd N: serves as the hosting process of another mossim. The other side
// starts it with one end of a socket pair as descriptor N and creates objects here whose placement
// is remote; this process creates them on its own device (newer-kind modules and platform
// components), wraps them in stubs and carries out the calls that arrive, until the socket closes.
//
// Every mossim is itself able to host: at start it names its own executable as the hosting
// program of remote placements.
#include "cli/Command.h"

#include "components/remote/RemoteHostServer.h"
#include "components/remote/RemoteHosting.h"
#include "newkind/NewKindHost.h"
#include "newkind/PlacementPolicy.h"

#include <filesystem>
#include <sys/stat.h>

namespace moss::cli {

namespace {

const bool kHostingConfigured = [] {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) remote::RemoteHosting::global().configure(self);
    return true;
}();

int runRemoteHost(Invocation &inv) {
    auto fdOption = inv.options.find("--fd");
    if (fdOption == inv.options.end() || !inv.positional.empty())
        return fail(kExitUsage, "remote-host needs --fd N and nothing else");
    auto fd = parseClassId(fdOption->second);
    struct stat info {};
    if (!fd || *fd > 65535 || ::fstat(static_cast<int>(*fd), &info) != 0 || !S_ISSOCK(info.st_mode))
        return fail(kExitUsage, "--fd " + fdOption->second + " is not an open socket");

    // Whatever this process creates lives here: a host never hands work on to another host.
    newkind::PlacementPolicy::global().clear();
    remote::RemoteHosting::global().unconfigure();

    std::string error;
    auto platform = bootPlatform(inv.common, error, DeviceUse::Look);
    if (!platform) return fail(kExitUsage, error);
    auto host = newkind::NewKindHost::forPlatform(*platform);
    bool served = false;
    {
        remote::RemoteHostServer server(std::make_unique<remote::SocketLink>(static_cast<int>(*fd)),
                                        [&host](XRTClsId cls, void **out) { return host->createClass(cls, out); });
        served = server.serve(error);
    }
    host.reset();
    platform->shutdown();
    return served ? kExitOk : fail(kExitFailed, "remote-host: " + error);
}

} // namespace

MOSS_REGISTER_COMMAND((Command{"remote-host",
                               "--fd N",
                               "host objects for the mossim that started this one (not for direct use)",
                               {{"--fd", true, "N", "the socket to serve"}},
                               runRemoteHost}));

} // namespace moss::cli
