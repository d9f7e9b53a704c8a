// JUnit XML for CI systems, written with libxml2's text writer (format: junit-format.md, schema:
// junit.xsd). One <testsuite> per test module, one <testcase> per case the run selected. Failed
// cases, cases without a verdict and cases never run are failures (type "failed", "noverdict",
// "notrun"); unsupported cases are skipped. Problems around the cases (a module that did not load, a
// run cut short) come as one failing test case "(run)" of a suite "(run)", so that a CI system that
// reads only the report sees the run fail too.
//
// The file is always well-formed XML 1.0: bytes that are not UTF-8 and characters XML cannot carry
// (control characters, U+FFFE, U+FFFF, encoded surrogates) are written as U+FFFD, and the text
// says how many were replaced.
#pragma once

#include "report/CaseResult.h"

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moss::report {

struct JUnitSuite {
    std::string name;
    RunResults cases;
    std::vector<std::pair<std::string, std::string>> properties; // (name, value), in order
};

struct JUnitDocument {
    std::string name; // the whole run (the deliverable, or "device"); the class-name prefix
    std::vector<JUnitSuite> suites;
};

// The cases grouped by module, modules in the order in which they first ran; problems as the
// failing case "(run)" of a suite "(run)".
JUnitDocument junitDocument(const std::string &runName, const RunResults &results,
                            const std::vector<std::string> &problems = {});

// false when the stream refused the text.
bool writeJUnit(std::ostream &out, const JUnitDocument &document);
bool writeJUnit(std::ostream &out, const std::string &runName, const RunResults &results,
                const std::vector<std::string> &problems = {});

// Text XML 1.0 can carry: every byte sequence that is not UTF-8 and every character XML cannot
// carry becomes U+FFFD; tab, line feed and carriage return stay. `replaced` counts the replacements.
std::string xmlSafeText(std::string_view text, size_t *replaced = nullptr);

// xmlSafeText, then the five markup characters as entities: for HTML pages.
std::string xmlEscape(const std::string &text);

} // namespace moss::report
