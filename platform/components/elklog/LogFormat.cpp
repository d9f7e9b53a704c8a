// Text form of result log lines.
#include "LogFormat.h"

#include <cstdio>

namespace moss::elklog {

// Returns one of four fixed words, or for any other value "STATUS" followed by the number. For
// example, 3 gives "STATUS3" and -7 gives "STATUS-7", and statusValue reads both back unchanged.
std::string statusWord(int32_t status) {
    switch (status) {
    case kSuccess: return "SUCCESS";
    case kFailed: return "FAILED";
    case kUnsupported: return "UNSUPPORTED";
    case kPostProgress: return "POSTPROGRESS";
    default: return "STATUS" + std::to_string(status);
    }
}

int32_t statusValue(std::string_view word) {
    if (word == "SUCCESS") return kSuccess;
    if (word == "FAILED") return kFailed;
    if (word == "UNSUPPORTED") return kUnsupported;
    if (word == "POSTPROGRESS") return kPostProgress;
    // A word shorter than six characters yields a shorter substr and fails the comparison; a bare
    // "STATUS" fails the size check and falls through to 0.
    if (word.substr(0, 6) == "STATUS" && word.size() > 6) {
        int32_t value = 0;
        bool negative = false;
        size_t i = 6;
        if (word[i] == '-') {
            negative = true;
            ++i;
        }
        // Digits are read up to the first non-digit, so "STATUS3x" gives 3 and "STATUS-" gives 0.
        for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
            // The check runs before the next digit is added, so the largest value reached is
            // 100000000 * 10 + 9, which fits in int32. For example, "STATUS99999999999999" stops
            // after nine digits at 999999999.
            if (value > 100000000) break; // far beyond any status; keeps the sum in range
            value = value * 10 + (word[i] - '0');
        }
        return negative ? -value : value;
    }
    // An unrecognised word gives 0, which names no status, so VerdictBuilder::add counts it as
    // unknown.
    return 0;
}

const char *verdictWord(Verdict verdict) {
    switch (verdict) {
    case Verdict::Passed: return "PASSED";
    case Verdict::Failed: return "FAILED";
    case Verdict::Unsupported: return "UNSUPPORTED";
    case Verdict::NoResult: return "NORESULT";
    // Unknown falls out of the switch to "UNKNOWN". verdictFromWord tries only the other four
    // words, so "UNKNOWN" and any unmatched word both map to Unknown.
    case Verdict::Unknown: break;
    }
    return "UNKNOWN";
}

Verdict verdictFromWord(std::string_view word) {
    for (Verdict v : {Verdict::Passed, Verdict::Failed, Verdict::Unsupported, Verdict::NoResult}) {
        if (word == verdictWord(v)) return v;
    }
    return Verdict::Unknown;
}

void VerdictBuilder::add(int32_t status) {
    switch (status) {
    case kFailed: failed_ = true; break;
    case kSuccess:
    // A progress report counts as a pass on its own, just as a success does.
    case kPostProgress: passed_ = true; break;
    case kUnsupported: unsupported_ = true; break;
    default: unknown_ = true; break;
    }
}

// The order of the checks sets precedence. {5, 1} gives Passed because passed_ is tested before
// unsupported_, and {9, 2} gives Failed because failed_ is tested before unknown_.
Verdict VerdictBuilder::verdict() const {
    if (failed_) return Verdict::Failed;
    if (unknown_) return Verdict::Unknown;
    if (passed_) return Verdict::Passed;
    if (unsupported_) return Verdict::Unsupported;
    return Verdict::NoResult;
}

std::string escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Reading bytes as unsigned char keeps bytes of 0x80 and above from comparing below 0x20, so
    // multibyte UTF-8 text passes through unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[5];
                // Five bytes hold the backslash, the x, two hex digits and the terminator. For
                // example, 0x07 becomes "\x07" and 0x7F becomes "\x7F".
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::string unescapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash that is the last character has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char next = text[i + 1];
        switch (next) {
        case '\\':
            out += '\\';
            ++i;
            break;
        case 'n':
            out += '\n';
            ++i;
            break;
        case 'r':
            out += '\r';
            ++i;
            break;
        case 't':
            out += '\t';
            ++i;
            break;
        case 'x':
            // Two hex digits of either case must follow the x. "\x4" at the end of the text does
            // not qualify and falls through to the literal copy.
            if (i + 3 < text.size() && hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
                out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
                i += 3;
                break;
            }
            [[fallthrough]];
        // Only the backslash is copied here; the character after it is copied as ordinary text on
        // the next pass of the loop.
        default: out += c; break;
        }
    }
    return out;
}

std::string timeField(uint64_t ms) {
    char buf[40];
    // Whole seconds and a zero-padded millisecond part: 12345 gives "t=12.345" and 7 gives
    // "t=0.007". Forty bytes fit the largest uint64 quotient.
    std::snprintf(buf, sizeof buf, "t=%llu.%03u", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned>(ms % 1000));
    return buf;
}

} // namespace moss::elklog
