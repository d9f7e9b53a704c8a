/*
 * Converts the value text of vCard/vCalendar properties into flat binary records and back.
 * encodeParsed picks a record layout from valueKind of the property id and parses the text into
 * it. Text values become NUL-terminated UTF-16. Every other kind is built in a Block, whose
 * pointer fields hold offsets from the block's start. relocateParsed turns those offsets into real
 * pointers, and must run once on the block at its final address before decodeParsed reads it.
 * decodeParsed uses BlockView to check that every pointer lands inside the caller's size, then
 * formats the text again. libical handles calendar arithmetic and iCalendar rules; vCalendar 1.0
 * rules are parsed and written by hand.
 */
#include "ValueCodec.h"

#include "PropertyTable.h"
#include "TextCodec.h"

#include <vobject/IvObject.h>

#include <libical/ical.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace moss::vobject {

namespace {

// ---- Building blocks: records are built with offsets in place of pointers, then relocated. ----

class Block {
public:
    // Pads to T's alignment (counted from the block's start), appends T's bytes and returns the
    // record's offset; encodeParsed always puts the main record first, so it sits at offset 0.
    template <class T>
    size_t put(const T &record) {
        size_t at = align(alignof(T));
        bytes_.resize(at + sizeof(T));
        std::memcpy(bytes_.data() + at, &record, sizeof(T));
        return at;
    }
    // Adds no padding. Even an empty text takes one zero byte, so a text put after a record always
    // gets a non-zero offset, which relocateParsed will not mistake for null.
    size_t putText(const std::string &s) {
        size_t at = bytes_.size();
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        bytes_.push_back(0);
        return at;
    }
    // Writes the words followed by a zero word; BlockView::words stops at the first zero, so the
    // zero terminator is what ends the list on decode.
    size_t putWords(const std::vector<uint32_t> &words) {
        size_t at = align(alignof(uint32_t));
        for (uint32_t w : words) appendRaw(&w, sizeof w);
        uint32_t zero = 0;
        appendRaw(&zero, sizeof zero);
        return at;
    }
    // Overwrites a pointer-sized field that put has already written with a plain offset;
    // relocateParsed later adds the block's address to it.
    void setOffset(size_t fieldAt, size_t target) {
        uintptr_t v = target;
        std::memcpy(bytes_.data() + fieldAt, &v, sizeof v);
    }
    std::vector<unsigned char> take() { return std::move(bytes_); }

private:
    // Pads with zero bytes until the size is a multiple of a: with 5 bytes and a = 4, three bytes
    // are added and 8 is returned.
    size_t align(size_t a) {
        while (bytes_.size() % a) bytes_.push_back(0);
        return bytes_.size();
    }
    void appendRaw(const void *p, size_t n) {
        const auto *b = static_cast<const unsigned char *>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    std::vector<unsigned char> bytes_;
};

// Reading a caller's block: every pointer must point into it.
class BlockView {
public:
    // Only borrows the caller's memory; every check below is against [base, base + size).
    BlockView(const void *base, size_t size) : base_(static_cast<const unsigned char *>(base)), size_(size) {}
    template <class T>
    bool read(T &out) const {
        if (!base_ || size_ < sizeof(T)) return false;
        std::memcpy(&out, base_, sizeof(T));
        return true;
    }
    // A text inside the block (null pointer: nullopt with ok).
    bool text(const char *p, std::optional<std::string> &out) const {
        // The pointer must start inside the block, and a NUL must occur before the block ends;
        // strnlen is bounded by the bytes that remain, so len == max means no terminator.
        out.reset();
        if (!p) return true;
        const auto *u = reinterpret_cast<const unsigned char *>(p);
        if (u < base_ || u >= base_ + size_) return false;
        size_t max = static_cast<size_t>(base_ + size_ - u);
        size_t len = strnlen(p, max);
        if (len == max) return false;
        out.emplace(p, len);
        return true;
    }
    // Same start check as text. Words are then read with memcpy, so the start need not be aligned;
    // running past the end before a zero word fails.
    bool words(const uint32_t *p, std::vector<uint32_t> &out) const {
        out.clear();
        if (!p) return true;
        const auto *u = reinterpret_cast<const unsigned char *>(p);
        if (u < base_ || u >= base_ + size_) return false;
        size_t at = static_cast<size_t>(u - base_);
        while (at + sizeof(uint32_t) <= size_) {
            uint32_t w;
            std::memcpy(&w, base_ + at, sizeof w);
            if (w == 0) return true;
            out.push_back(w);
            at += sizeof w;
        }
        return false;
    }
    const unsigned char *base() const { return base_; }
    size_t size() const { return size_; }

private:
    const unsigned char *base_;
    size_t size_;
};

// ---- Date-times ----------------------------------------------------------------------------------

enum : uint32_t { kFormLocal = 1, kFormUtc = 2, kFormDate = 3, kFormPartial = 4 };
// These flags live in the reserved field above its low byte. In date-time lists the low byte marks
// period starts (1) and ends (2).
enum : uint32_t { kPartialYear = 0x100, kPartialMonth = 0x200, kPartialDay = 0x400 };

// Reads exactly n decimal digits starting at position `at` and leaves out unchanged on failure;
// ("0930", 2, 2) gives 30.
bool digits(std::string_view s, size_t at, size_t n, int &out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = s[at + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// libical takes the year into account, so February has 29 days only in leap years.
int daysInMonth(int month, int year) { return icaltime_days_in_month(month, year); }

// Trims only spaces and tabs.
std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// "+hhmm", "+hh:mm", "+hhmmss", "-hh": seconds east of UTC.
std::optional<int32_t> parseOffset(std::string_view s) {
    // Every ':' is dropped and 2, 4 or 6 digits must remain, with hours up to 23. Example:
    // "-05:30" gives "0530", which is 5*3600 + 30*60 = 19800, so the result is -19800.
    if (s.size() < 3 || (s[0] != '+' && s[0] != '-')) return std::nullopt;
    std::string d;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == ':') continue;
        d.push_back(s[i]);
    }
    int h = 0, m = 0, sec = 0;
    if (d.size() != 2 && d.size() != 4 && d.size() != 6) return std::nullopt;
    if (!digits(d, 0, 2, h)) return std::nullopt;
    if (d.size() >= 4 && !digits(d, 2, 2, m)) return std::nullopt;
    if (d.size() == 6 && !digits(d, 4, 2, sec)) return std::nullopt;
    if (h > 23 || m > 59 || sec > 59) return std::nullopt;
    int32_t v = h * 3600 + m * 60 + sec;
    return s[0] == '-' ? -v : v;
}

// Seconds are written only when non-zero: 19800 gives "+0530" and -3661 gives "-010101". Zero
// gives "+0000".
std::string formatOffset(int32_t v) {
    char buf[16];
    int32_t a = v < 0 ? -v : v;
    if (a % 60)
        std::snprintf(buf, sizeof buf, "%c%02d%02d%02d", v < 0 ? '-' : '+', a / 3600, (a / 60) % 60, a % 60);
    else
        std::snprintf(buf, sizeof buf, "%c%02d%02d", v < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
    return buf;
}

// Accepts three shapes: partial dates without a year ("--MMDD", "--MM", "---DD"), a year with an
// optional month ("2024", "2024-03"), and a full date with an optional time and zone. Anything
// else yields nullopt.
std::optional<XRTVDateTime> parseDateTime(std::string_view raw) {
    std::string s = trimmed(raw);
    XRTVDateTime dt{};
    if (s.size() >= 2 && s[0] == '-' && s[1] == '-') {
        // Partial dates without a year: "--MMDD", "--MM", "---DD".
        int month = 0, day = 0;
        std::string rest = s.substr(2);
        dt.form = kFormPartial;
        if (!rest.empty() && rest[0] == '-') {
            // rest is "-DD" here. The month stays 0, and formatDateTime relies on the flags in
            // reserved rather than on zeros.
            if (rest.size() != 3 || !digits(rest, 1, 2, day) || day < 1 || day > 31) return std::nullopt;
            dt.reserved = kPartialDay;
        } else if (rest.size() == 4 && digits(rest, 0, 2, month) && digits(rest, 2, 2, day)) {
            // Checked against the leap year 2000, so "--0229" is accepted when no year is given.
            if (month < 1 || month > 12 || day < 1 || day > daysInMonth(month, 2000)) return std::nullopt;
            dt.reserved = kPartialMonth | kPartialDay;
        } else if (rest.size() == 2 && digits(rest, 0, 2, month)) {
            if (month < 1 || month > 12) return std::nullopt;
            dt.reserved = kPartialMonth;
        } else {
            return std::nullopt;
        }
        dt.month = static_cast<uint16_t>(month);
        dt.day = static_cast<uint16_t>(day);
        return dt;
    }
    // Split date and time, drop the extended form's separators.
    size_t t = s.find_first_of("Tt");
    // With no 'T', substr(0, npos) keeps the whole string as the date and the time stays empty.
    std::string date = s.substr(0, t);
    std::string time = t == std::string::npos ? std::string() : s.substr(t + 1);
    std::string d;
    // Every dash is dropped, so "2024-03-05" and "20240305" both become "20240305".
    for (char c : date) {
        if (c != '-') d.push_back(c);
    }
    int year = 0, month = 0, day = 0;
    if (!digits(d, 0, 4, year)) return std::nullopt;
    // A bare year or year-month turns into a partial date, and a time after it is refused.
    if (d.size() == 4 || d.size() == 6) {
        if (t != std::string::npos) return std::nullopt;
        dt.form = kFormPartial;
        dt.reserved = kPartialYear;
        dt.year = static_cast<uint16_t>(year);
        if (d.size() == 6) {
            if (!digits(d, 4, 2, month) || month < 1 || month > 12) return std::nullopt;
            dt.reserved |= kPartialMonth;
            dt.month = static_cast<uint16_t>(month);
        }
        return dt;
    }
    if (d.size() != 8 || !digits(d, 4, 2, month) || !digits(d, 6, 2, day)) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(month, year)) return std::nullopt;
    dt.year = static_cast<uint16_t>(year);
    dt.month = static_cast<uint16_t>(month);
    dt.day = static_cast<uint16_t>(day);
    // libical computes the weekday from a null date with only year, month and day set.
    struct icaltimetype it = icaltime_null_date();
    it.year = year;
    it.month = month;
    it.day = day;
    dt.weekday = static_cast<uint16_t>(icaltime_day_of_week(it));
    // Date only: the time fields stay zero.
    if (t == std::string::npos) {
        dt.form = kFormDate;
        return dt;
    }
    // Time: hhmm[ss][Z|offset], separators ':' allowed.
    std::string tm;
    size_t i = 0;
    for (; i < time.size(); ++i) {
        char c = time[i];
        if (c == ':') continue;
        if (c < '0' || c > '9') break;
        tm.push_back(c);
    }
    std::string zone = time.substr(i);
    int hour = 0, minute = 0, second = 0;
    if (tm.size() != 4 && tm.size() != 6 && tm.size() != 2) return std::nullopt;
    // The results are not checked because tm holds only digits and its length is already checked.
    digits(tm, 0, 2, hour);
    if (tm.size() >= 4) digits(tm, 2, 2, minute);
    if (tm.size() == 6) digits(tm, 4, 2, second);
    // A seconds value of 60 is let through for leap seconds.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    dt.hasTime = 1;
    dt.hour = static_cast<uint16_t>(hour);
    dt.minute = static_cast<uint16_t>(minute);
    dt.second = static_cast<uint16_t>(second);
    dt.form = kFormLocal;
    if (zone == "Z" || zone == "z") {
        dt.form = kFormUtc;
        dt.isUtc = 1;
    } else if (!zone.empty()) {
        auto off = parseOffset(zone);
        if (!off) return std::nullopt;
        dt.hasOffset = 1;
        dt.utcOffset = *off;
    }
    return dt;
}

// Writes the basic form without separators, except that a year-month is written "YYYY-MM". Time
// zone output depends on form and hasOffset, not on isUtc. Returns nullopt for an unknown form or
// a partial date with no flags.
std::optional<std::string> formatDateTime(const XRTVDateTime &dt) {
    char buf[64];
    switch (dt.form) {
    case kFormDate: std::snprintf(buf, sizeof buf, "%04u%02u%02u", dt.year, dt.month, dt.day); return std::string(buf);
    case kFormLocal:
    case kFormUtc: {
        std::snprintf(buf, sizeof buf, "%04u%02u%02uT%02u%02u%02u", dt.year, dt.month, dt.day, dt.hour, dt.minute,
                      dt.second);
        std::string s = buf;
        if (dt.form == kFormUtc)
            s += "Z";
        else if (dt.hasOffset)
            s += formatOffset(dt.utcOffset);
        return s;
    }
    case kFormPartial: {
        // The year flag takes precedence, and a day flag set together with a year is not written.
        uint32_t mask = dt.reserved & 0x700;
        if (mask & kPartialYear) {
            std::snprintf(buf, sizeof buf, "%04u", dt.year);
            std::string s = buf;
            if (mask & kPartialMonth) {
                std::snprintf(buf, sizeof buf, "-%02u", dt.month);
                s += buf;
            }
            return s;
        }
        if ((mask & kPartialMonth) && (mask & kPartialDay)) {
            std::snprintf(buf, sizeof buf, "--%02u%02u", dt.month, dt.day);
        } else if (mask & kPartialMonth) {
            std::snprintf(buf, sizeof buf, "--%02u", dt.month);
        } else if (mask & kPartialDay) {
            std::snprintf(buf, sizeof buf, "---%02u", dt.day);
        } else {
            return std::nullopt;
        }
        return std::string(buf);
    }
    default: return std::nullopt;
    }
}

// Carries no zone or offset, so libical treats the result as a floating time (or a date for
// kFormDate).
struct icaltimetype toIcal(const XRTVDateTime &dt) {
    struct icaltimetype t = icaltime_null_time();
    t.year = dt.year;
    t.month = dt.month;
    t.day = dt.day;
    t.hour = dt.hour;
    t.minute = dt.minute;
    t.second = dt.second;
    t.is_date = dt.form == kFormDate;
    return t;
}

// Starts from a copy of like, so its form, zone flags and offset survive; only the fields and the
// weekday come from libical.
XRTVDateTime fromIcal(struct icaltimetype t, const XRTVDateTime &like) {
    XRTVDateTime dt = like;
    dt.year = static_cast<uint16_t>(t.year);
    dt.month = static_cast<uint16_t>(t.month);
    dt.day = static_cast<uint16_t>(t.day);
    dt.hour = static_cast<uint16_t>(t.hour);
    dt.minute = static_cast<uint16_t>(t.minute);
    dt.second = static_cast<uint16_t>(t.second);
    dt.weekday = static_cast<uint16_t>(icaltime_day_of_week(t));
    return dt;
}

// ---- Splitting values ---------------------------------------------------------------------------

std::vector<std::string> splitUnescaped(const std::string &value, char sep) {
    // Starts with one empty piece, so "" gives [""] and "a;;b" gives ["a", "", "b"]. A backslash
    // and the character after it are kept as they are and never split; a lone trailing backslash
    // stays literal.
    std::vector<std::string> out(1);
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            out.back().push_back(c);
            out.back().push_back(value[++i]);
            continue;
        }
        if (c == sep) {
            out.emplace_back();
            continue;
        }
        out.back().push_back(c);
    }
    return out;
}

// ---- Durations (libical) ------------------------------------------------------------------------

std::optional<XRTVDuration> parseDuration(const std::string &text) {
    std::string s = trimmed(text);
    // libical does the parsing; every component must also fit in 16 bits or the value is refused.
    if (s.empty()) return std::nullopt;
    struct icaldurationtype d = icaldurationtype_from_string(s.c_str());
    if (icaldurationtype_is_bad_duration(d)) return std::nullopt;
    XRTVDuration out{};
    out.negative = static_cast<uint16_t>(d.is_neg ? 1 : 0);
    if (d.weeks > 0xFFFF || d.days > 0xFFFF || d.hours > 0xFFFF || d.minutes > 0xFFFF || d.seconds > 0xFFFF)
        return std::nullopt;
    out.weeks = static_cast<uint16_t>(d.weeks);
    out.days = static_cast<uint16_t>(d.days);
    out.hours = static_cast<uint16_t>(d.hours);
    out.minutes = static_cast<uint16_t>(d.minutes);
    out.seconds = static_cast<uint16_t>(d.seconds);
    out.valid = 1;
    return out;
}

// Zero components are left out: 1 week, 2 days and 3 hours give "P1W2DT3H". An all-zero value
// gives "PT0S" (or "-PT0S").
std::string formatDuration(const XRTVDuration &v) {
    // Written by hand so that weeks and days side by side survive (libical writes one or the other).
    std::string s = v.negative ? "-P" : "P";
    char buf[32];
    if (v.weeks) {
        std::snprintf(buf, sizeof buf, "%uW", v.weeks);
        s += buf;
    }
    if (v.days) {
        std::snprintf(buf, sizeof buf, "%uD", v.days);
        s += buf;
    }
    if (v.hours || v.minutes || v.seconds) {
        s += "T";
        if (v.hours) {
            std::snprintf(buf, sizeof buf, "%uH", v.hours);
            s += buf;
        }
        if (v.minutes) {
            std::snprintf(buf, sizeof buf, "%uM", v.minutes);
            s += buf;
        }
        if (v.seconds) {
            std::snprintf(buf, sizeof buf, "%uS", v.seconds);
            s += buf;
        }
    }
    if (s.size() <= 2) s += "T0S";
    return s;
}

// ---- Recurrence rules ---------------------------------------------------------------------------

struct Rule {
    // head carries the scalar fields. Its list pointers stay null until encoding; the entries
    // themselves live in lists, already biased.
    XRTVRecurrence head{};
    std::vector<uint32_t> lists[XRTVRECUR_LISTS];
};

// Stops at max or at libical's sentinel and adds XRTVRECUR_BIAS, so negative entries such as -1
// (counted from the end) are stored unsigned.
void putList(std::vector<uint32_t> &list, const short *values, size_t max) {
    for (size_t i = 0; i < max && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        list.push_back(static_cast<uint32_t>(values[i] + XRTVRECUR_BIAS));
}

// Some clients escape the rule's separators as they would in a text ("FREQ=DAILY\;COUNT=10"); a
// rule has no texts of its own, so the escapes stand for the separators themselves.
std::string withoutEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash before ';' or ',' is dropped; any other backslash stays.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == ';' || text[i + 1] == ',')) continue;
        out.push_back(text[i]);
    }
    return out;
}

std::optional<Rule> parseIcalRule(const std::string &text) {
    std::string s = withoutEscapes(trimmed(text));
    // Empty rules and rules longer than 4096 characters are refused before libical sees them.
    if (s.empty() || s.size() > 4096) return std::nullopt;
    // A malformed rule is an answer (17), never a reason for libical to stop the process.
    static const bool notFatal = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)notFatal;
    // Clears the error before parsing so an earlier error is not mistaken for this rule's.
    icalerror_clear_errno();
    struct icalrecurrencetype r = icalrecurrencetype_from_string(s.c_str());
    // A rule's calendar scale (RSCALE) is handed over in a copy of its own: the record has no
    // field for it (the value text keeps it).
    std::free(r.rscale);
    r.rscale = nullptr;
    if (r.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR) {
        icalerror_clear_errno();
        return std::nullopt;
    }
    Rule rule;
    // Stored one higher so that 0 means "no frequency"; formatIcalRule subtracts 1 and accepts
    // only 1..7.
    rule.head.frequency = static_cast<uint32_t>(r.freq) + 1;
    // A missing interval becomes 1, and a count of 0 means the rule has none.
    rule.head.interval = r.interval > 0 ? static_cast<uint32_t>(r.interval) : 1;
    rule.head.count = r.count > 0 ? static_cast<uint32_t>(r.count) : 0;
    rule.head.weekStart = static_cast<uint8_t>(r.week_start);
    if (!icaltime_is_null_time(r.until)) {
        // Packed as decimal numbers: 2024-03-05 09:30:00 gives untilDate 20240305 and untilTime
        // 93000. untilForm stays 0 when there is no end, and the formatters check it.
        rule.head.untilDate = static_cast<uint32_t>(r.until.year * 10000 + r.until.month * 100 + r.until.day);
        rule.head.untilTime = static_cast<uint32_t>(r.until.hour * 10000 + r.until.minute * 100 + r.until.second);
        rule.head.untilForm = r.until.is_date ? kFormDate : (icaltime_is_utc(r.until) ? kFormUtc : kFormLocal);
    }
    // Syntax 2 makes decodeParsed write the rule back in iCalendar form; parseVcalRule sets 1.
    rule.head.syntax = 2;
    putList(rule.lists[XRTVRECUR_BYSECOND], r.by_second, ICAL_BY_SECOND_SIZE);
    putList(rule.lists[XRTVRECUR_BYMINUTE], r.by_minute, ICAL_BY_MINUTE_SIZE);
    putList(rule.lists[XRTVRECUR_BYHOUR], r.by_hour, ICAL_BY_HOUR_SIZE);
    putList(rule.lists[XRTVRECUR_BYDAY], r.by_day, ICAL_BY_DAY_SIZE);
    putList(rule.lists[XRTVRECUR_BYMONTHDAY], r.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    putList(rule.lists[XRTVRECUR_BYYEARDAY], r.by_year_day, ICAL_BY_YEARDAY_SIZE);
    putList(rule.lists[XRTVRECUR_BYWEEKNO], r.by_week_no, ICAL_BY_WEEKNO_SIZE);
    putList(rule.lists[XRTVRECUR_BYMONTH], r.by_month, ICAL_BY_MONTH_SIZE);
    putList(rule.lists[XRTVRECUR_BYSETPOS], r.by_set_pos, ICAL_BY_SETPOS_SIZE);
    return rule;
}

// Index 0 is Sunday. weekdayOf returns 1..7 for a match and 0 otherwise, so it can be used as a
// condition.
const char *kWeekdays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

int weekdayOf(std::string_view w) {
    for (int i = 0; i < 7; ++i) {
        if (equalsNoCase(w, kWeekdays[i])) return i + 1;
    }
    return 0;
}

// vCalendar 1.0 rules: "D2 #10", "W1 MO TU 20001231T000000Z", "MP1 1+ MO #3", "MD1 1 LD #5",
// "YM1 6 #0", "YD1 100 #0". Without a count or end, a rule runs twice.
std::optional<Rule> parseVcalRule(const std::string &text) {
    std::vector<std::string> tokens;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) tokens.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) tokens.push_back(cur);
    // More than 400 tokens are refused.
    if (tokens.empty() || tokens.size() > 400) return std::nullopt;
    Rule rule;
    rule.head.syntax = 1;
    const std::string &first = tokens[0];
    size_t letters = 0;
    while (letters < first.size() && std::isalpha(static_cast<unsigned char>(first[letters]))) ++letters;
    std::string freq = upper(first.substr(0, letters));
    int interval = 0;
    if (letters == first.size() || first.size() - letters > 4 ||
        !digits(first, letters, first.size() - letters, interval) || interval < 1)
        return std::nullopt;
    // Stays -1 for M and D, which take no list; a weekday or number after them fails.
    int listKind = -1;
    if (freq == "M")
        rule.head.frequency = ICAL_MINUTELY_RECURRENCE + 1;
    else if (freq == "D")
        rule.head.frequency = ICAL_DAILY_RECURRENCE + 1;
    else if (freq == "W")
        rule.head.frequency = ICAL_WEEKLY_RECURRENCE + 1, listKind = XRTVRECUR_BYDAY;
    else if (freq == "MP")
        rule.head.frequency = ICAL_MONTHLY_RECURRENCE + 1, listKind = XRTVRECUR_BYDAY;
    else if (freq == "MD")
        rule.head.frequency = ICAL_MONTHLY_RECURRENCE + 1, listKind = XRTVRECUR_BYMONTHDAY;
    else if (freq == "YM")
        rule.head.frequency = ICAL_YEARLY_RECURRENCE + 1, listKind = XRTVRECUR_BYMONTH;
    else if (freq == "YD")
        rule.head.frequency = ICAL_YEARLY_RECURRENCE + 1, listKind = XRTVRECUR_BYYEARDAY;
    else
        return std::nullopt;
    rule.head.interval = static_cast<uint32_t>(interval);
    bool ended = false;
    // Positions collected from "n+"/"n-" tokens apply to every weekday that follows, until a new
    // number comes after a weekday.
    std::vector<int> positions;
    bool afterDay = false;
    for (size_t i = 1; i < tokens.size(); ++i) {
        std::string tok = tokens[i];
        if (ended) return std::nullopt;
        if (tok[0] == '#') {
            int n = 0;
            // Up to 9 digits after '#', so n fits an int; "#10" gives a count of 10.
            if (tok.size() < 2 || tok.size() > 10 || !digits(tok, 1, tok.size() - 1, n)) return std::nullopt;
            rule.head.count = static_cast<uint32_t>(n);
            ended = true;
            continue;
        }
        // Looks like a date or date-time: at least 8 characters starting with a digit, and either
        // exactly 8 long or containing 'T', as in "20001231T000000Z".
        if (tok.size() >= 8 && std::isdigit(static_cast<unsigned char>(tok[0])) && tok.size() > 4 &&
            (tok.find('T') != std::string::npos || tok.size() == 8)) {
            auto dt = parseDateTime(tok);
            if (!dt || dt->form == kFormPartial) return std::nullopt;
            rule.head.untilDate = static_cast<uint32_t>(dt->year * 10000 + dt->month * 100 + dt->day);
            rule.head.untilTime = static_cast<uint32_t>(dt->hour * 10000 + dt->minute * 100 + dt->second);
            rule.head.untilForm = dt->form;
            ended = true;
            continue;
        }
        if (tok.back() == '$') tok.pop_back(); // "occurrence handled" marks carry no rule
        if (int wd = weekdayOf(tok)) {
            if (listKind != XRTVRECUR_BYDAY) return std::nullopt;
            afterDay = true;
            if (positions.empty()) {
                rule.lists[XRTVRECUR_BYDAY].push_back(static_cast<uint32_t>(wd + XRTVRECUR_BIAS));
            } else {
                for (int pos : positions) {
                    // The position is multiplied by 8 and the weekday added, negated for positions
                    // from the end: "2- FR" gives -(16+6) = -22. formatVcalRule reverses this with
                    // % 8 and / 8.
                    int enc = pos < 0 ? -(-pos * 8 + wd) : pos * 8 + wd;
                    rule.lists[XRTVRECUR_BYDAY].push_back(static_cast<uint32_t>(enc + XRTVRECUR_BIAS));
                }
            }
            continue;
        }
        if (equalsNoCase(tok, "LD")) {
            if (listKind != XRTVRECUR_BYMONTHDAY) return std::nullopt;
            // "LD" (last day) is stored as -1, which is also what "1-" gives.
            rule.lists[XRTVRECUR_BYMONTHDAY].push_back(static_cast<uint32_t>(-1 + XRTVRECUR_BIAS));
            continue;
        }
        // A number, with "+" or "-" behind it for positions counted from the end.
        int sign = 1;
        if (tok.back() == '+' || tok.back() == '-') {
            sign = tok.back() == '-' ? -1 : 1;
            tok.pop_back();
        }
        int n = 0;
        // One to four digits and not zero.
        if (tok.empty() || tok.size() > 4 || !digits(tok, 0, tok.size(), n) || n == 0) return std::nullopt;
        if (freq == "MP") {
            if (n > 5) return std::nullopt;
            if (afterDay) positions.clear(); // "1+ MO 2- FR": each group of days has its own positions
            afterDay = false;
            positions.push_back(sign * n);
        } else if (listKind == XRTVRECUR_BYMONTHDAY || listKind == XRTVRECUR_BYMONTH ||
                   listKind == XRTVRECUR_BYYEARDAY) {
            // A trailing '-' gives a negative entry, counted from the end; the limit applies to
            // the magnitude.
            int limit = listKind == XRTVRECUR_BYMONTHDAY ? 31 : listKind == XRTVRECUR_BYMONTH ? 12 : 366;
            if (n > limit) return std::nullopt;
            rule.lists[listKind].push_back(static_cast<uint32_t>(sign * n + XRTVRECUR_BIAS));
        } else {
            return std::nullopt;
        }
    }
    if (!ended) rule.head.count = 2;
    // An MP rule with positions but no weekday is refused.
    if (freq == "MP" && rule.lists[XRTVRECUR_BYDAY].empty()) return std::nullopt;
    return rule;
}

// Monthly rules become MP only when they have weekdays and no month days; yearly rules become YD
// when they have year days and YM otherwise. Other frequencies fail, and lists that the chosen
// form has no place for are dropped.
std::optional<std::string> formatVcalRule(const Rule &rule) {
    const XRTVRecurrence &h = rule.head;
    std::string s;
    const auto &byday = rule.lists[XRTVRECUR_BYDAY];
    const auto &bymd = rule.lists[XRTVRECUR_BYMONTHDAY];
    const auto &bymonth = rule.lists[XRTVRECUR_BYMONTH];
    const auto &byyd = rule.lists[XRTVRECUR_BYYEARDAY];
    char buf[32];
    auto number = [&](uint32_t e, bool lastDay) {
        // -1 is written as "LD" for month days; other negatives are written as "n-".
        int v = static_cast<int>(e) - XRTVRECUR_BIAS;
        if (lastDay && v == -1) return std::string("LD");
        std::snprintf(buf, sizeof buf, v < 0 ? "%d-" : "%d", v < 0 ? -v : v);
        return std::string(buf);
    };
    if (h.frequency == ICAL_MINUTELY_RECURRENCE + 1)
        s = "M";
    else if (h.frequency == ICAL_DAILY_RECURRENCE + 1)
        s = "D";
    else if (h.frequency == ICAL_WEEKLY_RECURRENCE + 1)
        s = "W";
    else if (h.frequency == ICAL_MONTHLY_RECURRENCE + 1)
        s = bymd.empty() && !byday.empty() ? "MP" : "MD";
    else if (h.frequency == ICAL_YEARLY_RECURRENCE + 1)
        s = byyd.empty() ? "YM" : "YD";
    else
        return std::nullopt;
    std::snprintf(buf, sizeof buf, "%u", h.interval ? h.interval : 1);
    s += buf;
    // Weekday entries are decoded back into a position and a day. Each entry that has a position
    // repeats it, so two days at position 1 give " 1+ MO 1+ TU".
    if (s[0] == 'W' || (s[0] == 'M' && s[1] == 'P')) {
        for (uint32_t e : byday) {
            int v = static_cast<int>(e) - XRTVRECUR_BIAS;
            int a = v < 0 ? -v : v;
            int wd = a % 8, pos = a / 8;
            if (wd < 1 || wd > 7) return std::nullopt;
            if (pos) {
                std::snprintf(buf, sizeof buf, " %d%c", pos, v < 0 ? '-' : '+');
                s += buf;
            }
            s += " ";
            s += kWeekdays[wd - 1];
        }
    } else if (s.rfind("MD", 0) == 0) {
        for (uint32_t e : bymd) s += " " + number(e, true);
    } else if (s.rfind("YM", 0) == 0) {
        for (uint32_t e : bymonth) s += " " + number(e, false);
    } else if (s.rfind("YD", 0) == 0) {
        for (uint32_t e : byyd) s += " " + number(e, false);
    }
    // An end date takes precedence over the count. Without one the count is always written, even
    // "#0".
    if (h.untilForm) {
        XRTVDateTime dt{};
        dt.form = h.untilForm;
        dt.isUtc = h.untilForm == kFormUtc;
        dt.year = static_cast<uint16_t>(h.untilDate / 10000);
        dt.month = static_cast<uint16_t>(h.untilDate / 100 % 100);
        dt.day = static_cast<uint16_t>(h.untilDate % 100);
        dt.hour = static_cast<uint16_t>(h.untilTime / 10000);
        dt.minute = static_cast<uint16_t>(h.untilTime / 100 % 100);
        dt.second = static_cast<uint16_t>(h.untilTime % 100);
        auto t = formatDateTime(dt);
        if (!t) return std::nullopt;
        s += " " + *t;
    } else {
        std::snprintf(buf, sizeof buf, " #%u", h.count);
        s += buf;
    }
    return s;
}

// Keeps max - 1 entries so the sentinel still fits, and drops any extra entries: with max 8 and 10
// entries, 7 are written followed by the sentinel.
void takeList(short *dst, size_t max, const std::vector<uint32_t> &src) {
    size_t n = 0;
    for (uint32_t e : src) {
        if (n + 1 >= max) break;
        dst[n++] = static_cast<short>(static_cast<int>(e) - XRTVRECUR_BIAS);
    }
    dst[n] = ICAL_RECURRENCE_ARRAY_MAX;
}

// Rebuilds libical's rule struct from the record and lets libical write the text. A UTC end gets
// libical's UTC zone; other end forms stay floating.
std::optional<std::string> formatIcalRule(const Rule &rule) {
    const XRTVRecurrence &h = rule.head;
    if (h.frequency < 1 || h.frequency > 7) return std::nullopt;
    struct icalrecurrencetype r;
    // Resets r to libical's defaults before any field is set.
    icalrecurrencetype_clear(&r);
    r.freq = static_cast<icalrecurrencetype_frequency>(h.frequency - 1);
    r.interval = static_cast<short>(h.interval ? h.interval : 1);
    r.count = static_cast<int>(h.count);
    r.week_start = static_cast<icalrecurrencetype_weekday>(h.weekStart);
    if (h.untilForm) {
        XRTVDateTime dt{};
        dt.form = h.untilForm;
        dt.year = static_cast<uint16_t>(h.untilDate / 10000);
        dt.month = static_cast<uint16_t>(h.untilDate / 100 % 100);
        dt.day = static_cast<uint16_t>(h.untilDate % 100);
        dt.hour = static_cast<uint16_t>(h.untilTime / 10000);
        dt.minute = static_cast<uint16_t>(h.untilTime / 100 % 100);
        dt.second = static_cast<uint16_t>(h.untilTime % 100);
        r.until = toIcal(dt);
        if (h.untilForm == kFormUtc) r.until.zone = icaltimezone_get_utc_timezone();
    }
    takeList(r.by_second, ICAL_BY_SECOND_SIZE, rule.lists[XRTVRECUR_BYSECOND]);
    takeList(r.by_minute, ICAL_BY_MINUTE_SIZE, rule.lists[XRTVRECUR_BYMINUTE]);
    takeList(r.by_hour, ICAL_BY_HOUR_SIZE, rule.lists[XRTVRECUR_BYHOUR]);
    takeList(r.by_day, ICAL_BY_DAY_SIZE, rule.lists[XRTVRECUR_BYDAY]);
    takeList(r.by_month_day, ICAL_BY_MONTHDAY_SIZE, rule.lists[XRTVRECUR_BYMONTHDAY]);
    takeList(r.by_year_day, ICAL_BY_YEARDAY_SIZE, rule.lists[XRTVRECUR_BYYEARDAY]);
    takeList(r.by_week_no, ICAL_BY_WEEKNO_SIZE, rule.lists[XRTVRECUR_BYWEEKNO]);
    takeList(r.by_month, ICAL_BY_MONTH_SIZE, rule.lists[XRTVRECUR_BYMONTH]);
    takeList(r.by_set_pos, ICAL_BY_SETPOS_SIZE, rule.lists[XRTVRECUR_BYSETPOS]);
    // The text comes from a libical buffer and is copied before it is freed.
    char *text = icalrecurrencetype_as_string_r(&r);
    if (!text) return std::nullopt;
    std::string s = text;
    icalmemory_free_buffer(text);
    return s;
}

// ---- Integers -----------------------------------------------------------------------------------

bool isOffsetProperty(uint32_t id) {
    return id == XRTVPROPERTY_TZ || id == XRTVPROPERTY_TZOFFSETFROM || id == XRTVPROPERTY_TZOFFSETTO;
}

std::optional<int32_t> parseInteger(uint32_t id, const std::string &text) {
    std::string s = trimmed(text);
    if (isOffsetProperty(id)) return parseOffset(s);
    // At most 11 characters, so "-2147483648" fits and a long long cannot overflow before the
    // range check. A bare sign is refused.
    if (s.empty() || s.size() > 11) return std::nullopt;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    if (s[0] == '-') v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// ---- Contact values -----------------------------------------------------------------------------

int32_t typeFlags(const Property &p) {
    static const char *kNames[] = {"HOME", "WORK", "CELL", "VOICE", "FAX", "PREF", "INTERNET", "MSG", "PAGER"};
    int32_t flags = 0;
    for (const auto &m : p.parms) {
        if (m->id != XRTVPARM_TYPE) continue;
        for (const std::string &v : m->values) {
            for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
                if (equalsNoCase(v, kNames[i])) flags |= 1 << i;
            }
        }
    }
    return flags;
}

bool valueIsUri(const Property &p) {
    const Parm *v = p.findParm(XRTVPARM_VALUE);
    if (!v || v->values.empty()) return false;
    // Only the first VALUE entry is checked.
    return equalsNoCase(v->values[0], "URI") || equalsNoCase(v->values[0], "URL");
}

// The three alarm properties map to 1..3, and any other id maps to 4.
uint32_t alarmKind(uint32_t id) {
    switch (id) {
    case XRTVPROPERTY_AALARM: return 1;
    case XRTVPROPERTY_DALARM: return 2;
    case XRTVPROPERTY_MALARM: return 3;
    default: return 4;
    }
}

// Whether a record of `kind` can hold a value of the type a VALUE parameter declares.
bool kindHoldsType(ValueKind kind, uint32_t id, std::string_view type) {
    auto any = [type](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (equalsNoCase(type, n)) return true;
        }
        return false;
    };
    switch (kind) {
    case ValueKind::DateTime: return any({"DATE", "DATE-TIME", "DATE-AND-OR-TIME", "TIMESTAMP"});
    case ValueKind::DateTimeList: return any({"DATE", "DATE-TIME", "PERIOD"});
    case ValueKind::Duration: return any({"DURATION"});
    case ValueKind::Recurrence: return any({"RECUR"});
    case ValueKind::Geo: return any({"FLOAT", "URI"});
    case ValueKind::Integer: return isOffsetProperty(id) ? any({"UTC-OFFSET"}) : any({"INTEGER"});
    case ValueKind::Text:
    case ValueKind::Alarm:
    case ValueKind::Typed: return true;
    }
    return true;
}

} // namespace

// Returns the id whose record layout should hold the value. A non-empty declared VALUE that the
// kind cannot hold turns the property into an extension. Text, typed and extension ids are kept as
// they are.
uint32_t idForValue(const Property &p) {
    const ValueKind kind = valueKind(p.id);
    if (p.id == XRTVPROPERTY_EXTENSION || kind == ValueKind::Text || kind == ValueKind::Typed) return p.id;
    const Parm *declared = p.findParm(XRTVPARM_VALUE);
    if (declared && !declared->values.empty() && !declared->values.front().empty())
        return kindHoldsType(kind, p.id, declared->values.front()) ? p.id
                                                                   : static_cast<uint32_t>(XRTVPROPERTY_EXTENSION);
    // Without a declared type a time zone may still be given by its name ("TZ:America/New_York").
    if (p.id == XRTVPROPERTY_TZ && !parseOffset(trimmed(p.value))) return XRTVPROPERTY_EXTENSION;
    return p.id;
}

std::string plainValue(const Property &p) {
    // Falls back to the raw value when decoding fails.
    if (p.isBase64()) {
        if (auto bytes = decodeBase64Value(p.value)) return *bytes;
    }
    return p.value;
}

XRTResult encodeParsed(const Property &p, uint32_t version, std::vector<unsigned char> &out) {
    Block block;
    const uint32_t id = p.id;
    // Ids outside 1..XRTVPROPERTY_LAST are refused before valueKind is consulted.
    if (id < 1 || id > XRTVPROPERTY_LAST) return XRT_EBADRECORD;
    switch (valueKind(id)) {
    case ValueKind::Text: {
        std::u16string wide = utf8ToUtf16(p.value);
        // The vector starts zero-filled with one extra unit, and that unit is the terminator
        // decodeParsed looks for.
        std::vector<unsigned char> bytes((wide.size() + 1) * sizeof(char16_t), 0);
        std::memcpy(bytes.data(), wide.data(), wide.size() * sizeof(char16_t));
        out = std::move(bytes);
        return XRT_SUCCESS;
    }
    case ValueKind::Alarm: {
        // Splits on unescaped ';' and keeps the escapes. Fields after the fifth are joined into
        // it: "a;b;c;d;e;f" gives a fifth field of "e;f".
        std::vector<std::string> fields = splitUnescaped(p.value, ';');
        if (fields.size() > 5) {
            // The rest stays together in the last field.
            for (size_t i = 5; i < fields.size(); ++i) fields[4] += ";" + fields[i];
            fields.resize(5);
        }
        XRTVAlarm a{};
        a.kind = alarmKind(id);
        // fieldCount keeps the real count. All five slots still get a text, empty if there is no
        // field, so every slot holds a non-zero offset.
        a.fieldCount = static_cast<uint32_t>(fields.size());
        size_t at = block.put(a);
        for (size_t i = 0; i < 5; ++i) {
            size_t t = block.putText(i < fields.size() ? fields[i] : std::string());
            block.setOffset(at + offsetof(XRTVAlarm, fields) + i * sizeof(char *), t);
        }
        break;
    }
    case ValueKind::DateTime: {
        auto dt = parseDateTime(p.value);
        if (!dt) return XRT_EBADRECORD;
        block.put(*dt);
        break;
    }
    case ValueKind::Duration: {
        auto d = parseDuration(p.value);
        if (!d) return XRT_EBADRECORD;
        block.put(*d);
        break;
    }
    case ValueKind::DateTimeList: {
        std::vector<XRTVDateTime> records;
        // "," separates the items; vCalendar 1.0 lists use ";".
        std::string items = p.value;
        for (char &c : items) {
            if (c == ';') c = ',';
        }
        // An empty value is an empty list.
        const bool empty = trimmed(items).empty();
        for (const std::string &item : empty ? std::vector<std::string>() : splitUnescaped(items, ',')) {
            // Lists of more than 10001 records are refused.
            if (records.size() > 10000) return XRT_EBADRECORD;
            // Each item is a date-time, or a period written "start/end" or "start/duration";
            // partial dates are refused on either side.
            size_t slash = item.find('/');
            auto start = parseDateTime(item.substr(0, slash));
            if (!start || start->form == kFormPartial) return XRT_EBADRECORD;
            if (slash == std::string::npos) {
                records.push_back(*start);
                continue;
            }
            std::string tail = trimmed(item.substr(slash + 1));
            std::optional<XRTVDateTime> end;
            // A leading 'P', '+' or '-' marks a duration, and negative durations are refused.
            // libical adds it to the floating start, and fromIcal keeps the start's zone form:
            // "20240305T090000Z/PT1H30M" ends at 20240305T103000Z.
            if (!tail.empty() && (tail[0] == 'P' || tail[0] == '+' || tail[0] == '-')) {
                auto dur = parseDuration(tail);
                if (!dur || dur->negative) return XRT_EBADRECORD;
                struct icaldurationtype d = icaldurationtype_null_duration();
                d.weeks = dur->weeks;
                d.days = dur->days;
                d.hours = dur->hours;
                d.minutes = dur->minutes;
                d.seconds = dur->seconds;
                struct icaltimetype t = icaltime_add(toIcal(*start), d);
                end = fromIcal(t, *start);
            } else {
                end = parseDateTime(tail);
            }
            if (!end || end->form == kFormPartial) return XRT_EBADRECORD;
            // The low byte of reserved marks the period start (1) and end (2); decodeParsed joins
            // an end to the item before it with '/'. Plain items keep 0.
            start->reserved = 1;
            end->reserved = 2;
            records.push_back(*start);
            records.push_back(*end);
        }
        // The records are packed one after another, and a zero-filled record with form 0 ends the
        // list.
        for (const XRTVDateTime &r : records) block.put(r);
        block.put(XRTVDateTime{});
        break;
    }
    case ValueKind::Recurrence: {
        std::optional<Rule> rule;
        // vCalendar syntax is used for vCalendar 1.0 objects or for any value without '=': "D2
        // #10" is read as vCalendar, "FREQ=DAILY" as iCalendar.
        bool vcal = version == XRTVVERSION_VCAL_10 || (!p.value.empty() && p.value.find('=') == std::string::npos);
        rule = vcal ? parseVcalRule(p.value) : parseIcalRule(p.value);
        if (!rule) return XRT_EBADRECORD;
        // The head is value-initialized, so the pointer slots of empty lists stay null. Each other
        // list is stored as zero-terminated words, and its offset goes into its slot.
        size_t at = block.put(rule->head);
        for (size_t i = 0; i < XRTVRECUR_LISTS; ++i) {
            if (rule->lists[i].empty()) continue;
            size_t w = block.putWords(rule->lists[i]);
            block.setOffset(at + offsetof(XRTVRecurrence, lists) + i * sizeof(uint32_t *), w);
        }
        break;
    }
    case ValueKind::Geo: {
        std::string s = trimmed(p.value);
        // Drops a "geo:" prefix case-insensitively and splits at the first ';' or ','.
        if (s.size() > 4 && equalsNoCase(s.substr(0, 4), "geo:")) s = s.substr(4);
        size_t sep = s.find_first_of(";,");
        if (sep == std::string::npos) return XRT_EBADRECORD;
        std::string a = trimmed(s.substr(0, sep)), b = trimmed(s.substr(sep + 1));
        char *end = nullptr;
        XRTVGeo g{};
        // strtod must consume the whole field. The empty checks are needed because strtod on ""
        // stops at the terminator and looks successful.
        g.latitude = std::strtod(a.c_str(), &end);
        if (a.empty() || *end) return XRT_EBADRECORD;
        g.longitude = std::strtod(b.c_str(), &end);
        if (b.empty() || *end) return XRT_EBADRECORD;
        // Infinities and NaN are refused; decodeParsed applies the same check.
        if (!std::isfinite(g.latitude) || !std::isfinite(g.longitude)) return XRT_EBADRECORD;
        block.put(g);
        break;
    }
    case ValueKind::Integer: {
        auto v = parseInteger(id, p.value);
        if (!v) return XRT_EBADRECORD;
        block.put(*v);
        break;
    }
    case ValueKind::Typed: {
        XRTVTypedValue t{};
        // Base64 values become BINARY with the decoded length in value. Other values become URI or
        // TEXT with the TYPE flags in value. In both cases the text field holds p.value as given.
        if (p.isBase64()) {
            auto bytes = decodeBase64Value(p.value);
            if (!bytes) return XRT_EBADRECORD;
            t.kind = XRTVKIND_BINARY;
            t.value = static_cast<int32_t>(bytes->size());
        } else {
            t.kind = valueIsUri(p) ? XRTVKIND_URI : XRTVKIND_TEXT;
            t.value = typeFlags(p);
        }
        size_t at = block.put(t);
        size_t text = block.putText(p.value);
        block.setOffset(at + offsetof(XRTVTypedValue, text), text);
        break;
    }
    }
    out = block.take();
    return XRT_SUCCESS;
}

// Adds the block's address to each non-zero pointer field, and a zero stays null. It must be given
// the same id as encodeParsed and must run exactly once, since a second run would add the address
// again. Kinds without pointer fields are left untouched.
void relocateParsed(uint32_t id, void *block) {
    auto *base = static_cast<unsigned char *>(block);
    // Fields are read and written with memcpy, so their place in the byte buffer needs no
    // particular alignment.
    auto fix = [base](void *field) {
        uintptr_t v;
        std::memcpy(&v, field, sizeof v);
        if (v) v += reinterpret_cast<uintptr_t>(base);
        std::memcpy(field, &v, sizeof v);
    };
    switch (valueKind(id)) {
    case ValueKind::Alarm:
        for (size_t i = 0; i < 5; ++i) fix(base + offsetof(XRTVAlarm, fields) + i * sizeof(char *));
        break;
    case ValueKind::Recurrence:
        for (size_t i = 0; i < XRTVRECUR_LISTS; ++i)
            fix(base + offsetof(XRTVRecurrence, lists) + i * sizeof(uint32_t *));
        break;
    case ValueKind::Typed: fix(base + offsetof(XRTVTypedValue, text)); break;
    default: break;
    }
}

// Reads a record of the given size. Every pointer in it must already be a real address inside
// [record, record + size), or the call fails with XRT_EBADRECORD.
XRTResult decodeParsed(uint32_t id, const void *record, size_t size, std::string &text) {
    if (id < 1 || id > XRTVPROPERTY_LAST || !record) return XRT_EBADPARM;
    BlockView view(record, size);
    switch (valueKind(id)) {
    case ValueKind::Text: {
        // Scans whole UTF-16 units up to the first zero and fails if there is none; an odd
        // trailing byte is ignored.
        const size_t units = size / sizeof(char16_t);
        std::u16string wide;
        for (size_t i = 0; i < units; ++i) {
            char16_t u;
            std::memcpy(&u, view.base() + i * sizeof u, sizeof u);
            if (u == 0) {
                text = utf16ToUtf8(wide);
                return XRT_SUCCESS;
            }
            wide.push_back(u);
        }
        return XRT_EBADRECORD;
    }
    case ValueKind::Alarm: {
        XRTVAlarm a;
        // Only the first fieldCount fields are read, and a null field leaves an empty piece
        // between the ';' separators.
        if (!view.read(a) || a.fieldCount > 5) return XRT_EBADRECORD;
        text.clear();
        for (uint32_t i = 0; i < a.fieldCount; ++i) {
            std::optional<std::string> f;
            if (!view.text(a.fields[i], f)) return XRT_EBADRECORD;
            if (i) text += ";";
            if (f) text += *f;
        }
        return XRT_SUCCESS;
    }
    case ValueKind::DateTime: {
        XRTVDateTime dt;
        if (!view.read(dt)) return XRT_EBADRECORD;
        auto s = formatDateTime(dt);
        // The formatted text is parsed again so that impossible values are refused: month 2 day 30
        // gives "20240230", which parseDateTime rejects.
        if (!s || !parseDateTime(*s)) return XRT_EBADRECORD;
        text = *s;
        return XRT_SUCCESS;
    }
    case ValueKind::Duration: {
        XRTVDuration d;
        if (!view.read(d)) return XRT_EBADRECORD;
        // The fields are not checked; any values are written as they are.
        text = formatDuration(d);
        return XRT_SUCCESS;
    }
    case ValueKind::DateTimeList: {
        text.clear();
        size_t at = 0;
        bool first = true;
        // Walks whole records from offset 0 until one with form 0; reaching size first fails. An
        // empty list gives "".
        while (true) {
            XRTVDateTime dt;
            if (at + sizeof dt > size) return XRT_EBADRECORD;
            std::memcpy(&dt, view.base() + at, sizeof dt);
            at += sizeof dt;
            if (dt.form == 0) break;
            auto s = formatDateTime(dt);
            if (!s) return XRT_EBADRECORD;
            if ((dt.reserved & 0xFF) == 2) {
                text += "/" + *s;
            } else {
                if (!first) text += ",";
                text += *s;
            }
            first = false;
        }
        return XRT_SUCCESS;
    }
    case ValueKind::Recurrence: {
        Rule rule;
        if (!view.read(rule.head)) return XRT_EBADRECORD;
        for (size_t i = 0; i < XRTVRECUR_LISTS; ++i) {
            // A null list pointer gives an empty list, and every other pointer must lead to a
            // zero-terminated list inside the block.
            if (!view.words(rule.head.lists[i], rule.lists[i])) return XRT_EBADRECORD;
        }
        // Syntax 1 gives vCalendar text; every other value gives iCalendar.
        auto s = rule.head.syntax == 1 ? formatVcalRule(rule) : formatIcalRule(rule);
        if (!s) return XRT_EBADRECORD;
        text = *s;
        return XRT_SUCCESS;
    }
    case ValueKind::Geo: {
        XRTVGeo g;
        if (!view.read(g) || !std::isfinite(g.latitude) || !std::isfinite(g.longitude)) return XRT_EBADRECORD;
        char buf[80];
        // Up to 9 significant digits, separated by ';'.
        std::snprintf(buf, sizeof buf, "%.9g;%.9g", g.latitude, g.longitude);
        text = buf;
        return XRT_SUCCESS;
    }
    case ValueKind::Integer: {
        int32_t v;
        if (!view.read(v)) return XRT_EBADRECORD;
        if (isOffsetProperty(id)) {
            // Offsets must lie strictly within one day: -18000 gives "-0500".
            if (v <= -86400 || v >= 86400) return XRT_EBADRECORD;
            text = formatOffset(v);
        } else {
            text = std::to_string(v);
        }
        return XRT_SUCCESS;
    }
    case ValueKind::Typed: {
        XRTVTypedValue t;
        if (!view.read(t)) return XRT_EBADRECORD;
        std::optional<std::string> s;
        // Only the text is returned; kind and value are not used here, and a null text gives "".
        if (!view.text(t.text, s)) return XRT_EBADRECORD;
        text = s ? *s : std::string();
        return XRT_SUCCESS;
    }
    }
    return XRT_EBADRECORD;
}

} // namespace moss::vobject
