// Module traces (see TraceLog.h).
#include "core/TraceLog.h"

#include <cstdio>

namespace moss {

// Joins the two halves of one dbgprintf into a single line. A marker call only stores its location
// in pendingLocation_, and the next plain call is prefixed with it. For example, "*dbgprintf-4*
// File.c:12" followed by "boom" logs "File.c:12 boom".
void TraceLog::traceCall(const std::string &text) {
    static const std::string marker = "*dbgprintf-";
    if (text.rfind(marker, 0) == 0) {
        // "*dbgprintf-4* File.c:12" -> keep "File.c:12" for the message that follows.
        auto space = text.find(' ');
        // A second location arriving before any message is logged alone, so the earlier location
        // is not lost.
        if (!pendingLocation_.empty()) line(pendingLocation_); // a location without a message
        // A marker with no space after it records the location as "?".
        pendingLocation_ = space == std::string::npos ? std::string("?") : text.substr(space + 1);
        return;
    }
    if (pendingLocation_.empty()) {
        line(text);
    } else {
        line(pendingLocation_ + " " + text);
        // Clearing here means only the very next message is prefixed.
        pendingLocation_.clear();
    }
}

// Appends, then drops from the front so only the keep_ newest lines remain; with keep_ 0 nothing
// is retained, though echo still prints.
void TraceLog::line(const std::string &text) {
    if (echo_) std::fprintf(stderr, "trace: %s\n", text.c_str());
    lines_.push_back(text);
    while (lines_.size() > keep_) lines_.pop_front();
}

bool TraceLog::contains(const std::string &fragment) const {
    // A linear scan over every kept line; an empty fragment matches any line, so it is true
    // whenever a line is kept.
    for (const std::string &l : lines_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

} // namespace moss
