// Where this simulator hosts objects whose placement is another process: one hosting simulator
// process, started on first need and kept for the rest of the run, reached over a socket pair.
//
// The hosting program must be configured (mossim configures itself at start; tests name the mossim
// they built). A simulator without one — the hosting process itself, unit tests of the platform —
// is not able to host remotely, and the remote creator then creates in its own process.
#pragma once

#include "RemoteConnection.h"

#include <svc/IRemote.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace moss::remote {

class RemoteHosting {
public:
    using ClassCreator = std::function<XRTResult(XRTClsId cls, void **out)>;

    static RemoteHosting &global();

    // The hosting program (a mossim executable) and the device directory it serves; an empty
    // directory means the device of the platform running when the host is started.
    void configure(std::filesystem::path executable, std::filesystem::path deviceDir = {});
    void unconfigure();
    bool configured() const;
    void setDiagnosticSink(std::function<void(const std::string &)> sink);

    // Creates class `cls` in the hosting process and hands out, in `out`, a proxy of interface
    // `iid` that reaches it: made by the marshaller of `iid` (class ID = interface ID), which
    // `localCreator` creates in this process. Starts the hosting process when none runs.
    XRTResult createRemote(XRTClsId cls, XRTIid iid, const ClassCreator &localCreator, void **out);

    // Lets the hosting process go: it ends once the last proxy is released (at once when none is
    // left); the next request starts a new one. Answers the host's exit status when it ended here.
    std::optional<int> shutdown();

private:
    std::shared_ptr<RemoteConnection> connection(std::string &error);

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> executable_;
    std::filesystem::path deviceDir_;
    std::shared_ptr<RemoteConnection> connection_;
    std::function<void(const std::string &)> diagnostics_;
};

} // namespace moss::remote
