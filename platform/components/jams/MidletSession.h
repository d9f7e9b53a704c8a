// One running MIDlet: its identity, the properties a session shows, and the play of its behaviour
// script on the device clock (see midlet-behaviour-format.md).
#pragma once

#include "BehaviourScript.h"
#include "PropertySource.h"
#include "Suite.h"

#include "core/EventLoop.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace moss::jams {

class JavaManager;

struct SessionOrigin {
    std::optional<int64_t> suiteId; // installed suite, or none for a MIDlet launched without install
    std::string uninstalledJad, uninstalledJar;
    MidletEntry midlet;
};

class MidletSession : public PropertySource, public std::enable_shared_from_this<MidletSession> {
public:
    MidletSession(JavaManager &manager, uint16_t id, uint32_t classId, SessionOrigin origin, BehaviourScript script);

    uint16_t id() const { return id_; }
    bool running() const { return running_; }
    const SessionOrigin &origin() const { return origin_; }

    // Plays the script from the event loop (called once, right after the launch).
    void start();
    // Stops the MIDlet (a Kill, its own "exit", a restart or an uninstall); false when it had stopped.
    // `announce` raises "app_stopped" (not while the device restarts or shuts down).
    bool stop(bool announce = true);
    // Takes the pending alert; false when none was pending.
    bool handleAlert();
    // Answers the pending permission query; false when none is pending.
    bool answer(Answer a);

    XRTResult getProperty(const std::string &name, std::string &value) override;
    XRTResult setProperty(const std::string &name, const std::string &value) override;

private:
    enum class Waiting { Nothing, Timer, Answer, Alert };
    void run();         // runs steps until one waits or the script ends
    void resumeLater(); // goes on from the loop

    JavaManager &manager_;
    uint16_t id_;
    uint32_t classId_;
    SessionOrigin origin_;
    BehaviourScript script_;
    bool running_ = true;
    size_t next_ = 0;
    Waiting waiting_ = Waiting::Nothing;
    std::optional<EventLoop::TimerId> timer_;
    Answer lastAnswer_ = Answer::None;
    std::optional<std::string> alert_;
    std::deque<std::string> requests_;
    struct Query {
        std::string name, resource;
        int32_t group = 0;
    };
    std::optional<Query> query_;
};

} // namespace moss::jams
