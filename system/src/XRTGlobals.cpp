/* The module-wide global that holds the platform's helper table. Each module variant's entry stores
 * the table here before anything else of the deliverable runs. */
#include "xrt/XRTHelpers.h"

extern "C" {
const XRTHelpers *g_xrtHelpers = nullptr;
}
