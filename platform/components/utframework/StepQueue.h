// The order of a unit-test run: hooks in the order added; after each hook or step, the steps it
// added run next, in the order it added them, before anything queued earlier. So a group's
// registration step runs its own steps before the next group registers.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace moss::ut {

struct QueuedWork {
    std::function<void()> run;
    std::string name; // may be empty
};

class StepQueue {
public:
    void addHook(QueuedWork w) { hooks_.push_back(std::move(w)); }
    // While an item runs, its additions are collected and go in front when it returns.
    void addStep(QueuedWork w) {
        if (running_)
            added_.push_back(std::move(w));
        else
            steps_.push_back(std::move(w));
    }

    // The next item (a step before the next hook), or nullopt when the run is over.
    std::optional<QueuedWork> next() {
        if (!steps_.empty()) {
            QueuedWork w = std::move(steps_.front());
            steps_.pop_front();
            return w;
        }
        if (!hooks_.empty()) {
            QueuedWork w = std::move(hooks_.front());
            hooks_.pop_front();
            return w;
        }
        return std::nullopt;
    }
    void beginItem() { running_ = true; }
    void endItem() {
        running_ = false;
        steps_.insert(steps_.begin(), added_.begin(), added_.end());
        added_.clear();
    }
    bool empty() const { return steps_.empty() && hooks_.empty() && added_.empty(); }

private:
    std::deque<QueuedWork> hooks_, steps_;
    std::vector<QueuedWork> added_;
    bool running_ = false;
};

} // namespace moss::ut
