// The plug-in object (class XRTCLSID_PINPLUGIN): the pin bank's interface for applications and tools.
#pragma once

#include <mod/HostEnvironment.h>
#include <pin/IPinPlugin.h>

// Creates a plug-in object, (re)loading the module-wide pin table from the settings.
XRTResult PinPlugin_New(HostEnvironment *env, void **out);

// The settings that configure the bank.
#define PIN_SETTINGS_CONFIG "owner=0x010a45da;path=pinSettings.ini"
#define PIN_SETTINGS_NUM    "Configuration/Num"
#define PIN_SETTINGS_TYPE   "Configuration/PinType"
#define PIN_SETTINGS_STATE  "Configuration/PinState"
// The notification posted when an output pin is set.
#define PIN_NOTIFY_OUTPUT   "outputPin"
