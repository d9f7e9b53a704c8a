#include "DocumentParser.h"

#include "PropertyTable.h"
#include "TextCodec.h"

#include <vobject/IvObject.h>

namespace moss::vobject {

namespace {

bool lineSaysQuotedPrintable(std::string_view line) {
    // Only the part before the value: look for the encoding among the parameters.
    size_t colon = std::string_view::npos;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos) return false;
    std::string head = upper(line.substr(0, colon));
    return head.find("QUOTED-PRINTABLE") != std::string::npos;
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// Bare vCard 2.1 parameter words name their parameter by their value.
uint32_t bareParmId(std::string_view word) {
    if (equalsNoCase(word, "QUOTED-PRINTABLE") || equalsNoCase(word, "BASE64") || equalsNoCase(word, "8BIT") ||
        equalsNoCase(word, "7BIT"))
        return XRTVPARM_ENCODING;
    return XRTVPARM_TYPE;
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
        out.group = fullName.substr(0, dot);
        fullName = fullName.substr(dot + 1);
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
            parm->values.push_back(pname);
        } else {
            ++i;
            parm->name = upper(pname);
            parm->id = parmId(parm->name);
            std::string value;
            bool quoted = false;
            bool wasQuoted = false;
            for (; i < line.size(); ++i) {
                char c = line[i];
                if (c == '"') {
                    quoted = !quoted;
                    wasQuoted = true;
                    continue;
                }
                if (!quoted && (c == ',' || c == ';' || c == ':')) {
                    parm->values.push_back(wasQuoted ? value : trim(value));
                    value.clear();
                    wasQuoted = false;
                    if (c == ',') continue;
                    break;
                }
                value.push_back(c);
            }
            if (quoted || i == line.size()) return false;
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
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n') continue;
        if (partial_.empty()) {
            physicalLine(bytes.substr(start, i - start));
        } else {
            partial_.append(bytes.substr(start, i - start));
            std::string line = std::move(partial_);
            partial_.clear();
            physicalLine(line);
        }
        if (error_ != XRT_SUCCESS) return error_;
        start = i + 1;
    }
    if (start < bytes.size()) {
        if (partial_.size() + (bytes.size() - start) > kMaxLineBytes) {
            fail(XRT_EBADRECORD);
            return error_;
        }
        partial_.append(bytes.substr(start));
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
    if (error_ == XRT_SUCCESS && !stack_.empty()) fail(XRT_EBADRECORD); // BEGIN without END
    if (error_ == XRT_SUCCESS && objects_.empty()) fail(XRT_EBADRECORD);
    stack_.clear();
    finished_ = true;
    XRTResult r = error_;
    return r;
}

void DocumentParser::physicalLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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
    logicalQp_ = lineSaysQuotedPrintable(line);
}

void DocumentParser::contentLine(const std::string &line) {
    ContentLine cl;
    if (!splitContentLine(line, currentVersion(), cl)) {
        // A line that is not "name:value" is malformed; outside any object it is ignored junk.
        if (stack_.empty()) return;
        return fail(XRT_EBADRECORD);
    }
    if (cl.name == "BEGIN") {
        std::string name = upper(trim(cl.value));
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
        std::string name = upper(trim(cl.value));
        if (stack_.empty() || stack_.back()->name != name) return fail(XRT_EBADRECORD);
        std::shared_ptr<Object> done = stack_.back();
        stack_.pop_back();
        if (stack_.empty()) objects_.push_back(std::move(done));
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
    if (prop->id == XRTVPROPERTY_VERSION) obj.version = versionFromText(obj.type, prop->value);
    obj.properties.push_back(std::move(prop));
}

} // namespace moss::vobject
