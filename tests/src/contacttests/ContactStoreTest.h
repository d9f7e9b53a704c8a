// contacttests: the component-test module of the contact store and the contact group store
// (class 0x0108D5CE), with its vCard files in its own directory.
#pragma once

#include <mod/HostEnvironment.h>
#include <pim/IContactStore.h>
#include <rdx/IRdxTest.h>
#include <svc/ISysTimer.h>
#include <xrt/ISignal.h>

#define XRTCLSID_CONTACTTESTS 0x0108D5CEu
#define CONTACT_KINDS         6
#define CONTACT_SOURCE        "ContactStoreTest"

typedef struct ContactTest {
    const IRdxTestModuleVtbl *pvt;
    volatile int32_t references;
    HostEnvironment *env;
    IRdxHarness *harness; /* not owned */
    /* the signal machinery of the change-signal cases */
    ISignal *signals[CONTACT_KINDS];
    ISignalCtl *signalCtls[CONTACT_KINDS];
    IBase *registrations[CONTACT_KINDS];
    int32_t expected[CONTACT_KINDS]; /* 0 must not fire, 1 must fire, 2 either */
    int32_t fired[CONTACT_KINDS];
    ISignalCBFactory *signalFactory;
    ISysTimer *timer;
    ISignal *timerSignal;
    ISignalCtl *timerCtl;
    /* the contact texts read from the vCard files */
    char **texts;
    int32_t textCount;
    int32_t textCapacity;
    /* the store a change-signal case keeps until its verdict */
    IContactStore *signalStore;
    int32_t failed;
} ContactTest;

MOD_BEGIN_C

XRTResult ContactTest_New(HostEnvironment *env, void **out);
extern const RdxCase g_contactCases[];
/* Drops the change-signal case's signals, timer and store. */
void ContactTest_ReleaseSignals(ContactTest *t);

MOD_END_C
