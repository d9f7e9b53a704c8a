// The log behind the debug imports of newer-kind modules.
#include "newkind/DebugLog.h"

namespace moss::newkind {

std::string DebugRecord::format() const {
    switch (kind) {
    case Kind::Message: return "[" + std::to_string(level) + "] " + source + ":" + std::to_string(line) + ": " + text;
    case Kind::MessageId:
        return "[" + std::to_string(level) + "] " + source + ":" + std::to_string(line) + ": message " +
               std::to_string(code) + " (" + std::to_string(value1) + ")";
    case Kind::Event:
        return "event " + std::to_string(code) + " " + std::to_string(value1) + " " + std::to_string(value2);
    case Kind::Break: return "break requested";
    }
    // Reached only for a Kind value outside the enumerators, which yields an empty string.
    return {};
}

DebugLog &DebugLog::global() {
    // A function-local static, created on first use; C++ makes that initialisation thread-safe.
    static DebugLog log;
    return log;
}

void DebugLog::add(DebugRecord record) {
    std::function<void(const DebugRecord &)> echo;
    {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
        // The echo is copied under the lock, so a concurrent setEcho cannot replace it while it is
        // being called.
        echo = echo_;
    }
    // Echo outside the lock: the echo may be slow (a terminal) and must not block other threads' logging.
    if (echo) echo(record);
}

std::vector<DebugRecord> DebugLog::records() const {
    std::lock_guard lock(mutex_);
    // Returns a copy so the caller can read it without holding the lock.
    return records_;
}

size_t DebugLog::count(const std::string &text) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    // Compares the text alone, so MessageId, Event and Break records, whose text is empty, match
    // an empty `text`.
    for (const auto &r : records_) n += r.text == text;
    return n;
}

void DebugLog::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

void DebugLog::setEcho(std::function<void(const DebugRecord &)> echo) {
    std::lock_guard lock(mutex_);
    echo_ = std::move(echo);
}

} // namespace moss::newkind
