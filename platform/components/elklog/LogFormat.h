// The text form of a result log line: escaping of free text, the status words, and the verdict of
// a case from its results. The layout of a whole log is described in elk-log-format.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace moss::elklog {

// Result status values as the test modules pass them.
enum : int32_t { kSuccess = 1, kFailed = 2, kUnsupported = 5, kPostProgress = 6 };

// "SUCCESS", "FAILED", "UNSUPPORTED", "POSTPROGRESS"; any other value "STATUS<n>".
std::string statusWord(int32_t status);
// The value behind a status word; 0 for a word that is none of the four (and for "STATUS<n>", n).
int32_t statusValue(std::string_view word);

// A case's verdict, made from all the results it logged.
enum class Verdict { Passed, Failed, Unsupported, NoResult, Unknown };
const char *verdictWord(Verdict verdict); // "PASSED", "FAILED", "UNSUPPORTED", "NORESULT", "UNKNOWN"
Verdict verdictFromWord(std::string_view word);

// Collects results into a verdict: any failure fails the case; a status the log does not know makes
// it unknown; otherwise a success (or a progress report) passes it; only UNSUPPORTED results make it
// unsupported; no result at all is NoResult.
class VerdictBuilder {
public:
    void add(int32_t status);
    Verdict verdict() const;
    bool failed() const { return failed_; }

private:
    bool failed_ = false, unknown_ = false, passed_ = false, unsupported_ = false;
};

// Free text on one line: backslash, line feed, carriage return and tab as \\ \n \r \t, every other
// control character as \xHH. unescape reverses it and takes malformed escapes literally.
std::string escapeText(std::string_view text);
std::string unescapeText(std::string_view text);

// Seconds with millisecond precision, as "t=12.345".
std::string timeField(uint64_t ms);

} // namespace moss::elklog
