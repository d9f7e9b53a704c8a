// Module traces (the dbgprintf helper) and platform notes. A module traces in two calls, the
// location first ("*dbgprintf-%d* %s:%d") and the message second; the log joins them into one
// line "<source>:<line> <message>". Lines are kept (the most recent ones) for tests and tools, and
// echoed to stderr when asked.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace moss {

class TraceLog {
public:
    explicit TraceLog(bool echo = false, size_t keep = 4096) : echo_(echo), keep_(keep) {}

    // One dbgprintf call, already formatted.
    void traceCall(const std::string &text);
    void line(const std::string &text);

    const std::deque<std::string> &lines() const { return lines_; }
    bool contains(const std::string &fragment) const;
    void setEcho(bool echo) { echo_ = echo; }

private:
    bool echo_;
    size_t keep_;
    std::string pendingLocation_;
    std::deque<std::string> lines_;
};

} // namespace moss
