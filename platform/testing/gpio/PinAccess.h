// The three ways a test reaches the plug-in interface: the plug-in object itself, a proxy whose
// calls reach a stub in this process (marshalled, no process boundary), and a proxy whose calls
// cross to a hosting mossim process. The plug-in must answer the same through each.
#pragma once

#include "testing/gpio/GpioSimulator.h"

#include <string>

namespace gpiotest {

enum class PinAccess { Direct, Marshalled, CrossProcess };

std::string accessName(PinAccess access);

// Opens a plug-in object (which reads the settings) through `access`; null with `result` set when
// creation fails.
IPinPlugin *openPlugin(GpioSimulator &sim, PinAccess access, XRTResult &result);

} // namespace gpiotest
