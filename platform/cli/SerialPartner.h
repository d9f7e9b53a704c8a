// The serial lines of a suite run and the partner program on their other end.
//
// A deliverable whose device folder holds "serial.cfg" (or a run given --serial-config FILE) gets
// its lines made before it starts (platform/components/serial/serial-format.md). Unless told not
// to, the partner program (echohost beside mossim) is started on the first pseudo-terminal line,
// with the incoming line "Inc" if that is a pseudo-terminal too, and the run waits until the
// partner is listening. The partner is stopped when this object goes away.
#pragma once

#include "components/serial/SerialLines.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace moss::cli {

struct SerialPartnerOptions {
    std::optional<std::filesystem::path> configFile; // else <deliverable folder>/serial.cfg
    bool startPartner = true;
    std::vector<std::string> partnerArgs; // extra arguments for the partner
};

class SerialPartner {
public:
    // Null and no error: the deliverable uses no serial lines. Null with an error: they could not
    // be made, or the partner did not come up.
    static std::unique_ptr<SerialPartner> start(Platform &platform, const std::filesystem::path &deliverableDir,
                                                const SerialPartnerOptions &options, std::string &error);
    ~SerialPartner();
    SerialPartner(const SerialPartner &) = delete;
    SerialPartner &operator=(const SerialPartner &) = delete;

    serial::SerialLines &lines() { return *lines_; }
    // Stops the partner (SIGTERM, then waits for it). Safe to call twice.
    void stop();
    // Why the partner is gone, when it ended by itself while the run went on; nullopt while it runs
    // (or when it was stopped).
    std::optional<std::string> endedEarly();

private:
    SerialPartner() = default;
    std::unique_ptr<serial::SerialLines> lines_;
    pid_t partner_ = -1;
    std::string program_;
    std::optional<std::string> ended_;
};

} // namespace moss::cli
