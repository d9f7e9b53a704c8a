// The system timer (class 0x01028C22): a one-shot timer on the device clock that raises the signal
// associated with it. Its loop timer is cancelled on Stop, on a new Start and on the last Release.
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <svc/ISysTimer.h>

#include <optional>

namespace moss {

namespace {

struct SysTimer : CountedObject<SysTimer, ISysTimer> {
    static const ISysTimerVtbl table;
    explicit SysTimer(Platform &p) : platform(&p) {}
    Platform *platform;
    ISignal *signal = nullptr;
    std::optional<EventLoop::TimerId> pending;

    void cancel() {
        if (pending) platform->loop().cancelTimer(*pending);
        pending.reset();
    }
    ~SysTimer() {
        cancel();
        if (signal) ISignal_Release(signal);
    }
};

XRTResult associate(ISysTimer *p, ISignal *signal) {
    auto *t = SysTimer::self(p);
    if (signal) signal->pvt->AddRef(signal);
    if (t->signal) ISignal_Release(t->signal);
    t->signal = signal;
    return XRT_SUCCESS;
}

XRTResult start(ISysTimer *p, uint32_t ms) {
    auto *t = SysTimer::self(p);
    if (!t->signal) return XRT_EBADPARM;
    t->cancel();
    t->pending = t->platform->loop().addTimer(ms, [t] {
        t->pending.reset();
        if (t->signal) ISignal_Set(t->signal);
    });
    return XRT_SUCCESS;
}

XRTResult stop(ISysTimer *p) {
    SysTimer::self(p)->cancel();
    return XRT_SUCCESS;
}

const ISysTimerVtbl SysTimer::table = {
    SysTimer::addRef, SysTimer::release, SysTimer::queryInterface, associate, start, stop};

XRTResult makeSysTimer(const ComponentContext &ctx, void **out) { return makeObject<SysTimer>(out, ctx.platform); }

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_SYSTIMER, "system timer", makeSysTimer);

} // namespace moss
