// What the result logs of a device tell whoever watches a run while it goes on: a case opened, a
// record written to it, the case closed with its verdict. Observers (the pictures taken at each
// verdict, a live view of the run) hear the log as it is written instead of reading the file back.
//
//   auto subscription = elklog::LogEvents::of(platform).subscribe([](const elklog::LogEvent &e) { ... });
//
// The subscription ends when the returned object goes; observers are called on the device's loop,
// in the order the log writes, whatever its filter keeps back from the file.
#pragma once

#include "LogFormat.h"
#include "core/Platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace moss::elklog {

struct LogEvent {
    enum class Kind {
        CaseOpened, // the case's first record: caseName/number name it
        Record,     // a record of the open case (record: as written, without its line end)
        CaseClosed, // the case closed: verdict
    };
    Kind kind = Kind::Record;
    std::string module;   // the test module's name, as its RUN record names it
    std::string caseName; // "(module)" for records outside any case
    int32_t number = 0;   // index + 1 in the module's test list; 0 outside any case
    std::string record;
    Verdict verdict = Verdict::NoResult;
};

class LogEvents : public DeviceState {
public:
    using Observer = std::function<void(const LogEvent &)>;

    // Unsubscribes when it goes; may outlive the platform.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        ~Subscription() { end(); }

    private:
        friend class LogEvents;
        struct Observers;
        void end();
        std::weak_ptr<Observers> observers_;
        uint64_t id_ = 0;
    };

    explicit LogEvents(Platform &);
    static LogEvents &of(Platform &platform) { return platform.deviceState<LogEvents>(); }

    [[nodiscard]] Subscription subscribe(Observer observer);
    void publish(const LogEvent &event) const;

private:
    std::shared_ptr<Subscription::Observers> observers_;
};

} // namespace moss::elklog
