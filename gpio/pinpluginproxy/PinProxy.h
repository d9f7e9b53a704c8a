// The text-command proxy object of pinpluginproxy.
#pragma once

#include <mod/HostEnvironment.h>
#include <pin/IPinProxy.h>

XRTResult PinProxy_New(HostEnvironment *env, void **out);
