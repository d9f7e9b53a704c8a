// One result log as the ELKLog component keeps it: which file, which session, the case being
// written, and the rules that decide what reaches the file.
//
// - A run is opened by init(): in its session's block of the file (elk-log-format.md), either
//   starting the session anew, or appending to it (the user-mode part of a run, "-al"), or - when
//   ELK's resume record lies beside the log - continuing the run the device left mid-case.
// - A case opens with its first result line, named after the test module's current case, and
//   closes at flush() (ELK flushes before every case), at cleanup(), at end() or when the log goes.
//   When the module logs on for the case that end() or cleanup() closed, the close is taken back
//   (its records cut off the file) and the case goes on where it was: a case is never logged twice.
// - With the "all results" filter every line is written as it comes, so nothing is lost when the
//   device goes away mid-case; discard() cuts the file back to where the case began. With the
//   "failures only" filter a case is held until it closes and written only when it failed.
// - The filter applies from the next record on, and a case is always kept whole by one rule:
//   switching to "failures only" mid-case takes the case's records written so far back off the
//   file into the held ones, switching to "all" writes the held ones out before the next record.
// - A write the device refuses sets the file-system-full indicator; the log stays usable.
#pragma once

#include "ElkFiles.h"
#include "LogDocument.h"
#include "LogEvents.h"
#include "LogStorage.h"

#include <xrt/XRTBase.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace moss::elklog {

struct CaseIdentity {
    std::string name;    // empty: no case is current
    int32_t number = -1; // index + 1 in the module's list; -1 when none
};

struct LogEnvironment {
    DeviceFiles *files = nullptr;                 // space accounting; null: none
    std::filesystem::path directory;              // host directory the log lies in
    std::function<uint64_t()> nowMs;              // device clock
    std::function<std::string()> deviceDate;      // "YYYY-MM-DDTHH:MM:SS"
    std::function<void(const LogEvent &)> events; // told as cases open, records go in, cases close
    // Told when the host fails a write for another reason than a full device (a read-only device).
    std::function<void(const std::string &)> writeFailed;
};

class ResultLog {
public:
    using CaseSource = std::function<CaseIdentity()>;
    using ProgressSink = std::function<void(int32_t subCase)>;

    ResultLog() = default;
    ~ResultLog();
    ResultLog(const ResultLog &) = delete;
    ResultLog &operator=(const ResultLog &) = delete;

    // Opens the log `logName` (a plain file name) in env.directory. XRT_EBADPARM for a name that is
    // not a plain file name, XRT_EFAILED when the device refused the write (and the indicator is set).
    XRTResult init(LogEnvironment env, std::string_view logName, std::string_view moduleName, CaseSource cases,
                   ProgressSink progress, bool append);

    void setFilter(int32_t filter);
    void setSession(int32_t session) { session_ = session; }
    void setUserMode(bool userMode) { userMode_ = userMode; }
    int32_t session() const { return session_; }
    bool failuresOnly() const { return failuresOnly_; }

    void flush();
    uint32_t state() const { return casesClosed_; }
    // Ends the module run: the summary line, or the hand-over line when the run goes on in the
    // user-mode applet.
    void cleanup(bool forUserMode);
    bool fileSystemFull() const { return full_; }
    bool opened() const { return storage_.has_value(); }
    std::optional<std::filesystem::path> path() const;

    // ELK names a case it is to run in this module run (a PLAN record, written once per case
    // number and run, whatever the filter).
    void expectCase(int32_t number, std::string_view name);
    void writeModVersion(std::string_view version);
    void start(int32_t subCase, std::string_view title);
    void result(int32_t status, int32_t subCase, std::string_view text);
    void line(std::string_view keyword, std::string_view text); // LOG, NOTE, INFO, VALUE
    void end();
    void discard();

private:
    struct OpenCase {
        CaseIdentity id;
        uint64_t startOffset = 0; // where the case's records begin in the file (written through)
        // The case's records held back under the failures-only filter; none: written through.
        std::optional<std::string> held;
        // It goes on from a CASE record an earlier run left in the file (a resume): that record
        // cannot be held back, so the case stays written through whatever the filter.
        bool continued = false;
        VerdictBuilder verdict;
    };
    // What end() or cleanup() closed while a case was open, to be taken back if the module logs
    // on for that very case.
    struct ClosedRun {
        OpenCase openCase;
        uint64_t fileSize = 0; // the file before the closing records
        std::map<Verdict, uint32_t> tally;
        uint32_t casesClosed = 0;
        std::optional<LoggedCase> interrupted;
    };

    bool ensureRun();
    OpenCase &ensureCase();
    void closeCase();
    // The identity of the test module's current case, as a case record names it.
    CaseIdentity currentCase() const;
    // The run state before end() or cleanup() closes the run; null when no case is open.
    std::optional<ClosedRun> snapshotBeforeClose() const;
    // Reopens the case end() or cleanup() closed when it is still the current one; false (and the
    // snapshot dropped) otherwise.
    bool reopenClosedCase();
    // The failures-only filter switched on or off while a case is open.
    void holdOpenCase();
    void releaseHeldCase();
    std::string runLine() const;
    void writeSummary();
    // Writes straight to the file; false (and the indicator set) when refused.
    bool writeFile(std::string_view text);
    void noteRefusedWrite();
    // A case line: to the file, or held back under the failures-only filter.
    void writeCaseLine(std::string text);
    uint64_t now() const { return env_.nowMs ? env_.nowMs() : 0; }
    void tell(LogEvent::Kind kind, std::string_view record = {}, Verdict verdict = Verdict::NoResult) const;

    LogEnvironment env_;
    std::optional<LogStorage> storage_;
    std::string moduleName_;
    CaseSource cases_;
    ProgressSink progress_;
    int32_t session_ = 0;
    bool userMode_ = false;
    bool failuresOnly_ = false;
    bool full_ = false;
    bool writeFailureSaid_ = false;
    bool runOpen_ = false;
    // The run end() or cleanup() closed with a case open, while nothing has been logged since: a
    // line for that case still to come (a suite logs "TEST COMPLETE" after ending its log, a script
    // logs its result after a clean-up) continues it instead of opening a new block.
    std::optional<ClosedRun> closed_;
    std::optional<OpenCase> case_;
    // After a resume: the case the device left mid-way; its next lines continue it.
    std::optional<LoggedCase> interrupted_;
    uint32_t casesClosed_ = 0;
    std::set<int32_t> planned_; // case numbers named in this module run
    std::map<Verdict, uint32_t> tally_;
};

} // namespace moss::elklog
