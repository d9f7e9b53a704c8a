// One end of a stream socket carrying framed messages: a 32-bit little-endian length (type byte plus
// payload), the type byte, the payload. Owns the descriptor. Blocking; a receive gives up after a
// time limit so that a hung partner cannot hang the simulator.
#pragma once

#include "WireMessage.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace moss::remote {

struct Message {
    MessageType type{};
    std::vector<uint8_t> payload;
};

class SocketLink {
public:
    explicit SocketLink(int fd) : fd_(fd) {}
    ~SocketLink();
    SocketLink(const SocketLink &) = delete;
    SocketLink &operator=(const SocketLink &) = delete;

    // false when the partner is gone or the message cannot be sent; `error` says why.
    bool send(const MessageWriter &message, std::string &error);
    // false on end of stream, time-out, a frame above kMaxMessageBytes or an I/O error. A negative
    // timeout waits without limit.
    bool receive(Message &message, std::chrono::milliseconds timeout, std::string &error);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    bool readFully(uint8_t *data, size_t size, std::chrono::steady_clock::time_point deadline, std::string &error);
    int fd_;
};

} // namespace moss::remote
