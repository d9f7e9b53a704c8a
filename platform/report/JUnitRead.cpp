#include "JUnitRead.h"

#include <cstdlib>

namespace moss::report {

namespace {

// The value of attribute `name` in the tag text `tag` ("<testcase a="1" b="2">"), unescaped.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const bool startsWord = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n');
        const size_t eq = at + name.size();
        if (!startsWord || eq + 1 >= tag.size() || tag[eq] != '=' || tag[eq + 1] != '"') continue;
        const size_t end = tag.find('"', eq + 2);
        if (end == std::string_view::npos) return std::nullopt;
        return xmlUnescape(tag.substr(eq + 2, end - eq - 2));
    }
    return std::nullopt;
}

} // namespace

std::string xmlUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i);
        if (semi == std::string_view::npos || semi - i > 10) {
            out += text[i];
            continue;
        }
        const std::string_view entity = text.substr(i + 1, semi - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const long code = std::strtol(std::string(entity.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
            if (code > 0 && code < 0x80)
                out += static_cast<char>(code);
            else
                out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(i, semi - i + 1));
        }
        i = semi;
    }
    return out;
}

ReadReport readJUnit(std::string_view xml) {
    ReadReport report;
    report.wellFormed = xml.find("<testsuites") != std::string_view::npos;
    std::string suite;
    size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        const size_t close = xml.find('>', at);
        if (close == std::string_view::npos) {
            report.wellFormed = false;
            break;
        }
        const std::string_view tag = xml.substr(at, close - at + 1);
        at = close + 1;
        if (tag.rfind("<testsuite ", 0) == 0) {
            suite = attribute(tag, "name").value_or("");
            continue;
        }
        if (tag.rfind("<testcase ", 0) != 0) continue;
        CaseResult c;
        c.module = suite;
        c.name = attribute(tag, "name").value_or("");
        c.seconds = std::strtod(attribute(tag, "time").value_or("0").c_str(), nullptr);
        c.status = CaseStatus::Passed;
        if (tag.size() < 2 || tag[tag.size() - 2] != '/') {
            const size_t end = xml.find("</testcase>", at);
            if (end == std::string_view::npos) {
                report.wellFormed = false;
                break;
            }
            const std::string_view body = xml.substr(at, end - at);
            at = end + 11;
            if (const size_t out = body.find("<system-out>"); out != std::string_view::npos) {
                const size_t from = out + 12;
                const size_t to = body.find("</system-out>", from);
                const std::string text = xmlUnescape(body.substr(from, to == std::string_view::npos ? 0 : to - from));
                size_t start = 0;
                for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
                    c.lines.push_back(text.substr(start, nl - start));
                if (start < text.size()) c.lines.push_back(text.substr(start));
            }
            const size_t child = body.find('<');
            if (child != std::string_view::npos && body.compare(child, 12, "<system-out>") != 0) {
                const std::string_view childTag = body.substr(child, body.find('>', child) - child + 1);
                c.text = attribute(childTag, "message").value_or("");
                if (childTag.rfind("<skipped", 0) == 0) {
                    c.status = CaseStatus::Unsupported;
                } else if (childTag.rfind("<failure", 0) == 0 || childTag.rfind("<error", 0) == 0) {
                    const std::string type = attribute(childTag, "type").value_or("");
                    c.status = type == "notrun"      ? CaseStatus::NotRun
                               : type == "noverdict" ? CaseStatus::NoVerdict
                                                     : CaseStatus::Failed;
                }
            }
        }
        report.cases.push_back(std::move(c));
    }
    return report;
}

} // namespace moss::report
