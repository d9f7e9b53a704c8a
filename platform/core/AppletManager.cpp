// The running applets (see AppletManager.h).
#include "core/AppletManager.h"

#include "core/Platform.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace moss {

namespace {
// Formats a class id as "0x" followed by eight upper-case hex digits, for the failure messages.
std::string hexId(XRTClsId cls) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", cls);
    return text;
}
} // namespace

// Stops every applet and releases it even if its stop handler refuses.
AppletManager::~AppletManager() { closeAllNow(); }

// Linear search that returns the first entry with that class id; doStart reuses an existing entry,
// so each class id appears once.
AppletManager::Running *AppletManager::find(XRTClsId cls) const {
    for (const auto &r : stack_)
        if (r->clsId == cls) return r.get();
    return nullptr;
}

// The active applet is the foreground entry nearest the top; active() returns 0 when every entry
// is in the background.
AppletManager::Running *AppletManager::topForeground() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (!(*it)->background) return it->get();
    return nullptr;
}

XRTClsId AppletManager::active() const {
    Running *top = topForeground();
    return top ? top->clsId : 0;
}

std::vector<XRTClsId> AppletManager::backgrounded() const {
    std::vector<XRTClsId> out;
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if ((*it)->background) out.push_back((*it)->clsId);
    return out;
}

// Puts the active applet first, then the rest top to bottom. For a stack A(background), B,
// C(background), listed bottom to top, the result is B, C, A.
std::vector<XRTClsId> AppletManager::running() const {
    std::vector<XRTClsId> out;
    if (Running *top = topForeground()) out.push_back(top->clsId);
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (out.empty() || (*it)->clsId != out.front()) out.push_back((*it)->clsId);
    return out;
}

// Observers see each delivery before the applet does; the handler runs inside a CallScope for the
// applet's module.
bool AppletManager::deliver(Running &r, uint16_t evt, uint16_t wParam, XRTDWord dwParam) {
    for (const auto &observer : deliveryObservers_) observer(r.clsId, evt, wParam, dwParam);
    CallScope scope(platform_, r.module);
    return IAPPLET_HandleEvent(r.applet, evt, wParam, dwParam) != 0;
}

void AppletManager::start(XRTClsId cls, const char *args) {
    // The argument text is copied now: the caller's buffer may be gone by the time the start runs.
    auto copy = args ? std::make_shared<std::string>(args) : nullptr;
    // The lambda shares ownership of the copy, so the pointer that doStart receives stays valid
    // for the whole call.
    platform_.loop().post([this, cls, copy] { doStart(cls, copy.get()); });
}

void AppletManager::doStart(XRTClsId cls, const std::string *args) {
    Running *previous = topForeground();
    if (Running *existing = find(cls)) {
        // Started again while running (in the background, or under another applet): bring it to
        // the top and give it a new start event.
        if (previous && previous != existing && !previous->suspended) {
            // The previous top gets its suspend only when it is a different applet that is not
            // already suspended.
            previous->suspended = true;
            deliver(*previous, EVT_APP_SUSPEND, 0, 0);
        }
        // Moving the unique_ptr keeps the Running object at the same address, so existing and
        // other pointers to it stay valid when it is moved to the end of stack_.
        auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto &p) { return p.get() == existing; });
        std::unique_ptr<Running> moved = std::move(*it);
        stack_.erase(it);
        moved->background = false;
        moved->suspended = false;
        if (args) moved->arguments.push_back(*args);
        // args points at the copy kept in arguments, so it outlives the caller's buffer; a restart
        // without arguments sets it to null.
        moved->startRecord.args = args ? moved->arguments.back().c_str() : nullptr;
        stack_.push_back(std::move(moved));
        Running &r = *stack_.back();
        deliver(r, EVT_APP_START, 0, reinterpret_cast<XRTDWord>(&r.startRecord));
        return;
    }

    Module *module = nullptr;
    void *object = nullptr;
    // Only classes the platform reports as applets are created; any other class counts as
    // XRT_ECLASSNOTSUPPORT. On failure the reason is recorded and sent as a diagnostic, while the
    // stack and the previous applet are left untouched.
    XRTResult result =
        platform_.isApplet(cls, &module) ? platform_.createInstance(cls, nullptr, &object) : XRT_ECLASSNOTSUPPORT;
    if (result != XRT_SUCCESS || !object) {
        std::string reason = "applet " + hexId(cls) + " could not be created (result " + std::to_string(result) + ")";
        startFailures_.push_back(reason);
        platform_.diagnostic(reason);
        return;
    }
    auto r = std::make_unique<Running>();
    r->clsId = cls;
    r->module = module;
    r->applet = static_cast<IApplet *>(object);
    if (args) r->arguments.push_back(*args);
    r->startRecord.clsId = cls;
    r->startRecord.rect = XRTRect{0, 0, static_cast<int16_t>(platform_.screen().width()),
                                  static_cast<int16_t>(platform_.screen().height())};
    r->startRecord.args = args ? r->arguments.back().c_str() : nullptr;

    // The previous applet is suspended before the new entry is pushed, so it is still topmost when
    // its suspend handler runs.
    if (previous && !previous->suspended) {
        previous->suspended = true;
        deliver(*previous, EVT_APP_SUSPEND, 0, 0);
    }
    stack_.push_back(std::move(r));
    Running &started = *stack_.back();
    // A false answer to EVT_APP_START counts as declining: the applet is released and the applet
    // below it gets its resume.
    if (!deliver(started, EVT_APP_START, 0, reinterpret_cast<XRTDWord>(&started.startRecord))) {
        std::string reason = "applet " + hexId(cls) + " declined to start";
        startFailures_.push_back(reason);
        platform_.diagnostic(reason);
        // It may have closed itself meanwhile; release it only if it is still here.
        auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto &p) { return p->clsId == cls; });
        if (it != stack_.end()) {
            Running *gone = it->get();
            release(gone);
        }
        resumeTop();
    }
}

XRTResult AppletManager::close(Module *caller, bool all) {
    if (all) {
        // Takes a snapshot of the class ids top to bottom and looks each one up again, because a
        // stop handler may remove other applets. Refusals are honoured, and no resume is sent at
        // the end.
        platform_.loop().post([this] {
            std::vector<XRTClsId> order;
            for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) order.push_back((*it)->clsId);
            for (XRTClsId cls : order)
                if (Running *r = find(cls)) stopOne(r, true);
        });
        return XRT_SUCCESS;
    }
    // "This applet": the caller's foreground applet nearest the top, else its topmost at all.
    Running *target = nullptr;
    for (auto it = stack_.rbegin(); it != stack_.rend() && !target; ++it)
        if ((*it)->module == caller && !(*it)->background) target = it->get();
    for (auto it = stack_.rbegin(); it != stack_.rend() && !target; ++it)
        if ((*it)->module == caller) target = it->get();
    if (!target) return XRT_EFAILED;
    XRTClsId cls = target->clsId;
    platform_.loop().post([this, cls] {
        Running *r = find(cls);
        if (!r) return;
        bool wasActive = r == topForeground();
        // The applet below gets its resume only if the closed applet was active and is really
        // gone.
        if (stopOne(r, true) && wasActive) resumeTop();
    });
    return XRT_SUCCESS;
}

bool AppletManager::stopOne(Running *r, bool honourRefusal) {
    // Starts at 1; the stop handler can clear it through the pointer in dwParam to refuse. The
    // function returns true when the applet is no longer on the stack.
    uint8_t mayClose = 1;
    deliver(*r, EVT_APP_STOP, 0, reinterpret_cast<XRTDWord>(&mayClose));
    // The handler may have closed or restarted things; look the applet up again.
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto &p) { return p.get() == r; });
    if (it == stack_.end()) return true;
    // A refusal keeps the applet in its place but marks it background and suspended, without
    // delivering a suspend event.
    if (!mayClose && honourRefusal) {
        bool wasActive = r == topForeground();
        r->background = true;
        r->suspended = true;
        if (wasActive) resumeTop();
        return false;
    }
    release(r);
    return true;
}

// Erases the entry before releasing the applet, so its release code no longer finds it in the
// stack; owned keeps the Running object alive until the call returns.
void AppletManager::release(Running *r) {
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto &p) { return p.get() == r; });
    if (it == stack_.end()) return;
    std::unique_ptr<Running> owned = std::move(*it);
    stack_.erase(it);
    CallScope scope(platform_, owned->module);
    IAPPLET_Release(owned->applet);
}

void AppletManager::resumeTop() {
    Running *top = topForeground();
    // Acts only on a suspended top, so repeated calls deliver one resume.
    if (top && top->suspended) {
        top->suspended = false;
        deliver(*top, EVT_APP_RESUME, 0, 0);
    }
}

void AppletManager::bringBack(XRTClsId cls) {
    platform_.loop().post([this, cls] {
        Running *r = find(cls);
        // Only a backgrounded applet comes back, through doStart with no arguments, so it gets a
        // new start event with null args.
        if (r && r->background) doStart(cls, nullptr);
    });
}

void AppletManager::sendToBackground(XRTClsId cls) {
    platform_.loop().post([this, cls] {
        Running *r = find(cls);
        if (!r || r->background) return;
        const bool wasActive = r == topForeground();
        // Only flags change: the applet gets no event, and if it was active the next foreground
        // applet gets its resume.
        r->background = true;
        r->suspended = true;
        if (wasActive) resumeTop();
    });
}

bool AppletManager::suspendActive() {
    Running *top = topForeground();
    // The state is checked now and returned; the queued task checks again because the top may have
    // changed before it runs.
    if (!top || top->suspended) return false;
    const XRTClsId cls = top->clsId;
    platform_.loop().post([this, cls] {
        Running *r = find(cls);
        if (r && !r->suspended && r == topForeground()) {
            r->suspended = true;
            deliver(*r, EVT_APP_SUSPEND, 0, 0);
        }
    });
    return true;
}

bool AppletManager::resumeActive() {
    Running *top = topForeground();
    if (!top || !top->suspended) return false;
    platform_.loop().post([this] { resumeTop(); });
    return true;
}

bool AppletManager::post(uint32_t flags, XRTClsId cls, uint16_t evt, uint16_t wParam, XRTDWord dwParam) {
    // A cls of 0 means the active applet. Observers hear about every post, queued or not. The
    // target is looked up again at delivery, and the event is dropped if the applet is gone.
    // XRT_POST_TOFRONT queues the task ahead of others.
    XRTClsId target = cls ? cls : active();
    bool queued = target != 0 && find(target) != nullptr;
    for (const auto &observer : observers_) observer(target, evt, wParam, dwParam, queued);
    if (!queued) return false;
    auto task = [this, target, evt, wParam, dwParam] {
        if (Running *r = find(target)) deliver(*r, evt, wParam, dwParam);
    };
    if (flags == XRT_POST_TOFRONT)
        platform_.loop().postFront(task);
    else
        platform_.loop().post(task);
    return true;
}

bool AppletManager::postText(uint32_t flags, XRTClsId cls, uint16_t evt, uint16_t wParam, std::string text) {
    XRTClsId target = cls ? cls : active();
    // The task shares ownership of the text, so the pointer in dwParam stays valid until delivery.
    // When nothing is queued, observers see a pointer that is valid only during their call.
    auto owned = std::make_shared<const std::string>(std::move(text));
    const auto dwParam = static_cast<XRTDWord>(reinterpret_cast<uintptr_t>(owned->c_str()));
    bool queued = target != 0 && find(target) != nullptr;
    for (const auto &observer : observers_) observer(target, evt, wParam, dwParam, queued);
    if (!queued) return false;
    auto task = [this, target, evt, wParam, owned] {
        if (Running *r = find(target))
            deliver(*r, evt, wParam, static_cast<XRTDWord>(reinterpret_cast<uintptr_t>(owned->c_str())));
    };
    if (flags == XRT_POST_TOFRONT)
        platform_.loop().postFront(task);
    else
        platform_.loop().post(task);
    return true;
}

// Delivers at once, without the loop; returns false when there is no such applet or its handler
// returns 0.
bool AppletManager::dispatch(XRTClsId cls, uint16_t evt, uint16_t wParam, XRTDWord dwParam) {
    Running *r = find(cls ? cls : active());
    return r && deliver(*r, evt, wParam, dwParam);
}

// Refusals are ignored, so an applet whose stop handler clears the flag is still released.
void AppletManager::closeAllNow() {
    while (!stack_.empty()) stopOne(stack_.back().get(), false);
}

} // namespace moss
