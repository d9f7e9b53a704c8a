// Checks a JUnit report against the project's schema (platform/report/junit.xsd) with libxml2's
// schema validator: the tests hold every report they produce to it.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#ifndef MOSS_JUNIT_XSD
#error "JUnitSchema.h needs MOSS_JUNIT_XSD (the schema's path)"
#endif

namespace moss::testing {

namespace schema_detail {
inline void collect(void *into, const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *static_cast<std::string *>(into) += line;
}
} // namespace schema_detail

// The validator's complaints, one a line; empty when `xml` is a valid report.
inline std::string junitSchemaErrors(const std::string &xml) {
    std::string errors;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(MOSS_JUNIT_XSD);
    xmlSchemaPtr schema = parser ? xmlSchemaParse(parser) : nullptr;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "report.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!schema) {
        errors = "cannot read the schema " MOSS_JUNIT_XSD;
    } else if (!doc) {
        errors = "the report is no well-formed XML";
    } else {
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
        xmlSchemaSetValidErrors(valid, schema_detail::collect, schema_detail::collect, &errors);
        if (xmlSchemaValidateDoc(valid, doc) != 0 && errors.empty()) errors = "the report is not valid";
        xmlSchemaFreeValidCtxt(valid);
    }
    if (doc) xmlFreeDoc(doc);
    if (schema) xmlSchemaFree(schema);
    if (parser) xmlSchemaFreeParserCtxt(parser);
    return errors;
}

} // namespace moss::testing
