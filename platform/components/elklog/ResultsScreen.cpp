// The results screen: logs, their cases, a case's lines.
#include "ResultsScreen.h"

#include "core/DeviceFiles.h"
#include "core/WideText.h"

#include <xrt/IShell.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace moss::elklog {

namespace {

// CLR as ELK sends it, and the shell header's own code for it.
constexpr uint16_t kKeyClr = XRT_KEY_CLR;

bool isClr(uint16_t key) { return key == kKeyClr; }

// Converts text for the wide drawing calls. Valid UTF-8 is converted; anything else maps each byte
// to the code point of the same value, so a log with stray bytes still shows.
std::u16string wide(const std::string &text) {
    if (auto w = utf8ToUtf16(text)) return *w;
    std::u16string out; // not UTF-8: show the bytes as they are
    for (unsigned char c : text) out += static_cast<char16_t>(c);
    return out;
}

std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the verdict count for one row of the list of logs, over every case of every run in the
// session. For the test's platform.elk this gives "1 passed, 1 failed". The "other" count appears
// only when it is nonzero, and a log with no session reads "empty".
std::string sessionSummary(const LoggedSession *session) {
    if (!session) return "empty";
    int passed = 0, failed = 0, other = 0;
    for (const LoggedRun &run : session->runs) {
        for (const LoggedCase &c : run.cases) {
            Verdict v = c.verdict();
            if (v == Verdict::Passed)
                ++passed;
            else if (v == Verdict::Failed)
                ++failed;
            else
                ++other;
        }
    }
    std::string text = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
    if (other) text += ", " + std::to_string(other) + " other";
    return text;
}

} // namespace

// Rebuilds the list from scratch on each call. Only regular files ending in ".elk" are kept, and
// each one is read and parsed right away. When `files` is given, a log whose name does not resolve
// is dropped. Sorting by file name fixes the row order that the selection index counts on. A
// directory that cannot be listed leaves the list empty, and the screen shows "No results".
void ResultsScreen::open(Screen &screen, const std::filesystem::path &directory, const DeviceFiles *files) {
    logs_.clear();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path &p = it->path();
        if (p.extension() != ".elk" || !it->is_regular_file(ec)) continue;
        if (files && !files->resolve(p.filename().string(), &directory)) continue;
        logs_.push_back({p.filename().string(), parseLog(readFile(p))});
    }
    std::sort(logs_.begin(), logs_.end(), [](const LogEntry &a, const LogEntry &b) { return a.fileName < b.fileName; });
    level_ = Level::Logs;
    // All indexes go back to 0, because an earlier log_ or case_ may point past the new list.
    log_ = case_ = selected_ = 0;
    redraw(screen);
}

const LoggedSession *ResultsScreen::session() const {
    // The answer is null when log_ is outside the list, for example when no log was found.
    if (log_ < 0 || log_ >= static_cast<int>(logs_.size())) return nullptr;
    return logs_[static_cast<size_t>(log_)].doc.latest();
}

// Flattens the cases of every run in run order, so row i of the list of cases and case_ both index
// this sequence. The pointers point into logs_ and hold only until the next open clears it.
std::vector<const LoggedCase *> ResultsScreen::cases() const {
    std::vector<const LoggedCase *> out;
    if (const LoggedSession *s = session()) {
        for (const LoggedRun &run : s->runs) {
            for (const LoggedCase &c : run.cases) out.push_back(&c);
        }
    }
    return out;
}

std::string ResultsScreen::title() const {
    switch (level_) {
    case Level::Logs: return "Results";
    case Level::Cases: {
        const LoggedSession *s = session();
        std::string module = logs_[static_cast<size_t>(log_)].fileName;
        // The heading uses the module of the first run and falls back to the file name, then adds
        // the session number, as in "Platform #2".
        if (s && !s->runs.empty() && !s->runs.front().module.empty()) module = s->runs.front().module;
        return module + (s ? " #" + std::to_string(s->number) : std::string());
    }
    case Level::Lines: {
        auto all = cases();
        if (case_ < static_cast<int>(all.size())) {
            const LoggedCase *c = all[static_cast<size_t>(case_)];
            return c->name + " " + verdictWord(c->verdict());
        }
        return {};
    }
    case Level::Closed: break;
    }
    return {};
}

std::vector<std::string> ResultsScreen::rows() const {
    std::vector<std::string> out;
    switch (level_) {
    case Level::Logs:
        // The placeholder is text only: rowCount still answers 0, so select does nothing and
        // redraw leaves the placeholder plain.
        if (logs_.empty()) out.push_back("No results");
        for (const LogEntry &e : logs_) out.push_back(e.fileName + ": " + sessionSummary(e.doc.latest()));
        break;
    case Level::Cases: {
        auto all = cases();
        if (all.empty()) out.push_back("No cases");
        for (const LoggedCase *c : all) out.push_back(c->name + " " + verdictWord(c->verdict()));
        break;
    }
    case Level::Lines: {
        auto all = cases();
        if (case_ < static_cast<int>(all.size())) out = all[static_cast<size_t>(case_)]->lines;
        if (out.empty()) out.push_back("(nothing logged)");
        break;
    }
    case Level::Closed: break;
    }
    return out;
}

int ResultsScreen::rowCount() const {
    switch (level_) {
    case Level::Logs: return static_cast<int>(logs_.size());
    case Level::Cases: return static_cast<int>(cases().size());
    // The lines view counts rows() with its placeholder, so here the count is never below 1.
    case Level::Lines: return static_cast<int>(rows().size());
    case Level::Closed: break;
    }
    return 0;
}

int ResultsScreen::visibleRows(const Screen &screen) const {
    int rowHeight = screen.fontHeight(XRT_FONT_NORMAL) + 2;
    int titleHeight = screen.fontHeight(XRT_FONT_BOLD) + 4;
    // With a 16-pixel normal font and a 16-pixel bold font, a row is 18 and the title band 20, so
    // 220 pixels give (220 - 20) / 18 = 11 rows. The result is at least 1.
    return std::max(1, (screen.height() - titleHeight) / std::max(1, rowHeight));
}

bool ResultsScreen::handleKey(Screen &screen, uint16_t key) {
    if (!isOpen()) return false;
    const int count = rowCount();
    if (key == XRT_KEY_UP || key == XRT_KEY_DOWN) {
        if (level_ == Level::Lines) {
            // In the lines view, selected_ is the first line shown. It is clamped so the last page
            // stays full: 30 lines with 11 visible give 0 to 19.
            int last = std::max(0, count - visibleRows(screen));
            selected_ = std::clamp(selected_ + (key == XRT_KEY_DOWN ? 1 : -1), 0, last);
        } else if (count > 0) {
            // Adding count - 1 keeps the sum from going negative before the modulo. With 2 logs
            // and row 0 selected, up gives (0 + 1) % 2 = 1.
            selected_ = (selected_ + (key == XRT_KEY_DOWN ? 1 : count - 1)) % count;
        }
        redraw(screen);
        return true;
    }
    if (key == XRT_KEY_SELECT) {
        // Select goes down one level and remembers the opened row in log_ or case_. On an empty
        // list or in the lines view it changes nothing, but the key is still consumed.
        if (level_ == Level::Logs && count > 0) {
            log_ = selected_;
            level_ = Level::Cases;
            selected_ = 0;
        } else if (level_ == Level::Cases && count > 0) {
            case_ = selected_;
            level_ = Level::Lines;
            selected_ = 0;
        }
        redraw(screen);
        return true;
    }
    // CLR on the list of logs closes the screen and answers false, so the caller's own CLR
    // handling runs. Lower down, CLR climbs one level and reselects the row that was opened.
    if (isClr(key)) {
        if (level_ == Level::Logs) {
            close();
            return false;
        }
        if (level_ == Level::Lines) {
            level_ = Level::Cases;
            selected_ = case_;
        } else {
            level_ = Level::Logs;
            selected_ = log_;
        }
        redraw(screen);
        return true;
    }
    return false;
}

void ResultsScreen::redraw(Screen &screen) const {
    if (!isOpen()) return;
    screen.clear();
    const int titleHeight = screen.fontHeight(XRT_FONT_BOLD) + 4;
    XRTRect titleRect{0, 0, static_cast<int16_t>(screen.width()), static_cast<int16_t>(titleHeight)};
    screen.drawText(XRT_FONT_BOLD, wide(title()), 2, 2, &titleRect, XRT_DT_LEFT);
    XRTRect rule{0, static_cast<int16_t>(titleHeight - 1), static_cast<int16_t>(screen.width()), 1};
    screen.fillRect(&rule, Screen::kForeground);

    const std::vector<std::string> all = rows();
    const int rowHeight = screen.fontHeight(XRT_FONT_NORMAL) + 2;
    const int visible = visibleRows(screen);
    // Lists scroll only once the selection passes the bottom, which keeps it on the last visible
    // row: with 11 visible and row 13 selected, rows 3 to 13 show.
    int first = 0;
    if (level_ == Level::Lines) {
        first = selected_;
    } else if (selected_ >= visible) {
        first = selected_ - visible + 1;
    }
    for (int i = 0; i < visible && first + i < static_cast<int>(all.size()); ++i) {
        int row = first + i;
        XRTRect r{0, static_cast<int16_t>(titleHeight + i * rowHeight), static_cast<int16_t>(screen.width()),
                  static_cast<int16_t>(rowHeight)};
        // Only real list rows get the inverted highlight.
        const bool selected = level_ != Level::Lines && row == selected_ && rowCount() > 0;
        screen.drawText(XRT_FONT_NORMAL, wide(all[static_cast<size_t>(row)]), 2, r.y + 1, &r,
                        selected ? XRT_DT_INVERTED : XRT_DT_LEFT);
    }
    screen.update();
}

} // namespace moss::elklog
