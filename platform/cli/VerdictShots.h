// The screen at each verdict of an ELK run (mossim run --shots DIR): whenever the tester answers (a
// key or a menu command reaches the device), ELK hands a case a verdict (event 0x7004) or a case
// ends (0x7000), the screen as it is at that moment - before the event is handled - is written to
// DIR as a PNG, and DIR/index.txt gets a line "<module>/<case>\t<file>". The case is the one the
// result log shows open at that moment, or else the first one it records after it (a case's
// record may follow the tester's answer). `mossim test` puts these pictures into its report.
#pragma once

#include "core/Platform.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace moss::cli {

class VerdictShots {
public:
    VerdictShots(Platform &platform, std::string deliverable, std::filesystem::path dir);
    // Names the pictures still waiting for their case; call once the run is over.
    void finish();
    // An event is about to reach an applet.
    void onDelivery(uint16_t evt);

private:
    struct Pending {
        std::string file;
        size_t logLines; // lines the result log had when the picture was taken
    };
    void resolve(bool final);
    std::filesystem::path logPath() const;

    Platform &platform_;
    std::string deliverable_;
    std::filesystem::path dir_;
    int sequence_ = 0;
    std::vector<Pending> pending_;
};

// Starts taking the pictures for the ELK run of `deliverable` on `platform`.
std::shared_ptr<VerdictShots> takeVerdictShots(Platform &platform, const std::string &deliverable,
                                               const std::filesystem::path &dir);

} // namespace moss::cli
