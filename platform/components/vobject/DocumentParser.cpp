#include "DocumentParser.h"

#include "PropertyTable.h"
#include "TextCodec.h"
#include "ValueCodec.h"

#include <vobject/IvObject.h>

namespace moss::vobject {

namespace {

// Names after BEGIN and END: control characters around them are noise, not part of the name.
std::string trimName(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return upper(s.substr(b, e - b));
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// Parameter values carry "^'" for a quote, "^n" for a line break and "^^" for "^".
std::string decodeCaret(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '^' && i + 1 < v.size()) {
            char n = v[i + 1];
            if (n == '\'') {
                out.push_back('"');
                ++i;
                continue;
            }
            if (n == 'n' || n == 'N') {
                out.push_back('\n');
                ++i;
                continue;
            }
            if (n == '^') {
                out.push_back('^');
                ++i;
                continue;
            }
        }
        out.push_back(v[i]);
    }
    return out;
}

} // namespace

bool splitContentLine(std::string_view line, uint32_t version, ContentLine &out) {
    (void)version;
    size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
    if (i == line.size()) return false;
    std::string fullName = trim(line.substr(0, i));
    size_t dot = fullName.rfind('.');
    if (dot != std::string::npos) {
        out.group = trim(fullName.substr(0, dot));
        fullName = trim(fullName.substr(dot + 1));
    }
    out.name = upper(fullName);
    if (out.name.empty()) return false;
    while (i < line.size() && line[i] == ';') {
        ++i;
        // One parameter: NAME=v1,v2 or a bare word; values may be quoted.
        size_t start = i;
        while (i < line.size() && line[i] != '=' && line[i] != ';' && line[i] != ':') ++i;
        if (i == line.size()) return false;
        std::string pname = trim(line.substr(start, i - start));
        auto parm = std::make_shared<Parm>();
        if (line[i] != '=') {
            if (pname.empty()) continue; // ";;" carries nothing
            parm->id = bareParmId(pname);
            parm->name = parmName(parm->id);
            parm->values.push_back(decodeCaret(pname));
        } else {
            ++i;
            parm->name = upper(pname);
            parm->id = parmId(parm->name);
            // Values separated by ","; a value that begins with a quote runs to the closing quote
            // and may hold ",", ";" and ":". Quotes elsewhere are part of the value.
            while (true) {
                std::string value;
                if (i < line.size() && line[i] == '"') {
                    size_t close = line.find('"', i + 1);
                    if (close == std::string_view::npos) return false;
                    value.assign(line.substr(i + 1, close - i - 1));
                    i = close + 1;
                }
                while (i < line.size() && line[i] != ',' && line[i] != ';' && line[i] != ':')
                    value.push_back(line[i++]);
                if (i == line.size()) return false;
                parm->values.push_back(decodeCaret(value));
                if (line[i] != ',') break;
                ++i;
            }
        }
        if (out.parms.size() >= DocumentParser::kMaxParmsPerProperty) return false;
        out.parms.push_back(std::move(parm));
    }
    if (i >= line.size() || line[i] != ':') return false;
    out.value.assign(line.substr(i + 1));
    return true;
}

void decodeValue(Property &p) {
    if (p.isBase64()) {
        p.value = stripWhitespace(p.value);
        return;
    }
    std::string bytes = p.isQuotedPrintable() ? decodeQuotedPrintable(p.value) : p.value;
    std::string cs = p.charset();
    if (!isUtf8Charset(cs)) {
        if (auto converted = toUtf8(bytes, cs)) bytes = std::move(*converted);
    }
    p.value = std::move(bytes);
}

void DocumentParser::reset() {
    objects_.clear();
    stack_.clear();
    partial_.clear();
    logical_.clear();
    haveLogical_ = false;
    logicalQp_ = false;
    fed_ = 0;
    pendingCr_ = false;
    firstLine_ = true;
    lastWasEnd_ = false;
    error_ = XRT_SUCCESS;
    finished_ = false;
}

void DocumentParser::fail(XRTResult code) {
    if (error_ == XRT_SUCCESS) error_ = code;
    partial_.clear();
    logical_.clear();
    haveLogical_ = false;
}

uint32_t DocumentParser::currentVersion() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if ((*it)->version != XRTVVERSION_NONE) return (*it)->version;
    }
    return XRTVVERSION_NONE;
}

XRTResult DocumentParser::feed(std::string_view bytes) {
    if (error_ != XRT_SUCCESS) return error_;
    if (finished_) reset();
    fed_ += bytes.size();
    if (fed_ > kMaxDocumentBytes) {
        fail(XRT_ENOMEMORY);
        return error_;
    }
    // Lines end at LF, CRLF or a lone CR; a CR at the end of a piece waits for the next piece,
    // which may begin with its LF. NUL bytes cannot be part of any text and are dropped.
    for (char c : bytes) {
        if (pendingCr_) {
            pendingCr_ = false;
            if (c == '\n') continue; // the LF of a CRLF already ended the line
        }
        if (c == '\r' || c == '\n') {
            std::string line = std::move(partial_);
            partial_.clear();
            pendingCr_ = c == '\r';
            physicalLine(line);
            if (error_ != XRT_SUCCESS) return error_;
            continue;
        }
        if (c == '\0') continue;
        if (partial_.size() >= kMaxLineBytes) {
            fail(XRT_EBADRECORD);
            return error_;
        }
        partial_.push_back(c);
    }
    return XRT_SUCCESS;
}

XRTResult DocumentParser::finish() {
    if (error_ == XRT_SUCCESS && !partial_.empty()) {
        std::string line = std::move(partial_);
        partial_.clear();
        physicalLine(line);
    }
    if (error_ == XRT_SUCCESS && haveLogical_) {
        std::string line = std::move(logical_);
        logical_.clear();
        haveLogical_ = false;
        contentLine(line);
    }
    if (stack_.size() == 1 && lastWasEnd_ && error_ == XRT_SUCCESS) {
        // The document ends where its top-level END would stand, after the END of its last
        // component: writers that leave that line out or misspell it ("END:VCALENDARD") wrote a
        // complete object.
        topLevelDone(stack_.front());
    } else if (!stack_.empty()) {
        // BEGIN without END: what was read is kept as a partial object, and the document is
        // malformed.
        topLevelDone(stack_.front());
        fail(XRT_EBADRECORD);
    }
    if (error_ == XRT_SUCCESS && objects_.empty()) fail(XRT_EBADRECORD);
    stack_.clear();
    finished_ = true;
    XRTResult r = error_;
    return r;
}

void DocumentParser::topLevelDone(std::shared_ptr<Object> object) {
    if (object->type == XRTCLSID_VCARD || object->type == XRTCLSID_VCALENDAR) {
        objects_.push_back(std::move(object));
        return;
    }
    // Bare components that follow one another share one calendar, as they would share the
    // calendar around them (an event and the time zone it refers to).
    if (objects_.empty() || !objects_.back()->bare) {
        auto calendar = std::make_shared<Object>();
        calendar->type = XRTCLSID_VCALENDAR;
        calendar->name = "VCALENDAR";
        calendar->bare = true;
        objects_.push_back(std::move(calendar));
    }
    Object &calendar = *objects_.back();
    if (calendar.components.size() >= kMaxPropertiesPerObject) return fail(XRT_EBADRECORD);
    calendar.components.push_back(std::move(object));
}

void DocumentParser::physicalLine(std::string_view line) {
    if (firstLine_) {
        // A UTF-8 byte-order mark says nothing about the content: it is not part of the first line.
        firstLine_ = false;
        if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    }
    if (haveLogical_) {
        // A quoted-printable value ending in "=" goes on in the next line, whatever it starts with.
        if (logicalQp_ && !logical_.empty() && logical_.back() == '=') {
            logical_.pop_back();
            if (logical_.size() + line.size() > kMaxLineBytes) return fail(XRT_EBADRECORD);
            logical_.append(line);
            return;
        }
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            // Folding: the newer syntaxes drop the one whitespace character that marks the fold;
            // vCard 2.1 and vCalendar 1.0 fold before whitespace that belongs to the value.
            std::string_view rest = isOldSyntax(currentVersion()) ? line : line.substr(1);
            if (logical_.size() + rest.size() > kMaxLineBytes) return fail(XRT_EBADRECORD);
            logical_.append(rest);
            return;
        }
        std::string done = std::move(logical_);
        logical_.clear();
        haveLogical_ = false;
        contentLine(done);
        if (error_ != XRT_SUCCESS) return;
    }
    if (line.empty()) return; // blank lines separate nothing
    bool blank = true;
    for (char c : line) {
        if (c != ' ' && c != '\t') blank = false;
    }
    if (blank) return;
    logical_.assign(line);
    haveLogical_ = true;
    // The same reading of the parameters decides whether soft breaks apply as whether the value
    // is decoded, so that a written value reads back the same.
    ContentLine head;
    logicalQp_ = false;
    if (splitContentLine(line, currentVersion(), head)) {
        Property probe;
        probe.parms = std::move(head.parms);
        logicalQp_ = probe.isQuotedPrintable();
    }
}

void DocumentParser::contentLine(const std::string &line) {
    ContentLine cl;
    if (!splitContentLine(line, currentVersion(), cl)) {
        // A line that is not "name:value" carries nothing that could be kept: it is passed over,
        // as is junk around the objects.
        return;
    }
    lastWasEnd_ = cl.name == "END";
    if (cl.name == "BEGIN") {
        std::string name = trimName(cl.value);
        if (name.empty()) return fail(XRT_EBADRECORD);
        if (stack_.size() >= kMaxDepth) return fail(XRT_EBADRECORD);
        auto obj = std::make_shared<Object>();
        obj->name = name;
        obj->type = componentType(name);
        obj->version = currentVersion(); // a component is written in its calendar's version
        if (!stack_.empty()) {
            Object &parent = *stack_.back();
            if (parent.components.size() >= kMaxPropertiesPerObject) return fail(XRT_EBADRECORD);
            parent.components.push_back(obj);
        }
        stack_.push_back(std::move(obj));
        return;
    }
    if (cl.name == "END") {
        std::string name = trimName(cl.value);
        // END closes the innermost open object of that name and whatever is still open inside
        // it; an END that names no open object is passed over.
        size_t match = stack_.size();
        while (match > 0 && stack_[match - 1]->name != name) --match;
        if (match == 0) return;
        std::shared_ptr<Object> done = stack_[match - 1];
        stack_.resize(match - 1);
        if (stack_.empty()) topLevelDone(std::move(done));
        return;
    }
    if (stack_.empty()) return; // properties outside any object are junk around the document
    Object &obj = *stack_.back();
    if (obj.properties.size() >= kMaxPropertiesPerObject) return fail(XRT_EBADRECORD);
    auto prop = std::make_shared<Property>();
    prop->group = std::move(cl.group);
    prop->name = std::move(cl.name);
    prop->id = propertyId(prop->name);
    prop->parms = std::move(cl.parms);
    prop->value = std::move(cl.value);
    decodeValue(*prop);
    prop->id = idForValue(*prop);
    if (prop->id == XRTVPROPERTY_VERSION) obj.version = versionFromText(obj.type, prop->value);
    obj.properties.push_back(std::move(prop));
}

} // namespace moss::vobject
