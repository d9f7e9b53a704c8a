// A result log read back: its sessions, the module runs in each, the cases of each run with their
// results. Reading is lenient: blank lines, comments and keywords it does not know are passed over,
// and a log cut short (the device stopped mid-case) still reads up to where it ends.
#pragma once

#include "LogFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moss::elklog {

struct LoggedResult {
    int32_t status = 0;
    int32_t subCase = 0;
    std::string text;
};

struct LoggedCase {
    int32_t number = 0; // index + 1 in the module's test list; 0 outside any case
    std::string name;
    uint64_t startMs = 0;
    std::optional<uint64_t> endMs; // absent when the case never closed
    std::vector<LoggedResult> results;
    std::vector<std::string> lines; // what the case logged, readable, in order
    // The records as written, from the one after its CASE record up to its DONE record (exclusive).
    std::vector<std::string> records;

    Verdict verdict() const;
    // The text that best explains the verdict: the first failure's, else the last non-empty one.
    std::string summaryText() const;
};

struct LoggedRun {
    std::string module;
    bool userMode = false;
    std::string date;    // device date and time at the start, "YYYY-MM-DDTHH:MM:SS"
    std::string version; // the module's version text, when it wrote one
    uint64_t startMs = 0;
    std::vector<LoggedCase> cases;
    bool resumed = false;    // continued after the device went away mid-run
    bool handedOver = false; // continues in the user-mode applet
    bool ended = false;      // closed with its summary
    // The cases ELK named for this run before it began (PLAN records), in its order.
    struct PlannedCase {
        int32_t number = 0;
        std::string name;
    };
    std::vector<PlannedCase> planned;
    // Cases that passed, as the closing line (END or HANDOVER) counts them: with the failures-only
    // filter, passed cases leave no CASE record of their own.
    std::optional<uint32_t> passedCount;
};

struct LoggedSession {
    int32_t number = 0;
    std::vector<LoggedRun> runs;
    std::vector<std::string> records; // every record of the session as written, its SESSION record first

    // The records of every case of this session named `caseName`, in order.
    std::vector<std::string> caseRecords(std::string_view caseName) const;
};

struct LogDocument {
    std::vector<LoggedSession> sessions;
    // The session written last (the log's current one); null for an empty log.
    const LoggedSession *latest() const { return sessions.empty() ? nullptr : &sessions.back(); }
};

LogDocument parseLog(std::string_view text);

// "t=12.345" -> 12345; nullopt when the field is not of that form.
std::optional<uint64_t> parseTimeField(std::string_view field);

// The log text cut into its session blocks: the text before the first SESSION line, then each
// block from its SESSION line up to the next one.
struct SessionBlock {
    int32_t number = 0;
    std::string text;
};
struct SessionBlocks {
    std::string preamble;
    std::vector<SessionBlock> blocks;
};
SessionBlocks splitSessions(std::string_view text);

} // namespace moss::elklog
