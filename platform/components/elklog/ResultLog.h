// One result log as the ELKLog component keeps it: which file, which session, the case being
// written, and the rules that decide what reaches the file.
//
// - A run is opened by init(): in its session's block of the file (elk-log-format.md), either
//   starting the session anew, or appending to it (the user-mode part of a run, "-al"), or - when
//   ELK's resume record lies beside the log - continuing the run the device left mid-case.
// - A case opens with its first result line, named after the test module's current case, and
//   closes at flush() (ELK flushes before every case), at cleanup(), at end() or when the log goes.
// - With the "all results" filter every line is written as it comes, so nothing is lost when the
//   device goes away mid-case; discard() cuts the file back to where the case began. With the
//   "failures only" filter a case is held until it closes and written only when it failed.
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

    void setFilter(int32_t filter) { failuresOnly_ = filter == 1; }
    void setSession(int32_t session) { session_ = session; }
    void setUserMode(bool userMode) { userMode_ = userMode; }
    int32_t session() const { return session_; }
    bool failuresOnly() const { return failuresOnly_; }

    void flush() { closeCase(); }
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
        uint64_t startOffset = 0; // file size when the case began (write-through)
        std::string held;         // lines held back under the failures-only filter
        VerdictBuilder verdict;
    };

    bool ensureRun();
    OpenCase &ensureCase();
    void closeCase();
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
    // The case end() closed, while nothing has been logged since: a note line it still writes
    // (a suite logs "TEST COMPLETE" after ending its log) belongs to it, not to a new block.
    std::optional<CaseIdentity> endedCase_;
    std::optional<OpenCase> case_;
    // After a resume: the case the device left mid-way; its next lines continue it.
    std::optional<LoggedCase> interrupted_;
    uint32_t casesClosed_ = 0;
    std::set<int32_t> planned_; // case numbers named in this module run
    std::map<Verdict, uint32_t> tally_;
};

} // namespace moss::elklog
