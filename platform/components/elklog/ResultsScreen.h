// The results screen a tester sees after choosing "Results" in ELK: the result logs in the ELK
// applet's directory, the cases of a log's latest session with their verdicts, and the lines one
// case logged. Driven by keys: up/down move (or scroll the lines), select opens, CLR goes back; CLR
// on the list of logs closes the screen and is left to ELK (not handled), which returns to its menu.
#pragma once

#include "LogDocument.h"
#include "core/Screen.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace moss {
class DeviceFiles;
}

namespace moss::elklog {

class ResultsScreen {
public:
    // Reads the logs ("*.elk") in `directory` and shows the list.
    // `files` (when given) checks each log's path as a module's own would be: a log that is a
    // symbolic link leading out of the device is not read.
    void open(Screen &screen, const std::filesystem::path &directory, const DeviceFiles *files = nullptr);
    void close() { level_ = Level::Closed; }
    bool isOpen() const { return level_ != Level::Closed; }
    // A key while open; false when the key is not the screen's (or it closed on CLR).
    bool handleKey(Screen &screen, uint16_t key);
    void redraw(Screen &screen) const;

    // What the screen lists now, for tests and tools: the title and the rows.
    std::string title() const;
    std::vector<std::string> rows() const;
    int selection() const { return selected_; }

private:
    enum class Level { Closed, Logs, Cases, Lines };
    struct LogEntry {
        std::string fileName;
        LogDocument doc;
    };
    const LoggedSession *session() const;
    std::vector<const LoggedCase *> cases() const;
    int rowCount() const;
    int visibleRows(const Screen &screen) const;

    Level level_ = Level::Closed;
    std::vector<LogEntry> logs_;
    int log_ = 0;      // the log whose cases are shown
    int case_ = 0;     // the case whose lines are shown
    int selected_ = 0; // selected row (logs, cases) or first shown line (lines)
};

} // namespace moss::elklog
