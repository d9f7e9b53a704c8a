// The helper-function table handed to every older-kind module at load.
#pragma once

#include <xrt/XRTHelpers.h>

namespace moss {

// The one table (plain C functions; those that need the device reach it through
// Platform::active()).
const XRTHelpers *helperTable();

// Seconds since 1980-01-01 00:00:00 UTC, the epoch current_date counts from.
constexpr int64_t kDeviceEpochOffset = 315532800; // 1980-01-01 in seconds since 1970

} // namespace moss
