// The files ELK keeps in its applet's folder beside the result logs, as the platform reads them:
// the resume record (the run in progress, so that a run the device left goes on after a restart)
// and the debug file (one line per status message ELK showed). ELK writes both; the platform only
// looks at them to judge a run. Test code that plants or damages these files uses these names too.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace moss::elklog {

// The resume record, in ELK's applet folder.
inline constexpr const char *kResumeRecordName = "elk.pref";
// ELK's debug file, below ELK's applet folder.
inline constexpr const char *kDebugFileName = "Shared/tvk/elk.dbg";
// A result log's file extension.
inline constexpr const char *kResultLogExtension = ".elk";

// The case a resume record says is in progress, as a number counted from 1 (its index in the
// test list + 1); nullopt for a record too short to hold one. The record starts with the test
// module's class ID (4 bytes) and the index of the case in progress (4 bytes, little-endian).
std::optional<uint32_t> caseInProgress(std::string_view record);

} // namespace moss::elklog
