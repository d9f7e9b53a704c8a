/*
 * Takes a picture of the screen at each verdict moment of an ELK run and names each picture after
 * the case the result log ties it to. The observer registered by takeVerdictShots calls onDelivery
 * before every event reaches an applet. onDelivery first tries to name earlier pictures, then, on
 * a verdict moment, writes a numbered PNG and notes how many lines the newest .elk log had.
 * resolve appends the named ones to index.txt and keeps the rest pending for a later delivery;
 * finish names what it can and drops the rest from the index.
 */
#include "VerdictShots.h"

#include <fstream>
#include <sstream>

namespace moss::cli {

namespace fs = std::filesystem;

namespace {

// A tester's answer (a key or a menu command), a verdict handed to a case, or a case's end.
bool isVerdictMoment(uint16_t evt) { return evt == EVT_KEY || evt == EVT_COMMAND || evt == 0x7000 || evt == 0x7004; }

// A missing or unreadable file gives an empty vector, so a picture taken before the log exists
// records 0 lines.
std::vector<std::string> readLines(const fs::path &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "<module>/<case>" for a picture taken when the log had `at` lines: the case open at that line,
// else the first case recorded from it on; empty when the log does not tell yet.
std::string caseFor(const std::vector<std::string> &lines, size_t at) {
    std::string module, open, firstAfter;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        std::string keyword;
        words >> keyword;
        if (keyword == "RUN") {
            std::string mode, date, time;
            words >> mode >> date >> time;
            // The module is the rest of the RUN line after its three words, so it may hold spaces.
            // Each later CASE takes the latest RUN's module.
            std::getline(words >> std::ws, module);
        } else if (keyword == "CASE") {
            std::string number, time, name;
            words >> number >> time;
            std::getline(words >> std::ws, name);
            // Lines before `at` already existed when the picture was taken.
            if (i < at)
                open = module + "/" + name;
            else if (firstAfter.empty())
                firstAfter = module + "/" + name;
        } else if (keyword == "DONE" && i < at) {
            open.clear();
        }
    }
    if (!open.empty()) return open;
    if (!firstAfter.empty()) return firstAfter;
    return {};
}

} // namespace

// A failure to create the folder is ignored here. It surfaces as writePng failing in onDelivery,
// which then drops that picture.
VerdictShots::VerdictShots(Platform &platform, std::string deliverable, fs::path dir)
    : platform_(platform), deliverable_(std::move(deliverable)), dir_(std::move(dir)) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
}

fs::path VerdictShots::logPath() const {
    const ModuleInfo *module = platform_.catalog().byName(deliverable_);
    if (!module) return {};
    fs::path newest;
    fs::file_time_type newestTime{};
    std::error_code ec;
    // On an error the iterator yields nothing, so the result stays empty, just as when the
    // deliverable is unknown or has no .elk file.
    for (const auto &e : fs::directory_iterator(module->directory, ec)) {
        if (e.path().extension() != ".elk") continue;
        const auto t = fs::last_write_time(e.path(), ec);
        // The first log found is taken whatever its time. On equal times the one listed earlier
        // stays.
        if (newest.empty() || t > newestTime) {
            newest = e.path();
            newestTime = t;
        }
    }
    return newest;
}

void VerdictShots::onDelivery(uint16_t evt) {
    // This runs on every delivery, not only at verdict moments, so waiting pictures get named as
    // soon as the log has grown.
    resolve(false);
    if (!isVerdictMoment(evt)) return;
    // The number is taken before the write, so a failed write leaves a gap in the numbering.
    const std::string file = std::to_string(++sequence_) + ".png";
    std::string error;
    if (!platform_.screen().writePng(dir_ / file, error)) return;
    const fs::path log = logPath();
    pending_.push_back({file, log.empty() ? 0 : readLines(log).size()});
}

void VerdictShots::resolve(bool final) {
    if (pending_.empty()) return;
    const std::vector<std::string> lines = readLines(logPath());
    // The index is opened for appending, so runs into the same folder add to it rather than
    // replace it.
    std::ofstream index(dir_ / "index.txt", std::ios::app);
    std::vector<Pending> waiting;
    for (const Pending &p : pending_) {
        const std::string key = caseFor(lines, p.logLines);
        if (!key.empty()) {
            index << key << "\t" << p.file << "\n";
        } else if (!final) {
            waiting.push_back(p);
        }
    }
    pending_ = std::move(waiting);
}

void VerdictShots::finish() { resolve(true); }

std::shared_ptr<VerdictShots> takeVerdictShots(Platform &platform, const std::string &deliverable,
                                               const fs::path &dir) {
    auto shots = std::make_shared<VerdictShots>(platform, deliverable, dir);
    platform.applets().addDeliveryObserver(
        [weak = std::weak_ptr<VerdictShots>(shots)](XRTClsId, uint16_t evt, uint16_t, XRTDWord) {
            if (auto s = weak.lock()) s->onDelivery(evt);
        });
    return shots;
}

} // namespace moss::cli
