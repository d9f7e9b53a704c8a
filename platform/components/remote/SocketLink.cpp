// Framed messages over a stream socket (see SocketLink.h).
#include "SocketLink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace moss::remote {

SocketLink::~SocketLink() { close(); }

// Safe to call again: the descriptor is set to -1, after which `send` and `receive` answer
// "connection closed".
void SocketLink::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SocketLink::send(const MessageWriter &message, std::string &error) {
    if (fd_ < 0) {
        error = "connection closed";
        return false;
    }
    const std::vector<uint8_t> &payload = message.payload();
    // The length on the wire counts the type byte, so the payload must stay at least one byte
    // under the limit.
    if (payload.size() + 1 > kMaxMessageBytes) {
        error = "message too large";
        return false;
    }
    const auto length = static_cast<uint32_t>(payload.size() + 1);
    std::vector<uint8_t> frame;
    frame.reserve(payload.size() + 5);
    // The length is written little-endian. For example, a 4-byte payload gives a length of 5, sent
    // as the bytes 05 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<uint8_t>(length >> shift));
    frame.push_back(static_cast<uint8_t>(message.type()));
    frame.insert(frame.end(), payload.begin(), payload.end());

    // `send` may take part of the frame, so the loop continues from the byte where the last call
    // stopped.
    size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL: a partner that went away must give an error here, not kill the process.
        const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        // A signal that interrupts the call leaves the frame intact, so the call is simply
        // repeated.
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 is treated as a failure as well, so the loop cannot spin without making
        // progress.
        if (n <= 0) {
            error = std::string("send failed: ") + std::strerror(errno);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes or fails. The time left before `deadline` is recomputed on every
// pass, so partial reads cannot stretch the total wait.
bool SocketLink::readFully(uint8_t *data, size_t size, std::chrono::steady_clock::time_point deadline,
                           std::string &error) {
    size_t got = 0;
    while (got < size) {
        int waitMs = -1; // no deadline: wait as long as it takes
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                error = "no answer in time";
                return false;
            }
            // Capped so that the milliseconds fit the `int` that `poll` takes.
            waitMs = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1 << 30));
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            error = std::string("poll failed: ") + std::strerror(errno);
            return false;
        }
        // A poll that timed out reads nothing. The next pass sees the deadline has passed and
        // reports "no answer in time".
        if (ready == 0) continue; // the deadline check above ends the wait
        const ssize_t n = ::recv(fd_, data + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // A receive of 0 bytes after a ready poll means the partner closed its end.
        if (n == 0) {
            error = "connection closed by the other side";
            return false;
        }
        if (n < 0) {
            error = std::string("receive failed: ") + std::strerror(errno);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// One deadline covers both the header and the payload, so the whole frame must arrive within
// `timeout`.
bool SocketLink::receive(Message &message, std::chrono::milliseconds timeout, std::string &error) {
    if (fd_ < 0) {
        error = "connection closed";
        return false;
    }
    const auto deadline =
        timeout.count() < 0 ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + timeout;
    uint8_t header[5];
    if (!readFully(header, sizeof header, deadline, error)) return false;
    const uint32_t length = static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                            static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24;
    // A valid length is never 0, because it always counts the type byte. Checking the upper bound
    // before allocating keeps a corrupt header from forcing a huge buffer.
    if (length == 0 || length > kMaxMessageBytes) {
        error = "malformed frame length " + std::to_string(length);
        return false;
    }
    message.type = static_cast<MessageType>(header[4]);
    message.payload.assign(length - 1, 0);
    // A frame holding only the type byte has no payload left to read.
    return message.payload.empty() || readFully(message.payload.data(), message.payload.size(), deadline, error);
}

} // namespace moss::remote
