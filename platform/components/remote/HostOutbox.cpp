// One-way messages from the host (see HostOutbox.h).
#include "HostOutbox.h"

namespace moss::remote {

void HostOutbox::send(MessageType type, uint32_t exportId) {
    std::lock_guard lock(mutex_);
    if (!link_) return;
    MessageWriter message(type);
    message.word(exportId);
    std::string error;
    link_->send(message, error); // a client that has gone away needs no message
}

void HostOutbox::detach() {
    std::lock_guard lock(mutex_);
    link_ = nullptr;
}

} // namespace moss::remote
