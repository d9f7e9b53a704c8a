// Named points in work that must survive the process being killed (an install moving files into
// the device). Each point is a place where a kill may fall; tests make the process kill itself
// there to prove that the work, restarted, ends consistent:
//
//   MOSS_CRASH_AT=<point name>   the process sends itself SIGKILL when it reaches that point
//
// Without the variable a point does nothing.
#pragma once

namespace moss::support {

void crashPoint(const char *name);

} // namespace moss::support
