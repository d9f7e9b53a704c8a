/*
 * Keeps script output in one string read from a moving offset. Append stores only what fits under
 * the capacity and counts the rest as dropped; read copies bytes out and compacts the string once
 * all of it, or more than a capacity's worth, has been read.
 */
#include "LuaOutput.h"

#include <algorithm>
#include <cstring>

namespace moss::lua {

void LuaOutput::append(std::string_view bytes) {
    if (readAt_ > 0 && readAt_ == bytes_.size()) {
        bytes_.clear();
        readAt_ = 0;
    }
    // Room counts only unread bytes: with capacity 10 and 8 pending, a 5-byte append keeps 2 and
    // adds 3 to dropped.
    const size_t room = capacity_ > pending() ? capacity_ - pending() : 0;
    const size_t kept = std::min(room, bytes.size());
    dropped_ += bytes.size() - kept;
    if (kept == 0) return;
    bytes_.append(bytes.substr(0, kept));
    if (ready_) ready_();
}

size_t LuaOutput::read(char *buffer, size_t size) {
    const size_t n = std::min(size, pending());
    if (n == 0 || !buffer) return 0;
    std::memcpy(buffer, bytes_.data() + readAt_, n);
    readAt_ += n;
    if (readAt_ == bytes_.size()) {
        bytes_.clear();
        readAt_ = 0;
    } else if (readAt_ > capacity_) {
        bytes_.erase(0, readAt_); // keep the buffer from growing without bound while read slowly
        readAt_ = 0;
    }
    return n;
}

} // namespace moss::lua
