/*
 * Writes a PNG of the screen whenever a key, a menu command, a case-done event or a verdict is
 * about to be delivered to an applet, and adds a line to index.txt tying each picture to its ELK
 * case. The log subscription keeps openCase_ current. A picture taken while no case is open waits
 * in waiting_ and is named after the next case the log opens. The delivery observer holds only a
 * weak pointer, so it does nothing once the returned object is gone.
 */
#include "runners/elk/VerdictShots.h"

#include <elk/IELKExt.h>

namespace moss::runners {

namespace fs = std::filesystem;

namespace {

// A tester's answer (a key or a menu command), a verdict handed to a case, or a case's end.
bool isVerdictMoment(uint16_t evt) {
    return evt == EVT_KEY || evt == EVT_COMMAND || evt == EVT_ELK_CASE_DONE || evt == EVT_ELK_VERDICT;
}

} // namespace

VerdictShots::VerdictShots(Platform &platform, fs::path dir) : platform_(platform), dir_(std::move(dir)) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    subscription_ = elklog::LogEvents::of(platform_).subscribe([this](const elklog::LogEvent &e) { onLog(e); });
}

void VerdictShots::onLog(const elklog::LogEvent &event) {
    switch (event.kind) {
    case elklog::LogEvent::Kind::CaseOpened:
        openCase_ = event.module + "/" + event.caseName;
        for (const std::string &file : waiting_) name(file, *openCase_);
        waiting_.clear();
        break;
    case elklog::LogEvent::Kind::CaseClosed: openCase_.reset(); break;
    case elklog::LogEvent::Kind::Record: break;
    }
}

void VerdictShots::name(const std::string &file, const std::string &key) {
    // Opened in append mode for each line, so lines already in the file are kept.
    std::ofstream index(dir_ / "index.txt", std::ios::app);
    index << key << "\t" << file << "\n";
}

void VerdictShots::onDelivery(uint16_t evt) {
    if (!isVerdictMoment(evt)) return;
    // The number is taken before the write, so a failed write leaves a gap in the numbering.
    const std::string file = std::to_string(++sequence_) + ".png";
    std::string error;
    if (!platform_.screen().writePng(dir_ / file, error)) return;
    if (openCase_) {
        name(file, *openCase_);
    } else {
        waiting_.push_back(file);
    }
}

void VerdictShots::finish() {
    waiting_.clear();
    subscription_ = {};
}

std::shared_ptr<VerdictShots> takeVerdictShots(Platform &platform, const fs::path &dir) {
    auto shots = std::make_shared<VerdictShots>(platform, dir);
    platform.applets().addDeliveryObserver(
        [weak = std::weak_ptr<VerdictShots>(shots)](XRTClsId, uint16_t evt, uint16_t, XRTDWord) {
            if (auto s = weak.lock()) s->onDelivery(evt);
        });
    return shots;
}

} // namespace moss::runners
