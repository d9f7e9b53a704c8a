// The screen at each verdict of an ELK run (mossim run --shots DIR): whenever the tester answers (a
// key or a menu command reaches the device), ELK hands a case a verdict or a case ends, the screen
// as it is at that moment - before the event is handled - is written to DIR as a PNG, and
// DIR/index.txt gets a line "<module>/<case>\t<file>". The case is the one the result log has open
// at that moment, or else the next one it opens (a case's first record may follow the tester's
// answer); the log tells as it writes (components/elklog/LogEvents.h). `mossim test` puts these
// pictures into its report.
#pragma once

#include "components/elklog/LogEvents.h"
#include "core/Platform.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moss::runners {

class VerdictShots {
public:
    VerdictShots(Platform &platform, std::filesystem::path dir);
    // Pictures still waiting for their case are left out; call once the run is over.
    void finish();
    // An event is about to reach an applet.
    void onDelivery(uint16_t evt);

private:
    void onLog(const elklog::LogEvent &event);
    void name(const std::string &file, const std::string &key);

    Platform &platform_;
    std::filesystem::path dir_;
    int sequence_ = 0;
    std::optional<std::string> openCase_; // "<module>/<case>" while the log has a case open
    std::vector<std::string> waiting_;    // pictures taken while no case was open
    elklog::LogEvents::Subscription subscription_;
};

// Starts taking the pictures for the ELK run on `platform`.
std::shared_ptr<VerdictShots> takeVerdictShots(Platform &platform, const std::filesystem::path &dir);

} // namespace moss::runners
