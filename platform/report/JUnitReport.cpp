/*
 * Turns run results into JUnit XML. junitDocument groups cases into suites by module and adds a
 * "(run)" case for problems. writeJUnit sums Totals, then walks suites and cases through the
 * Writer wrapper, with writeCase writing each <testcase>. Every attribute and text passes through
 * carried, which uses xmlSafeText and its UTF-8 decoder to replace what XML 1.0 cannot hold.
 * Writer records any libxml2 failure, and nothing reaches the stream unless every call succeeded.
 */
#include "report/JUnitReport.h"

#include <libxml/xmlwriter.h>

#include <cstdio>
#include <map>
#include <memory>

namespace moss::report {

namespace {

// The UTF-8 sequence at s[i]: its code point and length. A sequence of the right shape whose value
// UTF-8 does not allow (an overlong form, an encoded surrogate, past U+10FFFF) is invalid as a
// whole; a stray or cut byte is invalid alone.
struct Utf8Sequence {
    uint32_t cp = 0;
    size_t length = 1;
    bool valid = false;
};

Utf8Sequence decodeUtf8(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1, true};
    // The lead byte's top bits give the length: 110xxxxx is two, 1110xxxx three and 11110xxx four.
    // A continuation byte or 0xF8 and above gives 0 and is invalid alone.
    const size_t len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence running past the end returns length 1, so each remaining byte is replaced on its
    // own: "\xE2\x82" at the end gives two U+FFFD.
    if (len == 0 || i + len > s.size()) return {};
    uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // A byte that is not a continuation ends the attempt with length 1, so that byte is
        // examined again as a possible lead.
        if ((b & 0xC0) != 0x80) return {};
        // Each continuation byte adds six payload bits: E2 82 AC gives 0x2, then 0x82, then
        // 0x20AC.
        cp = cp << 6 | (b & 0x3F);
    }
    // The smallest code point each length may encode; anything below it is an overlong form. C0 AF
    // decodes to 0x2F, below 0x80, and is rejected as one unit.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool allowed = cp >= least[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    return {cp, len, allowed};
}

// Below 0x20, only tab, line feed and carriage return are allowed; U+FFFE and U+FFFF are excluded.
// Surrogates and values past U+10FFFF are already rejected by decodeUtf8.
bool xmlCanCarry(uint32_t cp) {
    if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
    return cp != 0xFFFE && cp != 0xFFFF;
}

// The text as the report carries it, saying so when characters had to be replaced.
std::string carried(std::string_view text) {
    size_t replaced = 0;
    std::string safe = xmlSafeText(text, &replaced);
    // The note is added per attribute or text value, so each value reports only its own
    // replacements.
    if (replaced) safe += " [" + std::to_string(replaced) + " character(s) XML cannot carry are shown as U+FFFD]";
    return safe;
}

std::string formatSeconds(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    return buf;
}

// Only called for failing statuses. Failed and any other failing status get "failed", which
// readJUnit maps back to Failed.
const char *failureType(CaseStatus status) {
    switch (status) {
    case CaseStatus::NoVerdict: return "noverdict";
    case CaseStatus::NotRun: return "notrun";
    default: return "failed";
    }
}

std::string defaultText(const CaseResult &r) {
    if (!r.text.empty()) return r.text;
    switch (r.status) {
    case CaseStatus::Unsupported: return "UNSUPPORTED";
    case CaseStatus::NoVerdict: return "the case ended without a verdict";
    case CaseStatus::NotRun: return "the case never ran";
    default: return "FAILED";
    }
}

// errors is never counted. failures takes every failing status, including not run and no verdict,
// while skipped takes only Unsupported.
struct Totals {
    int tests = 0, failures = 0, skipped = 0;
    double seconds = 0;
    void add(const CaseResult &r) {
        ++tests;
        seconds += r.seconds;
        if (isFailing(r.status)) ++failures;
        if (r.status == CaseStatus::Unsupported) ++skipped;
    }
};

// libxml2's writer into a string, closed once.
class Writer {
public:
    // The text writer writes into buffer_, so it is created only when the buffer was. If either is
    // null, ok() is false and writeJUnit writes nothing.
    Writer() : buffer_(xmlBufferCreate()), writer_(buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr) {
        if (writer_) xmlTextWriterSetIndent(writer_, 1), xmlTextWriterSetIndentString(writer_, BAD_CAST "  ");
    }
    // The writer is freed before the buffer it writes into; after finish, writer_ is null and only
    // the buffer is freed here.
    ~Writer() {
        if (writer_) xmlFreeTextWriter(writer_);
        if (buffer_) xmlBufferFree(buffer_);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool ok() const { return writer_ && ok_; }
    void start(const char *element) { check(xmlTextWriterStartElement(writer_, BAD_CAST element)); }
    void end() { check(xmlTextWriterEndElement(writer_)); }
    void attribute(const char *name, std::string_view value) {
        check(xmlTextWriterWriteAttribute(writer_, BAD_CAST name, BAD_CAST carried(value).c_str()));
    }
    void text(std::string_view value) { check(xmlTextWriterWriteString(writer_, BAD_CAST carried(value).c_str())); }
    void document() { check(xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", nullptr)); }
    std::string finish() {
        check(xmlTextWriterEndDocument(writer_));
        // The writer is freed and nulled before buffer_ is read, so its output is complete there
        // and the destructor does not free it again.
        xmlFreeTextWriter(writer_);
        writer_ = nullptr;
        return std::string(reinterpret_cast<const char *>(xmlBufferContent(buffer_)),
                           static_cast<size_t>(xmlBufferLength(buffer_)));
    }

private:
    // Sticky: once a libxml2 call returns a negative code, ok() stays false.
    void check(int rc) { ok_ = ok_ && rc >= 0; }
    xmlBufferPtr buffer_;
    xmlTextWriterPtr writer_;
    bool ok_ = true;
};

void writeCase(Writer &w, const std::string &className, const CaseResult &r) {
    w.start("testcase");
    w.attribute("classname", className);
    w.attribute("name", r.name);
    w.attribute("time", formatSeconds(r.seconds));
    if (r.status == CaseStatus::Unsupported) {
        w.start("skipped");
        w.attribute("message", defaultText(r));
        w.end();
    } else if (isFailing(r.status)) {
        const std::string text = defaultText(r);
        w.start("failure");
        w.attribute("type", failureType(r.status));
        w.attribute("message", text);
        w.text(text);
        w.end();
    }
    // Each line gets a trailing newline, which linesOf in the reader strips again.
    if (!r.lines.empty()) {
        std::string out;
        for (const std::string &line : r.lines) out += line + "\n";
        w.start("system-out");
        w.text(out);
        w.end();
    }
    w.end();
}

} // namespace

std::string xmlSafeText(std::string_view text, size_t *replaced) {
    std::string out;
    // Replacement can grow the text, since one bad byte becomes three bytes, so reserve is only a
    // starting size.
    out.reserve(text.size());
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        const Utf8Sequence seq = decodeUtf8(text, i);
        if (!seq.valid || !xmlCanCarry(seq.cp)) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            ++count;
        } else {
            out.append(text.substr(i, seq.length));
        }
        // Advances by the sequence length even when replacing, so a whole invalid-value sequence
        // gives one U+FFFD and a stray byte gives one each.
        i += seq.length;
    }
    if (replaced) *replaced = count;
    return out;
}

std::string xmlEscape(const std::string &text) {
    std::string out;
    // A byte-wise switch is sound on UTF-8, because the five markup characters are ASCII and no
    // multibyte sequence contains a byte below 0x80.
    for (char c : xmlSafeText(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

JUnitDocument junitDocument(const std::string &runName, const RunResults &results,
                            const std::vector<std::string> &problems) {
    JUnitDocument doc;
    doc.name = runName;
    std::map<std::string, size_t> suiteOf;
    auto suite = [&](const std::string &name) -> JUnitSuite & {
        // The map finds a module's suite index, while doc.suites keeps first-seen order. The index
        // is taken as size() just before the push_back that puts the suite there.
        auto [it, added] = suiteOf.emplace(name, doc.suites.size());
        if (added) doc.suites.push_back({name, {}, {}});
        return doc.suites[it->second];
    };
    for (const CaseResult &r : results) suite(r.module).cases.push_back(r);
    if (!problems.empty()) {
        std::string text;
        for (const auto &p : problems) text += (text.empty() ? "" : "\n") + p;
        // Problems are joined by newlines into one failing case, which joins an existing "(run)"
        // suite if a module already has that name.
        suite("(run)").cases.push_back({"(run)", "(run)", CaseStatus::Failed, text, 0.0});
    }
    return doc;
}

bool writeJUnit(std::ostream &out, const JUnitDocument &doc) {
    Totals all;
    // Totals come first because they are attributes of <testsuites>, which are written before any
    // child.
    for (const JUnitSuite &s : doc.suites)
        for (const CaseResult &r : s.cases) all.add(r);
    Writer w;
    w.document();
    w.start("testsuites");
    w.attribute("name", doc.name);
    w.attribute("tests", std::to_string(all.tests));
    w.attribute("failures", std::to_string(all.failures));
    w.attribute("errors", "0");
    w.attribute("time", formatSeconds(all.seconds));
    for (const JUnitSuite &s : doc.suites) {
        Totals t;
        for (const CaseResult &r : s.cases) t.add(r);
        w.start("testsuite");
        w.attribute("name", s.name);
        w.attribute("tests", std::to_string(t.tests));
        w.attribute("failures", std::to_string(t.failures));
        w.attribute("errors", "0");
        w.attribute("skipped", std::to_string(t.skipped));
        w.attribute("time", formatSeconds(t.seconds));
        if (!s.properties.empty()) {
            w.start("properties");
            for (const auto &[name, value] : s.properties) {
                w.start("property");
                w.attribute("name", name);
                w.attribute("value", value);
                w.end();
            }
            w.end();
        }
        // The class name is the run name, a dot and the suite name, for example
        // "deliverable.Platform".
        for (const CaseResult &r : s.cases) writeCase(w, doc.name + "." + s.name, r);
        w.end();
    }
    w.end();
    // On failure, finish is never called and the destructor frees the half-written buffer.
    if (!w.ok()) return false;
    out << w.finish();
    return static_cast<bool>(out);
}

bool writeJUnit(std::ostream &out, const std::string &runName, const RunResults &results,
                const std::vector<std::string> &problems) {
    return writeJUnit(out, junitDocument(runName, results, problems));
}

} // namespace moss::report
