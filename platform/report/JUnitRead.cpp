/*
 * Parses JUnit XML with libxml2 into a JUnitDocument plus a flat list of cases. readJUnit checks
 * the root and hands each <testsuite> to readSuite. readSuite hands each <testcase> to readCase
 * and collects the <property> pairs. Strings copied out of libxml2 are freed at once, and the
 * parsed document is freed by its unique_ptr on every return path.
 */
#include "report/JUnitRead.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace moss::report {

namespace {

// Deleter that lets unique_ptr release the parsed document whichever branch of readJUnit returns.
struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

bool named(const xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// nullopt tells a missing attribute from an empty one, so each caller picks its own fallback.
// xmlGetProp returns an allocated copy, hence the xmlFree.
std::optional<std::string> attribute(const xmlNode *node, const char *name) {
    xmlChar *value = xmlGetProp(node, BAD_CAST name);
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

std::string content(const xmlNode *node) {
    xmlChar *value = xmlNodeGetContent(node);
    if (!value) return {};
    std::string text(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

// Splits on '\n' and drops the empty piece after a final newline, so "a\nb\n" gives {"a", "b"},
// matching writeCase, which ends every line with one. "a\n\nb" keeps its empty middle line, and
// empty text gives no lines.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

CaseResult readCase(const xmlNode *node, const std::string &suite) {
    CaseResult c;
    c.module = suite;
    c.name = attribute(node, "name").value_or("");
    // A missing time reads as "0", and text strtod cannot parse also gives 0.
    c.seconds = std::strtod(attribute(node, "time").value_or("0").c_str(), nullptr);
    c.status = CaseStatus::Passed;
    // Children are read in order, so a later <skipped>, <failure> or <error> overrides the status
    // and text of an earlier one.
    for (const xmlNode *child = node->children; child; child = child->next) {
        if (named(child, "skipped")) {
            c.status = CaseStatus::Unsupported;
            c.text = attribute(child, "message").value_or(content(child));
        } else if (named(child, "failure") || named(child, "error")) {
            const std::string type = attribute(child, "type").value_or("");
            c.status = type == "notrun"      ? CaseStatus::NotRun
                       : type == "noverdict" ? CaseStatus::NoVerdict
                                             : CaseStatus::Failed;
            c.text = attribute(child, "message").value_or(content(child));
        } else if (named(child, "system-out")) {
            for (std::string &line : linesOf(content(child))) c.lines.push_back(std::move(line));
        }
    }
    return c;
}

JUnitSuite readSuite(const xmlNode *node) {
    JUnitSuite suite;
    suite.name = attribute(node, "name").value_or("");
    for (const xmlNode *child = node->children; child; child = child->next) {
        if (named(child, "testcase")) {
            suite.cases.push_back(readCase(child, suite.name));
        } else if (named(child, "properties")) {
            for (const xmlNode *p = child->children; p; p = p->next) {
                if (named(p, "property"))
                    suite.properties.emplace_back(attribute(p, "name").value_or(""),
                                                  attribute(p, "value").value_or(""));
            }
        }
    }
    return suite;
}

} // namespace

ReadReport readJUnit(std::string_view xml) {
    ReadReport report;
    // Empty input never reaches the parser. NONET keeps the parser off the network, and NOERROR
    // and NOWARNING keep libxml2 from printing diagnostics for text that is no report.
    std::unique_ptr<xmlDoc, DocFree> doc(
        xml.empty() ? nullptr
                    : xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "junit.xml", nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || !(named(root, "testsuites") || named(root, "testsuite"))) {
        report.wellFormed = false;
        return report;
    }
    // A lone <testsuite> root carries no run name, so document.name stays empty.
    if (named(root, "testsuite")) {
        report.document.suites.push_back(readSuite(root));
    } else {
        report.document.name = attribute(root, "name").value_or("");
        for (const xmlNode *child = root->children; child; child = child->next) {
            if (named(child, "testsuite")) report.document.suites.push_back(readSuite(child));
        }
    }
    for (const JUnitSuite &s : report.document.suites)
        report.cases.insert(report.cases.end(), s.cases.begin(), s.cases.end());
    return report;
}

} // namespace moss::report
