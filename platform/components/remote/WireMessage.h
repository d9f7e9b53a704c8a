// The messages of the remote-call protocol between a simulator and the simulator process that hosts
// objects for it (remote-protocol.md), and their encoding: little-endian 32-bit words and byte runs.
// The reader checks every length against what is left, so a short or corrupt message is reported,
// never read past.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace moss::remote {

enum class MessageType : uint8_t {
    // client -> host, each answered before the client sends anything else
    Create = 1,  // {class ID, interface ID}                     -> Created {result, handle}
    Invoke = 2,  // {handle, code, inputs, capacities, objects}  -> Returned {result, outputs}
    Release = 3, // {handle}                                     -> Released {}
    // host -> client, answers
    Created = 11,
    Returned = 12,
    Released = 13,
    // host -> client, sent while the client waits for an answer; never answered
    SignalSet = 21,     // {export ID}: raise the client's object
    ExportRelease = 22, // {export ID}: the host no longer holds the client's object
};

// Largest message either side accepts: far above any call this platform carries, low enough that
// a corrupt length cannot make the reader allocate without bound.
constexpr uint32_t kMaxMessageBytes = 16u << 20;

class MessageWriter {
public:
    explicit MessageWriter(MessageType type) : type_(type) {}
    MessageWriter &word(uint32_t value);
    MessageWriter &bytes(std::span<const uint8_t> data); // a length word, then the bytes
    MessageType type() const { return type_; }
    const std::vector<uint8_t> &payload() const { return payload_; }

private:
    MessageType type_;
    std::vector<uint8_t> payload_;
};

class MessageReader {
public:
    explicit MessageReader(std::span<const uint8_t> payload) : rest_(payload) {}
    // false once anything was missing; every later read fails too.
    bool word(uint32_t &value);
    bool bytes(std::span<const uint8_t> &data);
    bool ok() const { return ok_; }
    bool atEnd() const { return rest_.empty(); }

private:
    std::span<const uint8_t> rest_;
    bool ok_ = true;
};

} // namespace moss::remote
