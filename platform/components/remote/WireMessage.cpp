// Encoding of remote-call messages (see WireMessage.h).
#include "WireMessage.h"

namespace moss::remote {

// Appends the low byte first: 0x01020304 becomes 04 03 02 01.
MessageWriter &MessageWriter::word(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) payload_.push_back(static_cast<uint8_t>(value >> shift));
    return *this;
}

// The length word tells the reader exactly how many bytes follow.
MessageWriter &MessageWriter::bytes(std::span<const uint8_t> data) {
    word(static_cast<uint32_t>(data.size()));
    payload_.insert(payload_.end(), data.begin(), data.end());
    return *this;
}

// Failure is sticky: once `ok_` is false, every later read fails even if enough bytes remain.
bool MessageReader::word(uint32_t &value) {
    if (!ok_ || rest_.size() < 4) return ok_ = false;
    value = static_cast<uint32_t>(rest_[0]) | static_cast<uint32_t>(rest_[1]) << 8 |
            static_cast<uint32_t>(rest_[2]) << 16 | static_cast<uint32_t>(rest_[3]) << 24;
    rest_ = rest_.subspan(4);
    return true;
}

// The returned span points into the reader's payload, so it stays valid only while that buffer
// lives. A length word of 3 followed by 2 bytes fails and consumes nothing more.
bool MessageReader::bytes(std::span<const uint8_t> &data) {
    uint32_t size = 0;
    if (!word(size)) return false;
    if (rest_.size() < size) return ok_ = false;
    data = rest_.first(size);
    rest_ = rest_.subspan(size);
    return true;
}

} // namespace moss::remote
