// The signal factory component (class XRTCLSID_SIGNALCBFACTORY). A signal pairs a handler with two
// objects: ISignal, which raises it, and ISignalCtl, which re-arms or detaches it.
//
// A raised signal runs its handler once, from the event loop, and is then disarmed until
// ISignalCtl_Enable re-arms it. Raising a disarmed signal is remembered and runs the handler when it
// is re-armed; raising it again while a run is pending changes nothing. Detach (or releasing both
// objects) means the handler never runs again.
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <xrt/ISignal.h>

#include <memory>
#include <new>

namespace moss {

namespace {

struct SignalState {
    Platform *platform = nullptr;
    Module *owner = nullptr; // the module whose handler this is
    XRTSignalFn fn = nullptr;
    void *context = nullptr;
    bool armed = true;
    bool raised = false;  // raised while disarmed
    bool pending = false; // a run is queued
    bool detached = false;
};

void queueRun(const std::shared_ptr<SignalState> &state) {
    state->pending = true;
    state->armed = false;
    std::weak_ptr<SignalState> weak = state;
    state->platform->loop().post([weak] {
        auto s = weak.lock();
        if (!s) return;
        s->pending = false;
        if (s->detached || !s->fn) return;
        CallScope scope(*s->platform, s->owner);
        s->fn(s->context);
    });
}

struct Signal : Counted<Signal, ISignal> {
    ISignal face;
    uint32_t references = 1;
    std::shared_ptr<SignalState> state; // freed with the last of signal and control; a queued run then does nothing
};

struct SignalCtl : Counted<SignalCtl, ISignalCtl> {
    ISignalCtl face;
    uint32_t references = 1;
    std::shared_ptr<SignalState> state;
};

XRTResult signalSet(ISignal *p) {
    auto &state = Signal::self(p)->state;
    if (state->detached) return XRT_EFAILED;
    if (state->pending) return XRT_SUCCESS;
    if (!state->armed) {
        state->raised = true;
        return XRT_SUCCESS;
    }
    queueRun(state);
    return XRT_SUCCESS;
}

XRTResult ctlEnable(ISignalCtl *p) {
    auto &state = SignalCtl::self(p)->state;
    if (state->detached) return XRT_EFAILED;
    if (state->pending) return XRT_SUCCESS;
    state->armed = true;
    if (state->raised) {
        state->raised = false;
        queueRun(state);
    }
    return XRT_SUCCESS;
}

XRTResult ctlDetach(ISignalCtl *p) {
    SignalCtl::self(p)->state->detached = true;
    return XRT_SUCCESS;
}

const ISignalVtbl kSignalTable = {Signal::addRef, Signal::release, Signal::queryInterface, signalSet};
const ISignalCtlVtbl kCtlTable = {SignalCtl::addRef, SignalCtl::release, SignalCtl::queryInterface, ctlEnable,
                                  ctlDetach};

struct Factory : CountedObject<Factory, ISignalCBFactory> {
    static const ISignalCBFactoryVtbl table;
    Factory(Platform &p, Module *caller) : platform(&p), owner(caller) {}
    Platform *platform;
    Module *owner;
};

XRTResult createSignal(ISignalCBFactory *p, XRTSignalFn fn, void *context, ISignal **outSignal, ISignalCtl **outCtl) {
    if (!outSignal || !outCtl) return XRT_EBADPARM;
    *outSignal = nullptr;
    *outCtl = nullptr;
    if (!fn) return XRT_EBADPARM;
    Factory &f = *Factory::self(p);
    auto state = std::make_shared<SignalState>();
    state->platform = f.platform;
    state->owner = f.owner;
    state->fn = fn;
    state->context = context;
    auto *signal = new (std::nothrow) Signal;
    auto *ctl = new (std::nothrow) SignalCtl;
    if (!signal || !ctl) {
        delete signal;
        delete ctl;
        return XRT_ENOMEMORY;
    }
    signal->face.pvt = &kSignalTable;
    signal->state = state;
    ctl->face.pvt = &kCtlTable;
    ctl->state = state;
    *outSignal = &signal->face;
    *outCtl = &ctl->face;
    return XRT_SUCCESS;
}

const ISignalCBFactoryVtbl Factory::table = {Factory::addRef, Factory::release, Factory::queryInterface, createSignal};

XRTResult makeFactory(const ComponentContext &ctx, void **out) {
    return makeObject<Factory>(out, ctx.platform, ctx.caller);
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_SIGNALCBFACTORY, "signals", makeFactory);

} // namespace moss
