// The simulator's log of what newer-kind modules report through their debug imports: messages
// with level, source and line (dbg_Message, dbg_MessageId), events (dbg_Event) and break requests
// (dbg_Break). Modules may report from any thread, so the log is guarded by its own mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace moss::newkind {

struct DebugRecord {
    enum class Kind { Message, MessageId, Event, Break };
    Kind kind = Kind::Message;
    std::string text; // message text (Message), empty otherwise
    int32_t level = 0;
    std::string source; // source file name given by the module
    int32_t line = 0;
    uint32_t code = 0; // message ID (MessageId) or event code (Event)
    uint64_t value1 = 0, value2 = 0;

    // One readable line: "[4] a1_imp_env_Init:26: env_Init() not fixed-up".
    std::string format() const;
};

class DebugLog {
public:
    static DebugLog &global();

    void add(DebugRecord record);
    std::vector<DebugRecord> records() const;
    // Messages whose text equals `text` (tests and tools ask how often something was said).
    size_t count(const std::string &text) const;
    void clear();

    // Also hands every record to `echo` as it arrives (e.g. to print it); null stops echoing.
    void setEcho(std::function<void(const DebugRecord &)> echo);

private:
    mutable std::mutex mutex_;
    std::vector<DebugRecord> records_;
    std::function<void(const DebugRecord &)> echo_;
};

} // namespace moss::newkind
