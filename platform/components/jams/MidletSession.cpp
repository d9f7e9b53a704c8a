/*
 * Plays a parsed behaviour script for one launched MIDlet as a small state machine and exposes the
 * session's state as read-only properties. run() takes the steps in order until one sets a wait
 * (timer, permission answer or acknowledged alert), the script ends or the session stops. Timer
 * callbacks, handleAlert() and answer() clear the wait and resume play. Events go out through the
 * manager's raise(), and stop() reports back through sessionStopped(). Deferred callbacks hold
 * only weak pointers, so a session the manager has released is not resumed.
 */
#include "MidletSession.h"

#include "JavaManager.h"

#include <algorithm>

namespace moss::jams {

MidletSession::MidletSession(JavaManager &manager, uint16_t id, uint32_t classId, SessionOrigin origin,
                             BehaviourScript script)
    : manager_(manager), id_(id), classId_(classId), origin_(std::move(origin)), script_(std::move(script)) {}

// Runs only while no step has been taken and nothing waits, so a call made after play has begun
// does nothing.
void MidletSession::start() {
    if (running_ && next_ == 0 && waiting_ == Waiting::Nothing) run();
}

// Posting instead of calling run() directly lets handleAlert() and answer() return to their caller
// before later steps raise events. If the session is destroyed before the task runs, the lock
// fails and nothing happens.
void MidletSession::resumeLater() {
    std::weak_ptr<MidletSession> weak = weak_from_this();
    manager_.platform().loop().post([weak] {
        if (auto s = weak.lock()) s->run();
    });
}

void MidletSession::run() {
    using K = BehaviourStep::Kind;
    auto self = shared_from_this(); // a step may stop the session and drop the manager's reference
    while (running_ && waiting_ == Waiting::Nothing && next_ < script_.steps.size()) {
        // next_ advances before the step runs, so a waiting step resumes at the step after it and
        // a skipped step is never revisited.
        const BehaviourStep &step = script_.steps[next_++];
        // lastAnswer_ starts as Answer::None, so a conditioned step met before any answer runs
        // only if its list holds that value.
        if (!step.onlyIf.empty() && std::find(step.onlyIf.begin(), step.onlyIf.end(), lastAnswer_) == step.onlyIf.end())
            continue;
        switch (step.kind) {
        case K::Started: manager_.raise(*this, "app_started", origin_.midlet.className); break;
        case K::Wait: {
            // The Timer wait ends the loop. The callback checks running_ and clears timer_ before
            // resuming, so a later stop() never cancels an expired timer id.
            waiting_ = Waiting::Timer;
            std::weak_ptr<MidletSession> weak = self;
            timer_ = manager_.platform().loop().addTimer(step.waitMs, [weak] {
                auto s = weak.lock();
                if (!s || !s->running_) return;
                s->timer_.reset();
                s->waiting_ = Waiting::Nothing;
                s->run();
            });
            break;
        }
        case K::Alert:
            // A second Alert step overwrites an alert that has not been handled.
            alert_ = step.text;
            manager_.raise(*this, "alert", step.text);
            break;
        case K::AwaitAlert:
            // Blocks only while an alert is pending; if it was already handled, play continues at
            // once.
            if (alert_) waiting_ = Waiting::Alert;
            break;
        case K::Uri:
            requests_.push_back(step.text);
            manager_.raise(*this, "uri_request", step.text);
            break;
        case K::Ask:
            // The query stays readable through the perm_query_* properties until answer() or
            // stop() clears it.
            query_ = Query{step.text, step.resource, step.group};
            waiting_ = Waiting::Answer;
            manager_.raise(*this, "permission_query", step.text);
            break;
        // stop() clears running_, which ends the loop; it may also drop the manager's reference,
        // which is covered by the self pointer held above.
        case K::Exit: stop(); break;
        }
    }
}

bool MidletSession::stop(bool announce) {
    if (!running_) return false;
    // Cleared first, so any re-entrant stop() from raise() or sessionStopped() returns false and
    // nothing is announced twice.
    running_ = false;
    if (announce) manager_.raise(*this, "app_stopped", origin_.midlet.className);
    if (timer_) manager_.platform().loop().cancelTimer(*timer_);
    timer_.reset();
    waiting_ = Waiting::Nothing;
    query_.reset();
    // Called last, after the timer, wait and query have been cleared.
    manager_.sessionStopped(*this);
    return true;
}

bool MidletSession::handleAlert() {
    if (!running_ || !alert_) return false;
    // Clearing the alert even when nothing waits means a later AwaitAlert step will not block.
    alert_.reset();
    if (waiting_ == Waiting::Alert) {
        waiting_ = Waiting::Nothing;
        resumeLater();
    }
    return true;
}

bool MidletSession::answer(Answer a) {
    // An answer is taken only while an Ask step is actually waiting; a second answer to the same
    // query returns false.
    if (!running_ || !query_ || waiting_ != Waiting::Answer) return false;
    query_.reset();
    lastAnswer_ = a;
    waiting_ = Waiting::Nothing;
    resumeLater();
    return true;
}

XRTResult MidletSession::getProperty(const std::string &name, std::string &value) {
    if (name == "initial_java_classname") {
        value = origin_.midlet.className;
    } else if (name == "uninstalled_jad_uri") {
        // An installed suite reports empty uninstalled URIs.
        value = origin_.suiteId ? "" : origin_.uninstalledJad;
    } else if (name == "uninstalled_jar_uri") {
        value = origin_.suiteId ? "" : origin_.uninstalledJar;
    } else if (name == "alert") {
        value = alert_.value_or("");
    } else if (name == "has_alert") {
        value = alert_ ? "true" : "false";
    } else if (name == "uri_request") {
        // Each read consumes the oldest queued request; the value is empty once the queue is
        // drained.
        value.clear();
        if (!requests_.empty()) {
            value = requests_.front();
            requests_.pop_front();
        }
    } else if (name == "perm_query_name") {
        value = query_ ? query_->name : "";
    } else if (name == "perm_query_resource") {
        value = query_ ? query_->resource : "";
    } else if (name == "perm_query_group_num") {
        value = std::to_string(query_ ? query_->group : 0);
    } else if (name == "app_session_id") {
        value = std::to_string(id_);
    } else if (name == "moss_class_id") {
        // Reads as "0" once the session has stopped.
        value = running_ ? std::to_string(classId_) : "0";
    } else if (name == "is_installed") {
        value = origin_.suiteId ? "true" : "false";
    } else {
        return XRT_EFAILED;
    }
    return XRT_SUCCESS;
}

XRTResult MidletSession::setProperty(const std::string &, const std::string &) {
    return XRT_EFAILED; // every session property is read-only
}

} // namespace moss::jams
