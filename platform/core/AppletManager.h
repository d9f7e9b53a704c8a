// The running applets: a stack whose topmost foreground entry is the active applet.
//
// Starting an applet suspends the active one and sends the newcomer EVT_APP_START (argument string
// in the start record); a start the handler declines (returns false) is undone. Closing sends
// EVT_APP_STOP with a flag byte set to 1; a handler that clears it refuses: the applet stays
// running, in the background, and the next start of its class brings it back with a new start
// event. When the active applet closes, the next foreground applet gets EVT_APP_RESUME.
//
// Everything here happens from the event loop: start, close and posted events are queued, so no
// handler ever runs inside another.
#pragma once

#include <xrt/IApplet.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace moss {

class Module;
class Platform;

class AppletManager {
public:
    struct Running {
        XRTClsId clsId = 0;
        Module *module = nullptr;
        IApplet *applet = nullptr;
        bool background = false; // refused a stop; not active until started again
        bool suspended = false;
        XRTAppStart startRecord{};
        std::deque<std::string> arguments; // every argument string it was started with, kept alive
    };

    // Sees every event posted through a shell, delivered or not (tests and tools watch with it).
    using PostObserver =
        std::function<void(XRTClsId target, uint16_t evt, uint16_t wParam, XRTDWord dwParam, bool queued)>;

    explicit AppletManager(Platform &platform) : platform_(platform) {}
    ~AppletManager();
    AppletManager(const AppletManager &) = delete;
    AppletManager &operator=(const AppletManager &) = delete;

    // Queues the start of `cls` (an applet class: the caller checked). args may be null.
    void start(XRTClsId cls, const char *args);
    // Queues the close of the caller's applet (all false) or of every applet (all true). Fails
    // when the caller has no running applet.
    XRTResult close(Module *caller, bool all);
    // ISHELL_PostEvent: queued for a running applet (class 0: the active one), to the front of the
    // queue for flags 3. false when the target is not running.
    bool post(uint32_t flags, XRTClsId cls, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
    // post() for an event whose double word is a text (pointer events): the queued event owns its
    // copy of the text, so the sender need not outlive the delivery.
    bool postText(uint32_t flags, XRTClsId cls, uint16_t evt, uint16_t wParam, std::string text);
    // Queues a start of `cls` (no arguments) that happens only if, when its turn comes, `cls` still
    // waits in the background: several requests to bring the same applet back start it once.
    void bringBack(XRTClsId cls);
    // Queues moving `cls` to the background as if it had refused a stop (it asked for it itself: it
    // gets no event): it keeps running and posted events still reach it, but it is not active until
    // started again. When it was on top, the applet beneath it is resumed (EVT_APP_RESUME).
    void sendToBackground(XRTClsId cls);
    // The device going into and out of the background (a call arriving, say): queues a suspend of
    // the active applet, or the resume of a suspended active applet. false when there is none.
    bool suspendActive();
    bool resumeActive();
    // Delivers an event now (tools and tests: key presses). Returns the handler's answer.
    bool dispatch(XRTClsId cls, uint16_t evt, uint16_t wParam, XRTDWord dwParam);

    XRTClsId active() const;
    // Running applets' class IDs, the active first, then the rest from the top of the stack down.
    std::vector<XRTClsId> running() const;
    // Applets that refused a stop and wait in the background to be started again, top first.
    std::vector<XRTClsId> backgrounded() const;
    bool isRunning(XRTClsId cls) const { return find(cls) != nullptr; }
    // The start failures seen so far (class, reason), for tools to report.
    const std::vector<std::string> &startFailures() const { return startFailures_; }

    void addPostObserver(PostObserver observer) { observers_.push_back(std::move(observer)); }
    // Called with each event just before an applet handles it (the screen still shows what the
    // applet showed when the event came: what a tester answered, for instance).
    using DeliveryObserver = std::function<void(XRTClsId applet, uint16_t evt, uint16_t wParam, XRTDWord dwParam)>;
    void addDeliveryObserver(DeliveryObserver observer) { deliveryObservers_.push_back(std::move(observer)); }
    // Shutdown and restart: every applet gets a stop (refusals not honoured) and is released.
    void closeAllNow();

private:
    Running *find(XRTClsId cls) const;
    Running *topForeground() const;
    bool deliver(Running &r, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
    void doStart(XRTClsId cls, const std::string *args);
    // Sends stop; removes and releases the applet unless it refused (then backgrounds it) and
    // `honourRefusal`. Returns true when it closed.
    bool stopOne(Running *r, bool honourRefusal);
    void release(Running *r);
    void resumeTop();

    Platform &platform_;
    std::vector<std::unique_ptr<Running>> stack_; // back is the top
    std::vector<PostObserver> observers_;
    std::vector<DeliveryObserver> deliveryObservers_;
    std::vector<std::string> startFailures_;
};

} // namespace moss
