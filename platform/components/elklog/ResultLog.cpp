// One result log: sessions, runs and cases written to the log file as elk-log-format.md lays out.
#include "ResultLog.h"

#include <system_error>

namespace moss::elklog {

namespace {

constexpr const char *kHeader = "# ELK result log, format 1: one record per line, see elk-log-format.md\n";

bool plainFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0:", 4)) == std::string_view::npos;
}

} // namespace

ResultLog::~ResultLog() {
    // The run stays open in the file: a log released without cleanup (the device went away) is
    // continued when ELK resumes the run.
    closeCase();
}

std::optional<std::filesystem::path> ResultLog::path() const {
    if (!storage_) return std::nullopt;
    return storage_->path();
}

XRTResult ResultLog::init(LogEnvironment env, std::string_view logName, std::string_view moduleName, CaseSource cases,
                          ProgressSink progress, bool append) {
    if (!plainFileName(logName)) return XRT_EBADPARM;
    if (storage_) {
        closeCase();
        if (runOpen_) writeSummary();
        runOpen_ = false;
    }
    env_ = std::move(env);
    writeFailureSaid_ = false;
    // Through the device's path check, as a module's own file: a log that is a symbolic link
    // leading out of the device is refused, not followed.
    std::filesystem::path logFile = env_.directory / std::string(logName);
    if (env_.files) {
        auto resolved = env_.files->resolve(logName, &env_.directory);
        if (!resolved) {
            storage_.reset();
            runOpen_ = false;
            return XRT_EBADPARM;
        }
        logFile = *resolved;
    }
    storage_.emplace(env_.files, logFile);
    moduleName_ = std::string(moduleName);
    cases_ = std::move(cases);
    progress_ = std::move(progress);
    tally_.clear();
    casesClosed_ = 0;
    interrupted_.reset();
    closed_.reset();
    planned_.clear();

    std::error_code ec;
    const bool resumed = !append && std::filesystem::exists(env_.directory / kResumeRecordName, ec);
    SessionBlocks file = splitSessions(storage_->readAll());
    if (file.preamble.empty() && file.blocks.empty()) file.preamble = kHeader;

    std::optional<size_t> found;
    for (size_t i = file.blocks.size(); i-- > 0;) {
        if (file.blocks[i].number == session_) {
            found = i;
            break;
        }
    }

    bool rewrite = false;
    bool continueRun = false;
    if (found && (append || resumed)) {
        // The session goes on: its block must be the last so that appended lines belong to it.
        if (*found + 1 != file.blocks.size()) {
            SessionBlock block = std::move(file.blocks[*found]);
            file.blocks.erase(file.blocks.begin() + static_cast<std::ptrdiff_t>(*found));
            file.blocks.push_back(std::move(block));
            rewrite = true;
        }
        if (resumed) {
            LogDocument doc = parseLog(file.blocks.back().text);
            if (!doc.sessions.empty() && !doc.sessions.back().runs.empty()) {
                const LoggedRun &run = doc.sessions.back().runs.back();
                continueRun = true;
                for (size_t i = 0; i < run.cases.size(); ++i) {
                    if (i + 1 == run.cases.size()) {
                        interrupted_ = run.cases[i];
                    } else {
                        ++tally_[run.cases[i].verdict()];
                    }
                }
            }
        }
    } else if (found) {
        // A new run of this session replaces what the session held.
        file.blocks.erase(file.blocks.begin() + static_cast<std::ptrdiff_t>(*found));
        found.reset();
        rewrite = true;
    }

    std::string added;
    if (!found) added = "SESSION " + std::to_string(session_) + "\n";
    if (continueRun) {
        added += "RESUMED " + timeField(now()) + "\n";
    } else {
        added += runLine();
    }
    runOpen_ = true;

    bool written;
    if (rewrite) {
        std::string text = file.preamble;
        for (const SessionBlock &b : file.blocks) {
            text += b.text;
            if (!text.empty() && text.back() != '\n') text += '\n';
        }
        written = storage_->replace(text + added);
    } else {
        std::string prefix;
        if (storage_->size() == 0) {
            prefix = file.preamble;
        } else {
            std::string existing = storage_->readAll();
            if (!existing.empty() && existing.back() != '\n') prefix = "\n"; // a line cut short
        }
        written = storage_->append(prefix + added);
    }
    if (!written) {
        noteRefusedWrite();
        return XRT_EFAILED;
    }
    return XRT_SUCCESS;
}

// Only a full device sets the file-system-full indicator (ELK then ends the run with "MOSS File
// System Full"); any other refusal of the host is said as it is, once per log.
void ResultLog::noteRefusedWrite() {
    if (storage_->refusedForSpace() || (env_.files && env_.files->full())) {
        full_ = true;
        return;
    }
    if (writeFailureSaid_) return;
    writeFailureSaid_ = true;
    if (env_.writeFailed)
        env_.writeFailed(
            "the result log " + storage_->path().string() + " cannot be written: " +
            (storage_->hostError().empty() ? std::string("the host refused the write") : storage_->hostError()));
}

bool ResultLog::writeFile(std::string_view text) {
    if (!storage_) return false;
    if (!storage_->append(text)) {
        noteRefusedWrite();
        return false;
    }
    return true;
}

void ResultLog::tell(LogEvent::Kind kind, std::string_view record, Verdict verdict) const {
    if (!env_.events) return;
    LogEvent event;
    event.kind = kind;
    event.module = moduleName_;
    if (case_) {
        event.caseName = case_->id.name;
        event.number = case_->id.number;
    }
    if (!record.empty() && record.back() == '\n') record.remove_suffix(1);
    event.record = std::string(record);
    event.verdict = verdict;
    env_.events(event);
}

void ResultLog::writeCaseLine(std::string text) {
    tell(LogEvent::Kind::Record, text);
    if (case_ && case_->held) {
        *case_->held += text;
    } else {
        writeFile(text);
    }
}

void ResultLog::setFilter(int32_t filter) {
    const bool failuresOnly = filter == 1;
    if (failuresOnly == failuresOnly_) return;
    failuresOnly_ = failuresOnly;
    if (!case_) return;
    if (failuresOnly) {
        holdOpenCase();
    } else {
        releaseHeldCase();
    }
}

void ResultLog::holdOpenCase() {
    if (!storage_ || case_->held || case_->continued) return;
    // The case's records so far come back off the file into the held ones: kept whole, the case is
    // written when it closes unless it passed, like every other case under this filter.
    const std::string text = storage_->readAll();
    if (case_->startOffset > text.size()) return;
    if (!storage_->truncate(case_->startOffset)) {
        noteRefusedWrite();
        return; // still in the file: the case stays written through
    }
    case_->held = text.substr(case_->startOffset);
}

void ResultLog::releaseHeldCase() {
    if (!case_->held) return;
    std::string held = std::move(*case_->held);
    case_->held.reset();
    case_->startOffset = storage_ ? storage_->size() : 0;
    writeFile(held);
}

std::string ResultLog::runLine() const {
    return std::string("RUN ") + (userMode_ ? "user " : "kernel ") +
           (env_.deviceDate ? env_.deviceDate() : std::string("-")) + " " + timeField(now()) + " " +
           escapeText(moduleName_) + "\n";
}

bool ResultLog::ensureRun() {
    if (!storage_) return false;
    if (!runOpen_ && reopenClosedCase()) return true;
    closed_.reset();
    if (!runOpen_) {
        // Results after end() or cleanup() start a new block of the same session.
        writeFile(runLine());
        runOpen_ = true;
    }
    return true;
}

CaseIdentity ResultLog::currentCase() const {
    CaseIdentity id = cases_ ? cases_() : CaseIdentity{};
    if (id.name.empty()) id.name = "(module)";
    if (id.number < 0) id.number = 0;
    return id;
}

ResultLog::OpenCase &ResultLog::ensureCase() {
    if (case_) return *case_;
    const CaseIdentity id = currentCase();
    case_.emplace();
    case_->id = id;
    case_->startOffset = storage_ ? storage_->size() : 0;
    if (interrupted_) {
        std::optional<LoggedCase> left = std::move(interrupted_);
        interrupted_.reset();
        if (left->name == id.name && left->number == id.number) {
            // The case the device left goes on: no new record, its earlier results still count.
            for (const LoggedResult &r : left->results) case_->verdict.add(r.status);
            case_->continued = true;
            tell(LogEvent::Kind::CaseOpened);
            return *case_;
        }
        ++tally_[left->verdict()];
        ++casesClosed_;
    }
    if (failuresOnly_) case_->held.emplace();
    tell(LogEvent::Kind::CaseOpened);
    writeCaseLine("CASE " + std::to_string(id.number) + " " + timeField(now()) + " " + escapeText(id.name) + "\n");
    return *case_;
}

void ResultLog::closeCase() {
    if (!case_) return;
    Verdict v = case_->verdict.verdict();
    std::string done = std::string("DONE ") + verdictWord(v) + " " + timeField(now()) + "\n";
    if (!case_->held) {
        writeFile(done);
    } else if (v != Verdict::Passed) {
        // Only a pass goes unwritten: a case that failed, was unsupported or has no verdict is
        // what the reader of a failures-only log is looking for.
        writeFile(*case_->held + done);
    }
    ++tally_[v];
    ++casesClosed_;
    tell(LogEvent::Kind::CaseClosed, done, v);
    case_.reset();
}

void ResultLog::flush() {
    closeCase();
    // ELK moves on: a record from now on belongs to a new case, even one of the same name and
    // number (a repeat), never to a case that end() or cleanup() closed.
    closed_.reset();
}

std::optional<ResultLog::ClosedRun> ResultLog::snapshotBeforeClose() const {
    if (!case_ || !runOpen_ || !storage_) return std::nullopt;
    return ClosedRun{*case_, storage_->size(), tally_, casesClosed_, interrupted_};
}

bool ResultLog::reopenClosedCase() {
    if (!closed_ || case_) return false;
    std::optional<ClosedRun> closed = std::move(closed_);
    closed_.reset();
    const CaseIdentity id = currentCase();
    if (id.name != closed->openCase.id.name || id.number != closed->openCase.id.number) return false;
    if (!storage_->truncate(closed->fileSize)) {
        noteRefusedWrite();
        return false;
    }
    case_ = std::move(closed->openCase);
    tally_ = std::move(closed->tally);
    casesClosed_ = closed->casesClosed;
    interrupted_ = std::move(closed->interrupted);
    runOpen_ = true;
    tell(LogEvent::Kind::CaseOpened); // it goes on: its close comes again
    return true;
}

void ResultLog::writeSummary() {
    if (interrupted_) {
        ++tally_[interrupted_->verdict()];
        interrupted_.reset();
    }
    uint32_t total = 0;
    for (const auto &[verdict, count] : tally_) total += count;
    std::string text = "END cases=" + std::to_string(total);
    for (Verdict v : {Verdict::Passed, Verdict::Failed, Verdict::Unsupported, Verdict::NoResult, Verdict::Unknown}) {
        std::string word = verdictWord(v);
        for (char &c : word) c = static_cast<char>(c - 'A' + 'a');
        text += " " + word + "=" + std::to_string(tally_[v]);
    }
    writeFile(text + " " + timeField(now()) + "\n");
    tally_.clear();
}

void ResultLog::cleanup(bool forUserMode) {
    std::optional<ClosedRun> closing = snapshotBeforeClose();
    closeCase();
    if (!runOpen_) return;
    closed_ = std::move(closing);
    if (forUserMode) {
        if (interrupted_) {
            ++tally_[interrupted_->verdict()];
            interrupted_.reset();
        }
        writeFile("HANDOVER user " + timeField(now()) + " passed=" + std::to_string(tally_[Verdict::Passed]) + "\n");
    } else {
        writeSummary();
    }
    runOpen_ = false;
}

void ResultLog::end() {
    std::optional<ClosedRun> closing = snapshotBeforeClose();
    closeCase();
    if (!runOpen_) return;
    writeSummary();
    runOpen_ = false;
    closed_ = std::move(closing);
}

void ResultLog::discard() {
    if (!case_) return;
    if (!case_->held && storage_ && !storage_->truncate(case_->startOffset)) noteRefusedWrite();
    case_.reset();
}

void ResultLog::expectCase(int32_t number, std::string_view name) {
    if (!ensureRun() || !planned_.insert(number).second) return;
    writeFile("PLAN " + std::to_string(number) + " " + escapeText(name) + "\n");
}

void ResultLog::writeModVersion(std::string_view version) {
    if (!ensureRun()) return;
    writeFile("VERSION " + escapeText(version) + "\n");
}

void ResultLog::start(int32_t subCase, std::string_view title) {
    if (!ensureRun()) return;
    ensureCase();
    writeCaseLine("START " + std::to_string(subCase) + " " + escapeText(title) + "\n");
    if (progress_) progress_(subCase);
}

void ResultLog::result(int32_t status, int32_t subCase, std::string_view text) {
    if (!ensureRun()) return;
    OpenCase &c = ensureCase();
    c.verdict.add(status);
    writeCaseLine("RESULT " + statusWord(status) + " " + std::to_string(subCase) + " " + escapeText(text) + "\n");
}

void ResultLog::line(std::string_view keyword, std::string_view text) {
    if (!ensureRun()) return;
    ensureCase();
    writeCaseLine(std::string(keyword) + " " + escapeText(text) + "\n");
}

} // namespace moss::elklog
