// What every page hears while it watches (Server-Sent Events on GET /api/events): one stream of
// numbered events, each "event: <type>\ndata: <one line of JSON>\n\n".
//
//   frame    {"w":176,"h":220,"rgb":"<base64 of w*h*3 bytes, rows top down>"}  only when it changed
//   state    the session's state (DeviceSession::stateJson): what runs, fast or paced, the driver
//   log      {"line":"..."}                      a result-log record, a platform message, a note
//   case     {"module","name","status"}          a case opened ("running") or got its verdict
//   input    {"viewer","action","note"}          input the driver gave (and what became of it)
//   run-end  {"status","summary","report"}       a run is over: its exit status, summary, report link
//   catalog  the deliverables and their cases (DeliverableCatalog::json), once it is known
//
// A page that joins late gets the latest frame, the latest state and catalog, and the recent events
// (a bounded backlog), then everything as it comes. Publishing never waits for a slow page.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace moss::serve {

struct StreamEvent {
    uint64_t sequence = 0;
    std::string type;
    std::string data;
    std::string text() const { return "event: " + type + "\ndata: " + data + "\n\n"; }
};

class EventStream {
public:
    static constexpr size_t kBacklog = 4000;

    // An event that happened (log lines, verdicts, inputs): kept in the backlog.
    void publish(std::string type, std::string data);
    // The latest of its kind (frame, state, catalog): only the newest is kept and sent.
    void publishLatest(std::string type, std::string data);

    // What a page at `position` has not had yet, waiting up to `timeout` for something new; empty on
    // time-out or when the stream is closed. A position of 0 is a page that just joined.
    struct Position {
        uint64_t sequence = 0;
        std::map<std::string, uint64_t> latest; // type -> sequence sent
    };
    std::vector<StreamEvent> next(Position &position, std::chrono::milliseconds timeout);

    // Wakes every waiting page: the server is going.
    void close();
    bool closed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t sequence_ = 0;
    std::deque<StreamEvent> backlog_;
    std::map<std::string, StreamEvent> latest_;
    bool closed_ = false;
};

} // namespace moss::serve
